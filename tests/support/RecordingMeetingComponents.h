// Recording in-meeting components as the JNI bridge drives them (chat, file transfer, document
// sharing, desktop sharing, audio): each records every call with its arguments and calling thread,
// answers with scripted results and keeps the sink the bridge set on it so that a test can raise its
// events. Annotations handed to them are recorded field by field and kept in their byte format.
// Header only: the test support library does not see the component headers.
#pragma once

#include <string>

#include "AnnotationMgr.h"
#include "AtnPackager.h"
#include "CallRecorder.h"
#include "DSCmd.h"
#include "IAS.h"
#include "IAudio.h"
#include "IChat.h"
#include "IDs.h"
#include "IFt.h"
#include "IVideo.h"
#include "IVideoSink.h"

namespace rttest {

// "161:u7:o0:c16711680,w3,t2:10,20;30,40" and so on: type, user, object, the kind's fields, points.
inline std::string AnnotationText(qxnconf::CQXAntBase const* aObject) {
    using namespace qxnconf;
    // The recorders below pass on whatever annotation they were given, so null must yield a text
    // instead of being dereferenced.
    if (!aObject) return "(null)";
    // These three fields come from the base class and are written for all kinds. A kind that
    // matches none of the casts below ends here, with the trailing colon and neither fields nor
    // points.
    std::string out = std::to_string(aObject->GetAtnType()) + ":u" + std::to_string(aObject->GetUserID()) + ":o" +
                      std::to_string(aObject->GetAtnObjectID()) + ":";
    // The colon is written even for a count of zero, so the points part can be told from a missing
    // one. Semicolons go only between points: (1,2) and (3,4) give ":1,2;3,4", a single point
    // ":1,2".
    auto points = [&out](__tagPoint const* aPoints, int aCount) {
        out += ":";
        for (int i = 0; i < aCount; ++i)
            out += (i ? ";" : "") + std::to_string(aPoints[i].x) + "," + std::to_string(aPoints[i].y);
    };
    // The kind is found from the object's real class, not from the type number in the text. The
    // first cast that succeeds wins, so a class derived from one tested earlier would be written
    // in that earlier form; keep this in mind when adding a kind.
    if (auto* line = dynamic_cast<CQXAntLine const*>(aObject)) {
        out += "c" + std::to_string(line->GetLineColor()) + ",w" + std::to_string(line->GetLineWidth()) + ",t" +
               std::to_string(line->GetLineType());
        points(line->GetPoints(), line->GetPointCount());
    } else if (auto* rect = dynamic_cast<CQXAntRect const*>(aObject)) {
        // Same layout as a line, but the third field is the fill type and carries the letter f.
        out += "c" + std::to_string(rect->GetLineColor()) + ",w" + std::to_string(rect->GetLineWidth()) + ",f" +
               std::to_string(rect->GetFillType());
        points(rect->GetPoints(), rect->GetPointCount());
    } else if (auto* check = dynamic_cast<CQXAntCheckObject const*>(aObject)) {
        // The letter k marks the check type, so the text differs from that of a rectangle even
        // when the numbers agree.
        out += "c" + std::to_string(check->GetLineColor()) + ",w" + std::to_string(check->GetLineWidth()) + ",k" +
               std::to_string(check->GetCheckType());
        points(check->GetPoints(), check->GetPointCount());
    } else if (auto* polyline = dynamic_cast<CQXAntPolyline const*>(aObject)) {
        // There is no third field here: color 255 and width 2 give "c255,w2", followed by the
        // points.
        out += "c" + std::to_string(polyline->GetLineColor()) + ",w" + std::to_string(polyline->GetLineWidth());
        points(polyline->GetPoints(), polyline->GetPointCount());
    } else if (auto* polygon = dynamic_cast<CQXAntPolygon const*>(aObject)) {
        // The fields have the same form as a polyline's, so only the type number at the start of
        // the text tells the two apart.
        out += "c" + std::to_string(polygon->GetLineColor()) + ",w" + std::to_string(polygon->GetLineWidth());
        points(polygon->GetPoints(), polygon->GetPointCount());
    } else if (auto* pointer = dynamic_cast<CQXAntPointer const*>(aObject)) {
        // The name is copied by its stated size and needs no terminator. For a null name both the
        // pointer and the size are replaced, which leaves nothing after the n.
        out += "c" + std::to_string(pointer->GetColor()) + ",b" + std::to_string(pointer->GetBmpid()) + ",z" +
               std::to_string(pointer->GetNeedZoom()) + ",d" + std::to_string(pointer->GetdataLength()) + ",n" +
               std::string(reinterpret_cast<char const*>(pointer->GetName() ? pointer->GetName()
                                                                             : reinterpret_cast<unsigned char const*>("")),
                           pointer->GetName() ? pointer->GetNameSize() : 0);
        // A pointer has one position instead of an array, so it is copied to a local whose address
        // can serve as an array of one.
        __tagPoint point = pointer->GetPoint();
        points(&point, 1);
    }
    return out;
}

// The annotation in its byte format, as it would travel.
inline std::string AnnotationBytes(qxnconf::CQXAntBase* aObject) {
    // Stays empty for a null annotation, so a test can tell "nothing handed over" from serialized
    // bytes.
    CRtString bytes;
    if (aObject) CAtnPackager::AntBaseSerializeToData(bytes, aObject);
    return bytes;
}

// Chat component that logs each send and returns whatever Record answers for that method name.
class CRecordingChat final : public IChat, public CCallRecorder {
public:
    int SendData(unsigned int aNodeId, char const* aFirst, int aFirstLength, char const* aSecond, int aSecondLength,
                 bool aIsPublic) override {
        // Each length is logged next to the bytes it covers, in the order of the parameters, so a
        // swapped text or a wrong length shows up in the comparison.
        return Record("SendData", Args(aNodeId) + "," + Bytes(aFirst, aFirstLength) + "," + Args(aFirstLength) + "," +
                                      Bytes(aSecond, aSecondLength) + "," + Args(aSecondLength, aIsPublic));
    }
    int SendChatPermission(int aPermission) override { return Record("SendChatPermission", Args(aPermission)); }
    // Null until a sink is stored here. Nothing in this class calls or deletes it, so the sink
    // must outlive any event a test raises through it.
    IChatSink* m_pSink = nullptr;
};

// File transfer component that knows a single file, m_File. Most calls only log and return
// Record's answer; FT_Update_File also writes to its caller's handle, and FT_Get_FileInfo decides
// its own result.
class CRecordingFt final : public IFt, public CCallRecorder {
public:
    int FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) override {
        // Logged before the handle is overwritten, so the text shows the value the caller passed
        // in and not 77.
        int result = Record("FT_Update_File", aPath + "," + Args(aHandle, aSize) + "," + aDescription);
        // The component's handle goes where the caller's reference points.
        aHandle = 77;
        // The handle is set whatever the result is, so a scripted failure still leaves 77 with the
        // caller.
        return result;
    }
    int FT_Cancel_DownLoadFile(int aHandle) override { return Record("FT_Cancel_DownLoadFile", Args(aHandle)); }
    int FT_Cancel_UpdateFile(int aHandle) override { return Record("FT_Cancel_UpdateFile", Args(aHandle)); }
    int FT_Delete_File(int aHandle) override { return Record("FT_Delete_File", Args(aHandle)); }
    int FT_Set_MaxFileSize(int aMegabytes) override { return Record("FT_Set_MaxFileSize", Args(aMegabytes)); }
    int FT_DownLoad_File(int aHandle, std::string aSavePath) override {
        // The path is appended as it is, without quoting, so a comma in it looks like another
        // argument.
        return Record("FT_DownLoad_File", Args(aHandle) + "," + aSavePath);
    }
    int FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) override {
        // Logged first, so a lookup that fails is recorded too. Record's answer is ignored: the
        // return value depends only on whether the handle matches m_File.
        Record("FT_Get_FileInfo", Args(aHandle));
        // On a mismatch the caller's record is left untouched and 1 is returned; a match copies
        // m_File and returns 0.
        if (aHandle != static_cast<int>(m_File.nFileID)) return 1;
        aRecord = m_File;
        return 0;
    }
    int FT_CleanUpFileList() override { return Record("FT_CleanUpFileList", ""); }
    int FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override {
        // The parameter named as unused is logged as well, so a test can see what the caller puts
        // there.
        return Record("FT_Set_TransferConfig", Args(aUnused, aBlockKilobytes, aMaxMegabytes));
    }
    int FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override {
        return Record("FT_init", Args(aUnused, aBlockKilobytes, aMaxMegabytes));
    }
    // The one file the component knows.
    tagConfQXFileInfo m_File;
    IFtSink* m_pSink = nullptr;
};

