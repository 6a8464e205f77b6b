package com.vedezadodu.conference.callback;

import com.vedezadodu.conference.audio.callback.AudioCallback;
import com.vedezadodu.conference.chat.callback.ChatCallback;
import com.vedezadodu.conference.confctrl.callback.ConfCallback;
import com.vedezadodu.conference.confmanage.callback.ConfManageCallback;
import com.vedezadodu.conference.file.callback.FileCallback;
import com.vedezadodu.conference.im.callback.ImCallback;
import com.vedezadodu.conference.shareDoc.callback.DSCallback;
import com.vedezadodu.conference.shareDt.callback.ShareDtCallback;
import com.vedezadodu.conference.video.callback.VideoCallback;

// An application whose callback manager lacks the chat getter: only the chat sink stays unbound.
public class CallbackManager {
    public final ConfCallback conf = new ConfCallback();
    public final ShareDtCallback shareDt = new ShareDtCallback();
    public final DSCallback ds = new DSCallback();
    public final ChatCallback chat = new ChatCallback();
    public final AudioCallback audio = new AudioCallback();
    public final VideoCallback video = new VideoCallback();
    public final FileCallback file = new FileCallback();
    public final ImCallback im = new ImCallback();
    public final ConfManageCallback confManage = new ConfManageCallback();

    public ConfCallback getConfCallback() { return conf; }
    public ShareDtCallback getSdCallback() { return shareDt; }
    public DSCallback getDsCallback() { return ds; }
    public AudioCallback getAudioCallback() { return audio; }
    public VideoCallback getVideoCallback() { return video; }
    public FileCallback getFileCallback() { return file; }
    public ImCallback getImCallback() { return im; }
    public ConfManageCallback getConfManageCallback() { return confManage; }
}