// Records each command by type and fields; a new document gets the id scripted as "NewDocId", a
// new annotation the id scripted as "NewAntId", and its bytes are kept.
class CRecordingDs final : public IDs, public CCallRecorder {
public:
    // The command arrives as an untyped pointer, so the caller must have passed it as a CDSCmdBase
    // pointer. Its type number then selects the concrete class by static_cast, with no check at
    // run time: a command whose number does not fit its class would be read as the wrong object.
    int SendCommend(void* aCommand) override {
        auto* command = static_cast<CDSCmdBase*>(aCommand);
        // Only this path returns Record's answer; a command that is not null gets 0 at the end.
        if (!command) return Record("SendCommend", "null");
        // Every command starts with its command type and document type, then a colon, so even
        // types without a case below can be told apart in the log.
        std::string text = Args(command->GetCmdType(), command->GetDocType()) + ":";
        switch (command->GetCmdType()) {
            case DSCMD_NEWDOC: {
                auto* doc = static_cast<CDSCmdNewDoc*>(command);
                // A null title becomes "(null)", since building a string from a null pointer is
                // undefined.
                text += std::string(doc->GetTitle() ? doc->GetTitle() : "(null)") + "," +
                        Args(doc->GetPageCount(), doc->GetFlag(), doc->GetOwnerNodeID());
                // Written into the caller's own command, which is how the caller learns the id
                // once SendCommend returns. The id is not part of the logged text.
                doc->SetDocID(static_cast<unsigned>(Result("NewDocId")));
                break;
            }
            case DSCMD_NEWPAGE: {
                auto* page = static_cast<CDSCmdNewPage*>(command);
                text += Args(page->GetDocID(), page->GetPageID(), page->GetWidth(), page->GetHeight());
                break;
            }
            case DSCMD_PAGEDATA: {
                auto* data = static_cast<CDSCmdPageData*>(command);
                // The logged length also tells how many bytes of the picture are appended, so the
                // data must be at least that long.
                text += Args(data->GetDocID(), data->GetPageID(), data->GetDataLength(), data->GetWidth(),
                             data->GetHeight(), data->GetPictureType()) +
                        "," + Bytes(reinterpret_cast<char const*>(data->GetData()), data->GetDataLength());
                break;
            }
            case DSCMD_SWITCHDOC:
                text += Args(static_cast<CDSCmdSwitchDoc*>(command)->GetDocID());
                break;
            case DSCMD_CLOSEDOC: {
                auto* close = static_cast<CDSCmdCloseDoc*>(command);
                text += Args(close->GetDocID(), close->GetNextDocID());
                break;
            }
            case DSCMD_SWITCHPAGESTEP: {
                auto* step = static_cast<CDSCmdSwitchPageStep*>(command);
                text += Args(step->GetDocID(), step->GetPageID(), step->GetStepID());
                break;
            }
            case DSCMD_NEWANT: {
                auto* ant = static_cast<CDSCmdNewAnt*>(command);
                auto* object = static_cast<qxnconf::CQXAntBase*>(ant->GetAnnotation());
                // The id must be set before the text and the bytes are made, so that both carry
                // it: with "NewAntId" scripted as 5 the text contains ":o5:". The caller's object
                // keeps the id too.
                if (object) object->SetAtnObjectID(static_cast<unsigned>(Result("NewAntId")));
                text += Args(ant->GetDocID(), ant->GetPageID()) + "," + AnnotationText(object);
                // Replaced by each new annotation; a null one leaves it empty rather than keeping
                // the bytes of the one before.
                m_LastAnnotation = AnnotationBytes(object);
                break;
            }
            case DSCMD_REMOVEANT: {
                auto* remove = static_cast<CDSCmdRemoveAnt*>(command);
                text += Args(remove->GetDocID(), remove->GetPageID(), remove->GetAntID());
                break;
            }
            case DSCMD_REMOVEMYANT: {
                auto* remove = static_cast<CDSCmdRemoveMyAnt*>(command);
                // This command names a user where the previous one names an annotation, so the
                // third number has a different meaning although the layout is equal.
                text += Args(remove->GetDocID(), remove->GetPageID(), remove->GetUserID());
                break;
            }
            // All three are read through CDSCmdDocPage, since only the document and page are
            // logged. The command type at the start of the text keeps them distinct.
            case DSCMD_SWITCHPAGE:
            case DSCMD_REMOVEALLANT:
            case DSCMD_CLOUDRECORD: {
                auto* page = static_cast<CDSCmdDocPage*>(command);
                text += Args(page->GetDocID(), page->GetPageID());
                break;
            }
            // Other command types are still logged, with just the two type numbers and the colon.
            default:
                break;
        }
        // Comes after the switch so that one entry holds the full text. Record's answer is
        // dropped, so scripting a result for "SendCommend" has no effect on a command that is not
        // null.
        Record("SendCommend", text);
        return 0;
    }
    // Bytes of the latest new annotation, with its assigned id; other commands leave it alone.
    std::string m_LastAnnotation;
    IDsSink* m_pSink = nullptr;
};

// Desktop sharing component. Its methods return Record's answer, and annotations are also kept in
// their byte form.
class CRecordingAs final : public IAS, public CCallRecorder {
public:
    int StartDesktopShare(SHARE_MODE aMode) override { return Record("StartDesktopShare", Args(aMode)); }
    int StopDesktopShare() override { return Record("StopDesktopShare", ""); }
    int PauseDesktopShare() override { return Record("PauseDesktopShare", ""); }
    int ContinueDesktopShare() override { return Record("ContinueDesktopShare", ""); }
    int PullProcessID2As(WndHandle_Type, unsigned int*, int aCount) override {
        // Only the count is logged; the window handle and the process ids are ignored, so a test
        // cannot check them here.
        return Record("PullProcessID2As", Args(aCount));
    }
    int StartApplyControl() override { return Record("StartApplyControl", ""); }
    // Logs that an input event was sent, but none of its content.
    int SendKeyBoardOrMouseData(const _tagActionNode&) override { return Record("SendKeyBoardOrMouseData", ""); }
    int ApplyControlRsp(unsigned int aRequester, bool aAccept) override {
        return Record("ApplyControlRsp", Args(aRequester, aAccept));
    }
    int CancleApplyCtrlRqst() override { return Record("CancleApplyCtrlRqst", ""); }
    int SendAnnotationDataNew(void* aAnnotation) override {
        // The pointer is untyped, so the caller must have converted it to CQXAntBase first. No
        // object id is assigned here, unlike for a new annotation in CRecordingDs: text and bytes
        // show the id the caller set.
        auto* object = static_cast<qxnconf::CQXAntBase*>(aAnnotation);
        m_LastAnnotation = AnnotationBytes(object);
        return Record("SendAnnotationDataNew", AnnotationText(object));
    }
    int SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId) override {
        return Record("SendAnnotationDataDel", Args(aUserId, aObjectId));
    }
    int SendAnnotationDataCls() override { return Record("SendAnnotationDataCls", ""); }
    int SetBrowserPaint(bool aPaint) override { return Record("SetBrowserPaint", Args(aPaint)); }
    int AdmissionControl(int aAllow) override { return Record("AdmissionControl", Args(aAllow)); }
    int GrantCtrlRqst(unsigned int aUserId) override { return Record("GrantCtrlRqst", Args(aUserId)); }
    int GrantCtrlRsp(bool aAccept) override { return Record("GrantCtrlRsp", Args(aAccept)); }
    int AllowOthersComment(bool aAllow) override { return Record("AllowOthersComment", Args(aAllow)); }
    int SetShareParam(int aFps, int aQuality, int aThird) override {
        return Record("SetShareParam", Args(aFps, aQuality, aThird));
    }
    int SubscribeWithMode(int aMode) override { return Record("SubscribeWithMode", Args(aMode)); }
    int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) override {
        return Record("SetScreenInfo", Args(aWidth, aHeight, aBitsPerPixel));
    }
    int SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded,
                       bool aKeyFrame) override {
        // The numbers come first and the raw bytes last, so commas inside the data cannot shift
        // the numeric fields.
        return Record("SendScreenData", Args(aWidth, aHeight, aBitsPerPixel, aLength, aEncoded, aKeyFrame) + "," +
                                            Bytes(reinterpret_cast<char const*>(aData), aLength));
    }
    int SendAudioData(unsigned char* aPcm, int aLength, int aThird) override {
        return Record("SendAudioData", Args(aLength, aThird) + "," + Bytes(reinterpret_cast<char const*>(aPcm), aLength));
    }
    // Holds the latest annotation sent. Deleting or clearing annotations does not reset it, so a
    // test should read it right after the send it cares about.
    std::string m_LastAnnotation;
    IASSink* m_pSink = nullptr;
};

// Audio component that only logs and answers. Methods with output parameters do not write to them,
// so a caller sees its own initial values again.
class CRecordingAudio final : public IAudio, public CCallRecorder {
public:
    int OpenAudio(int aOpen, unsigned long aUserId) override { return Record("OpenAudio", Args(aOpen, aUserId)); }
    int SetStatus(int aStatus) override { return Record("SetStatus", Args(aStatus)); }
    int SetConfData(IConfData*) override { return Record("SetConfData", ""); }
    // Neither the buffer nor the length is touched, so any success the script answers comes
    // without audio data.
    int GetAudioData(unsigned char*, int*) override { return Record("GetAudioData", ""); }
    // Only the length is logged; the samples are ignored.
    int SendData(unsigned char const*, int aLength) override { return Record("SendData", Args(aLength)); }
    int SetIsStartAudio(bool aStart) override { return Record("SetIsStartAudio", Args(aStart)); }
    int SetSupportH323(bool aSupport, int aPayloadType) override {
        return Record("SetSupportH323", Args(aSupport, aPayloadType));
    }
    int SetConfVoipCodec(int aCallResult) override { return Record("SetConfVoipCodec", Args(aCallResult)); }
    int StartSend(int aCodec) override { return Record("StartSend", Args(aCodec)); }
    int StopSend() override { return Record("StopSend", ""); }
    int SetAudioCode(int aCode) override { return Record("SetAudioCode", Args(aCode)); }
    int SetRouteChange(int aRoute) override { return Record("SetRouteChange", Args(aRoute)); }
    int CreateVoe(JavaVM* aVm, jobject aContext) override {
        // Logs whether the two handles are present and not their values, because addresses change
        // from run to run and could not be compared with a fixed text.
        return Record("CreateVoe", Args(aVm != nullptr, aContext != nullptr));
    }
    int DestroyVoe() override { return Record("DestroyVoe", ""); }
    int StartReceive() override { return Record("StartReceive", ""); }
    int StopReceive() override { return Record("StopReceive", ""); }
    int SetSpeakerVolume(int aVolume) override { return Record("SetSpeakerVolume", Args(aVolume)); }
    int SubscribeLocalPCMData(bool aWanted) override { return Record("SubscribeLocalPCMData", Args(aWanted)); }
    int EmptySink() override { return Record("EmptySink", ""); }
    int GetRecordDeviceNum(int&) override { return Record("GetRecordDeviceNum", ""); }
    // The index is logged but the name buffer is not filled, so the caller must not expect a
    // terminated string in it.
    int GetRecordDeviceName(int aIndex, char*) override { return Record("GetRecordDeviceName", Args(aIndex)); }
    int SetRecordDevice(int aIndex) override { return Record("SetRecordDevice", Args(aIndex)); }
    int GetPlayoutDeviceNum(int&) override { return Record("GetPlayoutDeviceNum", ""); }
    int GetPlayoutDeviceName(int aIndex, char*) override { return Record("GetPlayoutDeviceName", Args(aIndex)); }
    int SetPlayoutDevice(int aIndex) override { return Record("SetPlayoutDevice", Args(aIndex)); }
    int SetPlayoutVolume(int aVolume) override { return Record("SetPlayoutVolume", Args(aVolume)); }
    // The volume is the return value itself, so scripting the result of this method sets the
    // volume the caller sees.
    int GetPlayoutVolume() override { return Record("GetPlayoutVolume", ""); }
    int SetRecordVolume(int aVolume) override { return Record("SetRecordVolume", Args(aVolume)); }
    int GetRecordVolume() override { return Record("GetRecordVolume", ""); }
    IAudioSink* m_pSink = nullptr;
};

// A frame is recorded as its length and, for small frames, its bytes in hex.
class CRecordingVideo final : public IVideo, public CCallRecorder {
public:
    int InitializeMyVideo(int aWidth, int aHeight, int aFps) override {
        return Record("InitializeMyVideo", Args(aWidth, aHeight, aFps));
    }
    int SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                        bool aEncoded) override {
        std::string hex;
        static char const digits[] = "0123456789abcdef";
        // The hex text stays empty for null data and for frames over 64 bytes, which keeps the log
        // short: 64 bytes give 128 digits, 65 bytes give none. The length is logged in either
        // case.
        for (int i = 0; aData && i < aLength && aLength <= 64; ++i) {
            // The high half of the byte goes first, then the low half: 0xa7 gives "a" and then
            // "7". The data is unsigned, so the shift cannot produce a negative index.
            hex += digits[aData[i] >> 4];
            hex += digits[aData[i] & 15];
        }
        // The comma before the hex text is written even when that text is empty.
        return Record("SendMyVideoData", Args(aLength, aKeyFrame, aWidth, aHeight, aEncoded) + "," + hex);
    }
    int CloseMyVideo() override { return Record("CloseMyVideo", ""); }
    int OpenMyVideo() override { return Record("OpenMyVideo", ""); }
    int OpenVideo(unsigned long aVideoId) override { return Record("OpenVideo", Args(aVideoId)); }
    int CloseVideo(unsigned long aVideoId) override { return Record("CloseVideo", Args(aVideoId)); }
    int SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) override {
        return Record("SetH323SupportFlag", Args(aFlag, aPayloadType, aWidth, aHeight, aRateFactor));
    }
    int SetH323View(bool aView, unsigned int aChannelId) override {
        return Record("SetH323View", Args(aView, aChannelId));
    }
    int SetVideoSync(unsigned long aChannelId, int aIsSync) override {
        return Record("SetVideoSync", Args(aChannelId, aIsSync));
    }
    int SetVideoSyncAll(int aIsSync) override { return Record("SetVideoSyncAll", Args(aIsSync)); }
    int EXchange(int aWidth, int aHeight) override { return Record("EXchange", Args(aWidth, aHeight)); }
    int SetLiveVideo(unsigned long aChannelId, int aIsLive) override {
        return Record("SetLiveVideo", Args(aChannelId, aIsLive));
    }
    int SetHardDecoder(unsigned long aVideoId, bool aHard) override {
        return Record("SetHardDecoder", Args(aVideoId, aHard));
    }
    // Logs the call alone; whether the pointer was null is not recorded.
    int SetConfData(IConfData*) override { return Record("SetConfData", ""); }
    int CreateLocalChannel(int aKind) override { return Record("CreateLocalChannel", Args(aKind)); }
    int RemoveLocalChannel(unsigned long aChannelId) override {
        return Record("RemoveLocalChannel", Args(aChannelId));
    }
    int EnableSvc(bool aEnable, int aWidth, int aHeight) override {
        return Record("EnableSvc", Args(aEnable, aWidth, aHeight));
    }
    // The answer to the question is Record's return value, so a test scripts it like any other
    // result.
    int IsSvcEnable(unsigned long aChannelId) override { return Record("IsSvcEnable", Args(aChannelId)); }
    int SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) override {
        return Record("SetChannelSvc", Args(aChannelId, aEnable, aWidth, aHeight));
    }
    // The level values scripted as "SvcFirst" and "SvcSecond".
    int GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) override {
        // The flag is true for every channel, and all three outputs are filled even if the
        // scripted return value stands for a failure.
        aEnable = true;
        aWidth = Result("SvcFirst");
        aHeight = Result("SvcSecond");
        return Record("GetChannelSvc", Args(aChannelId));
    }
    int EnableCloudRecordAll() override { return Record("EnableCloudRecordAll", ""); }
    int DisableCloudRecordALL() override { return Record("DisableCloudRecordALL", ""); }
    int EnableCloudRecord(unsigned long aChannelId) override { return Record("EnableCloudRecord", Args(aChannelId)); }
    int DisableCloudRecord(unsigned long aChannelId) override {
        return Record("DisableCloudRecord", Args(aChannelId));
    }
    int SetVideoLayout(unsigned long aLayout) override { return Record("SetVideoLayout", Args(aLayout)); }
    int DisableSVC() override { return Record("DisableSVC", ""); }
    // Starts as null, and this class neither calls nor deletes it; check that one has been stored
    // before raising a video event through it.
    IVideoSink* m_pSink = nullptr;
};

}  // namespace rttest
