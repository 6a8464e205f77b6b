/*
 * Keeps the state of desktop sharing for both roles and decides who may control the shared
 * desktop. As sharer, StartDesktopShare only sends a request, and the grant that reaches
 * OnShareInfo starts m_sharer. As viewer, an announcement makes a share available,
 * SubscribeWithMode joins or leaves it, and the sharer's stop or departure ends it. OnReceiveData
 * sorts incoming messages by type and passes them to the handlers, which check m_state, the
 * pending flags and the sender before they act. SetDataSource must come first, since most requests
 * fail without m_pData.
 */
#include "AsMgr.h"

#include <stdlib.h>
#include <string.h>

#include <memory>

#include "AnnotationMgr.h"
#include "AsMgrData.h"
#include "AsPdu.h"
#include "RtDebug.h"

namespace {
uint32_t NewSequence() { return static_cast<uint32_t>(::lrand48()); }
}  // namespace

CAsMgr::CAsMgr()
    : m_bCtrlFree(true),
      m_bH323(false),
      m_bHardDecode(true),
      m_mode(SHARE_MODE_DESKTOP),
      m_pData(nullptr),
      m_bSvc(false),
      m_state(AS_STATE_INITIAL),
      m_pSink(nullptr),
      m_dwRemoteCtrlWord(0),
      m_bShareRequestPending(false),
      m_bApplyPending(false),
      m_bRequestPending(false),
      m_dwPendingRequester(0) {}

CAsMgr::~CAsMgr() = default;

void CAsMgr::SetDataSource(CAsMgrData* aData) {
    m_pData = aData;
    // Makes this object the receiver of the data source's messages, which then arrive in
    // OnReceiveData.
    if (aData) aData->SetSink(this);
    m_sharer.SetDataSource(aData);
    m_browser.SetDataSource(aData);
}

void CAsMgr::SetSink(IASSink* aSink) {
    m_pSink = aSink;
    m_browser.SetBrowseSink(aSink);
    m_sharer.SetShareSink(aSink);
}

void CAsMgr::SetH323UserInside(bool aInside) {
    m_bH323 = aInside;
    m_sharer.SetH323UserInside(aInside);
    m_browser.SetH323UserInside(aInside);
}

void CAsMgr::SetHardDecodeSuport(bool aHard) {
    m_bHardDecode = aHard;
    m_browser.SetHardDecodeSuport(aHard);
}

// Leaves m_dwRemoteCtrlWord as it is, so that word alone does not prove that someone is in
// control; test m_bCtrlFree with it, as OnAction and CMD_APPLY_CANCEL do.
void CAsMgr::ClearControl() {
    m_bCtrlFree = true;
    m_controllerId = COrvoSID();
}

// The browser is told even when control is already free; only the clearing is skipped then.
void CAsMgr::ControlGivenBack() {
    m_browser.OnApplyCancleCtrl();
    if (m_bCtrlFree) return;
    m_dwRemoteCtrlWord = 0;
    ClearControl();
}

int CAsMgr::StartDesktopShare(SHARE_MODE aMode) {
    RT_ASSERTE_RETURN(NULL != m_pData, RT_ERROR_FAILURE);
    int ret = m_pData->SendShareInfo(CAsShareInfoPdu::REQUEST_START);
    SetAsMode(aMode);
    // Pending only when the request went out. OnShareInfo ignores an answer that comes without
    // this flag.
    m_bShareRequestPending = ret == 0;
    RT_INFO_TRACE_THIS("[AS]CAsMgr::StartDesktopShare mode=" << static_cast<int>(aMode) << " ret=" << ret);
    return ret;
}

int CAsMgr::StopDesktopShare() {
    RT_ASSERTE_RETURN(NULL != m_pData, RT_ERROR_FAILURE);
    int ret = m_pData->SendShareInfo(CAsShareInfoPdu::REQUEST_STOP);
    // A grant that arrives after the stop finds nothing pending and so cannot start the share
    // again.
    m_bShareRequestPending = false;
    m_state = AS_STATE_IDLE;
    m_sharer.StopShareDeskTop();
    if (!m_bCtrlFree) ClearControl();
    return ret;
}

int CAsMgr::PauseDesktopShare() {
    // Screen data, sound and the controller's input are accepted only in AS_STATE_SHARING, so they
    // are refused during the pause. The controller itself is kept and can go on after
    // ContinueDesktopShare.
    m_state = AS_STATE_SHARE_PAUSED;
    return m_sharer.PauseShareDeskTop();
}

int CAsMgr::ContinueDesktopShare() {
    m_state = AS_STATE_SHARING;
    return m_sharer.ContinueShareDestop();
}

int CAsMgr::PullProcessID2As(WndHandle_Type aType, unsigned int* aIds, int aCount) {
    m_sharer.SetProcessID(aType, aIds, aCount);
    return 0;
}

int CAsMgr::ApplyDeskTopControl() {
    int res = m_browser.ApplyDeskTopControl();
    // Lets the sharer's answer through in ProcCommandData; an answer to a request that was not
    // sent is ignored there.
    if (res == 1) m_bApplyPending = true;
    RT_INFO_TRACE_THIS(" CAsMgr::ApplyDeskTopContro end res:" << res);
    return res;
}

int CAsMgr::SendKeyBoardOrMouseData(const _tagActionNode& aAction) {
    if (m_browser.GetState() != AS_STATE_VIEWING) return RT_ERROR_FAILURE;
    int ret = m_browser.SendMouseKeyb(aAction.m_bytes, sizeof(aAction.m_bytes));
    if (!m_pData) RT_ERROR_TRACE_THIS("[AS]CAS::SendKeyBoardOrMouseData join");
    return ret;
}

int CAsMgr::ApplyDeskTopControlRsp(unsigned int aRequester, bool aAccept) {
    COrvoSID requester;
    // The application knows the requester only by its word; the full identifier comes from the
    // list that OnControl fills.
    for (COrvoSID const& peer : m_ctrlPeers) {
        if (peer.GetBuffer() == aRequester) requester = peer;
    }
    if (aAccept && m_bCtrlFree) {
        m_bCtrlFree = false;
        m_controllerId = requester;
        m_dwRemoteCtrlWord = requester.GetBuffer();
    } else if (aAccept) {
        aAccept = false;
    }
    // Another participant's waiting request stays pending, so that it can still be withdrawn.
    if (m_bRequestPending && m_dwPendingRequester == aRequester) m_bRequestPending = false;
    RT_INFO_TRACE_THIS("CAsMgr::ApplyDeskTopControlRsp result:" << aAccept << " nDestId:" << aRequester
                                                                << " m_bCtrled:" << m_bCtrlFree);
    m_browser.ApplyDeskTopControlRsp(requester, aAccept);
    int res = 1;
    RT_INFO_TRACE_THIS("CAsMgr::ApplyDeskTopControlRsp res:" << res);
    return res;
}

int CAsMgr::CancleApplyCtrlRqst() {
    // An answer already on its way is ignored once this flag is down.
    m_bApplyPending = false;
    return m_browser.CancleApplyDesktopCtrlRqst();
}

int CAsMgr::AdmissionControl(int aAllow) {
    RT_ASSERTE_RETURN(NULL != m_pData, RT_ERROR_FAILURE);
    // Whatever aAllow says, the present controller loses control on our side before the command is
    // sent.
    if (!m_bCtrlFree) ClearControl();
    return m_pData->SendGrantCtrlCommand(aAllow ? 0u : 1u, 0, 0);
}

int CAsMgr::GrantCtrlRqst(unsigned int aUserId) {
    RT_ASSERTE_RETURN(NULL != m_pData, RT_ERROR_FAILURE);
    return m_pData->SendGrantCtrlCommand(aUserId, CAsControlPdu::CMD_GRANT_OFFER, NewSequence(), 0);
}

int CAsMgr::GrantCtrlRsp(bool aAccept) { return m_browser.GrantCtrlRsp(aAccept); }

int CAsMgr::AllowOthersComment(bool aAllow) {
    RT_ASSERTE_RETURN(NULL != m_pData, RT_ERROR_FAILURE);
    return m_pData->SendControlToAllUsers(aAllow ? CAsControlPdu::CMD_COMMENT_ALLOWED
                                                 : CAsControlPdu::CMD_COMMENT_FORBIDDEN,
                                          0);
}

// The sharer only stores the values and uses them when it starts, so a change during a share waits
// for the next one.
int CAsMgr::SetShareParam(int aFps, int aQuality, int aThird) { return m_sharer.SetShareParam(aFps, aQuality, aThird); }

// Modes 1 to 4 join an available or left share, and 0 leaves a viewed one; other combinations do
// nothing and still return 0. A viewer in mode 2 who wants mode 3 must therefore pass 0 first.
int CAsMgr::SubscribeWithMode(int aMode) {
    RT_ASSERTE_RETURN(NULL != m_pData, RT_ERROR_FAILURE);
    if ((m_state == AS_STATE_AVAILABLE || m_state == AS_STATE_UNSUBSCRIBED) && aMode >= 1 && aMode <= 4) {
        m_pData->SendJoinChannelRequest(static_cast<unsigned char>(aMode));
        m_state = AS_STATE_VIEWING;
        m_browser.OnNotifyBrowserState(AS_STATE_VIEWING);
    } else if (m_state == AS_STATE_VIEWING && aMode == 0) {
        m_pData->SendJoinChannelRequest(0);
        // m_remoteShareId is kept, so the same share can be joined again without a new
        // announcement.
        m_state = AS_STATE_UNSUBSCRIBED;
        m_bApplyPending = false;
        m_browser.OnNotifyBrowserState(AS_STATE_UNSUBSCRIBED);
    }
    return 0;
}

int CAsMgr::SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) {
    if (m_state != AS_STATE_SHARING) return RT_ERROR_FAILURE;
    return m_sharer.SetScreenInfo(aWidth, aHeight, aBitsPerPixel);
}

int CAsMgr::SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength,
                           bool aEncoded, bool aKeyFrame) {
    if (m_state != AS_STATE_SHARING) return RT_ERROR_FAILURE;
    return m_sharer.PushScreenData(aWidth, aHeight, aBitsPerPixel, aData, aLength, aEncoded, aKeyFrame);
}

int CAsMgr::SendAudioData(unsigned char* aPcm, int aLength) {
    if (m_state != AS_STATE_SHARING) return RT_ERROR_FAILURE;
    return m_sharer.PushAudioData(aPcm, aLength, 0);
}

void CAsMgr::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const&, DATA_Priority, unsigned aDataFlag,
                           unsigned aLength, unsigned char* aData) {
    switch (AsPduType(aData, aLength)) {
        case AS_PDU_SHARE_INFO: return OnShareInfo(aSrcID, aData, aLength);
        case AS_PDU_ACTION: return OnAction(aSrcID, aData, aLength);
        case AS_PDU_RESERVED_105:
        case AS_PDU_RESERVED_115: return;
        case AS_PDU_COMMENT: return OnComment(aData, aLength);
        case AS_PDU_CONTROL: return OnControl(aSrcID, aData, aLength);
        case AS_PDU_NOTIFY: {
            CAsNotifyPdu pdu;
            // This message carries no identifier of its own, so its sender is taken as the sharer.
            if (pdu.Decode(aData, aLength)) OnShareAnnounce(pdu.m_byKind, aSrcID);
            return;
        }
        case AS_PDU_NOTIFY_EX: {
            CAsNotifyPduEx pdu;
            if (!pdu.Decode(aData, aLength)) return;
            // Only a participant's own share: the identifier names the sender's node.
            if (pdu.m_id.GetNodeId() != aSrcID.GetNodeId()) {
                RT_WARNING_TRACE_THIS("[AS]CAsMgr::OnReceiveData notify for another node ignored, from="
                                      << aSrcID.GetBuffer() << " id=" << pdu.m_id.GetBuffer());
                return;
            }
            OnShareAnnounce(pdu.m_byKind, pdu.m_id);
            return;
        }
        case AS_PDU_FLASH_DATA_264:
        case AS_PDU_FLASH_HEAD_264:
        case AS_PDU_ADMISSION:
        // The browser gets the undecoded message together with its flag and does its own parsing.
        case AS_PDU_FLASH_DATA_JPG: return m_browser.OnScreenDataRecv(aData, aLength, aDataFlag);
        case AS_PDU_SVC_NOTIFY: {
            CAsSvcNotifyPdu pdu;
            pdu.Decode(aData, aLength);
            return;
        }
        case AS_PDU_AUDIO: return OnAudio(aData, aLength);
        default: RT_WARNING_TRACE_THIS("[AS]AS/CAsMgrData::OnReceiveData() Unkown Data Type, length=" << aLength);
    }
}

// Only answers to our own pending request act: a forged grant starts no share, and the other
// participants' requests on the all-members channel are no failure of ours.
void CAsMgr::OnShareInfo(COrvoSID const& aSrc, unsigned char* aData, unsigned aLength) {
    CAsShareInfoPdu pdu;
    if (!pdu.Decode(aData, aLength)) return;
    bool answer = pdu.m_byRequest == CAsShareInfoPdu::ANSWER_GRANTED || pdu.m_byRequest == CAsShareInfoPdu::ANSWER_REFUSED;
    if (!answer || !m_bShareRequestPending) {
        RT_WARNING_TRACE_THIS("[AS]CAsMgr::OnShareInfo ignored, request=" << static_cast<int>(pdu.m_byRequest)
                                                                          << " from=" << aSrc.GetBuffer());
        return;
    }
    // Cleared before anything is done with the answer, so a repeated grant or refusal has no
    // effect.
    m_bShareRequestPending = false;
    if (pdu.m_byRequest == CAsShareInfoPdu::ANSWER_REFUSED) {
        m_state = AS_STATE_IDLE;
        m_browser.OnAsSharefailure(RT_ERROR_FAILURE);
        return;
    }
    m_state = AS_STATE_SHARING;
    int ret = m_pData ? m_pData->SendNotifyToAllChannel(CAsNotifyPduEx::KIND_START, static_cast<unsigned char>(m_mode))
                      : RT_ERROR_FAILURE;
    // The sharer starts only if the announcement was sent; without a data source the result is
    // RT_ERROR_FAILURE.
    if (ret == 0) m_sharer.StartShareDeskTop(m_mode);
    // Called for success as well, with 0, so despite its name it reports the outcome of the start
    // request in both cases.
    m_browser.OnAsSharefailure(ret);
}

// Only the controlling viewer's records reach the application, only while it controls our share.
void CAsMgr::OnAction(COrvoSID const& aSrc, unsigned char* aData, unsigned aLength) {
    if (m_state != AS_STATE_SHARING || m_bCtrlFree || aSrc.GetBuffer() != m_dwRemoteCtrlWord) {
        RT_WARNING_TRACE_THIS("[AS]CAsMgr::OnReceiveData action dropped, from=" << aSrc.GetBuffer()
                                                                                << " length=" << aLength);
        return;
    }
    CAsActionPdu pdu;
    if (!pdu.Decode(aData, aLength)) return;
    // Whole records only: a remainder shorter than RECORD_LENGTH is dropped. Each copy takes
    // sizeof(m_bytes) from the start of a record, so m_bytes must not be longer than
    // RECORD_LENGTH.
    size_t records = pdu.m_actions.size() / CAsActionPdu::RECORD_LENGTH;
    for (size_t i = 0; i < records; ++i) {
        _tagActionNode action;
        memcpy(action.m_bytes, pdu.m_actions.data() + i * CAsActionPdu::RECORD_LENGTH, sizeof(action.m_bytes));
        m_browser.PushKeybMouseData2UI(&action);
    }
}

void CAsMgr::OnComment(unsigned char* aData, unsigned aLength) {
    CAsCommentPdu pdu;
    if (!pdu.Decode(aData, aLength)) return;
    RT_INFO_TRACE_THIS("[AS]CAsMgr::OnComment action=" << static_cast<int>(pdu.m_byAction)
                                                       << " length=" << static_cast<unsigned>(pdu.m_data.size()));
    if (!m_pSink) return;
    switch (pdu.m_byAction) {
        case CAsCommentPdu::ACTION_NEW:
        case CAsCommentPdu::ACTION_NEW_AGAIN: {
            std::unique_ptr<qxnconf::CQXAntBase> annotation(CAnnotationMgr::CreateAnnotaionFromPduBuf(
                reinterpret_cast<unsigned char*>(&pdu.m_data[0]), static_cast<unsigned>(pdu.m_data.size())));
            if (!annotation) return;
            // The ids come from the message's own fields. ACTION_DELETE later names the annotation
            // by the same object id.
            annotation->SetUserID(pdu.m_dwUserId);
            annotation->SetAtnObjectID(pdu.m_dwObjectId);
            // The sink only reads it; it is deleted as soon as the call returns.
            m_pSink->OnAsNewAnt(annotation.get());
            return;
        }
        case CAsCommentPdu::ACTION_DELETE: return m_pSink->OnAsDeleteAnt(static_cast<int>(pdu.m_dwObjectId));
        case CAsCommentPdu::ACTION_CLEAR: return m_pSink->OnAsDeleteAll();
        default: return;
    }
}

void CAsMgr::OnControl(COrvoSID const& aSrc, unsigned char* aData, unsigned aLength) {
    CAsControlPdu pdu;
    if (!pdu.Decode(aData, aLength)) return;
    bool known = false;
    for (COrvoSID const& peer : m_ctrlPeers) known = known || peer.GetBuffer() == aSrc.GetBuffer();
    // Stored once per word and before the command is handled, so that an application answering
    // from inside the request callback already finds the full identifier in
    // ApplyDeskTopControlRsp.
    if (!known) m_ctrlPeers.push_back(aSrc);
    ProcCommandData(aSrc, pdu.m_byCommand, pdu.m_dwParam);
}

// Answers and offers of control count only while we view a share, and only from the participant
// who shares it.
bool CAsMgr::FromRemoteSharer(COrvoSID const& aSrc) const {
    return m_state == AS_STATE_VIEWING && !m_remoteShareId.IsEmpty() && aSrc.GetBuffer() == m_remoteShareId.GetBuffer();
}

void CAsMgr::ProcCommandData(COrvoSID const& aSrc, unsigned char aCommand, uint32_t aParam) {
    unsigned source = aSrc.GetBuffer();
    // A case that returns has dealt with the command; one that breaks refuses it and ends in the
    // warning at the bottom.
    switch (aCommand) {
        case CAsControlPdu::CMD_APPLY:
            if (!m_bCtrlFree) {
                // Refused at once, to the request's own sender.
                m_browser.ApplyDeskTopControlRsp(aSrc, false);
                return;
            }
            // One request is remembered at a time; a newer one takes its place.
            m_bRequestPending = true;
            m_dwPendingRequester = source;
            m_browser.OnApplyDeskTopControlRqst(source);
            return;
        case CAsControlPdu::CMD_APPLY_ANSWER:
            if (!FromRemoteSharer(aSrc) || !m_bApplyPending) break;
            m_bApplyPending = false;
            // Any parameter other than 1 is passed on as a refusal.
            m_browser.OnApplyDeskTopControl(aParam == 1);
            return;
        case CAsControlPdu::CMD_GRANT_OFFER:
            if (!FromRemoteSharer(aSrc)) break;
            m_browser.OnApplyDeskTopGrantCtrlRqst();
            return;
        case CAsControlPdu::CMD_CANCEL_CTRL:
            // Zero is the value of m_dwRemoteCtrlWord when nobody has had control, so without the
            // first test a source word of 0 would match it.
            if (source == 0 || source != m_dwRemoteCtrlWord) break;
            RT_INFO_TRACE_THIS("[AS]CAsMgr::ProcCommandData CANCEL_CTRL ");
            ControlGivenBack();
            return;
        case CAsControlPdu::CMD_APPLY_CANCEL: {
            // The withdrawal may cross with our answer. If A's request is still waiting, the
            // request is dropped; if it was accepted just before, A is already the controller and
            // control is freed instead.
            bool pending = m_bRequestPending && source == m_dwPendingRequester;
            bool controller = !m_bCtrlFree && source == m_dwRemoteCtrlWord;
            if (!pending && !controller) break;
            if (pending) {
                m_bRequestPending = false;
                m_browser.OnCancleAppleDesktopCtrlRqst();
            }
            if (controller) {
                RT_INFO_TRACE_THIS("[AS]CAsMgr::ProcCommandData APPLY_CTRL_CANCEL");
                ClearControl();
            }
            return;
        }
        default: return;
    }
    RT_WARNING_TRACE_THIS("[AS]CAsMgr::ProcCommandData command " << static_cast<int>(aCommand)
                                                                 << " ignored, from=" << source);
}

// Forgets the sharer, so joining does nothing until a new start announcement makes a share
// available.
void CAsMgr::ViewerStops() {
    m_remoteShareId = COrvoSID();
    m_state = AS_STATE_VIEW_ENDED;
    m_bApplyPending = false;
    m_browser.OnNotifyBrowserState(AS_STATE_VIEW_ENDED);
}

void CAsMgr::OnShareAnnounce(unsigned char aKind, COrvoSID const& aSharer) {
    if (aKind == CAsNotifyPduEx::KIND_START) {
        // Neither a viewed share nor our own running one is replaced by another announcement.
        if (m_state == AS_STATE_VIEWING || m_state == AS_STATE_SHARING || m_state == AS_STATE_SHARE_PAUSED) return;
        // A share that is only available or was left does give way to a newer announcement.
        // Identifier and state are set before the sink is told, so the sink may call
        // SubscribeWithMode at once.
        m_remoteShareId = aSharer;
        m_browser.SetRemoteId(aSharer);
        m_state = AS_STATE_AVAILABLE;
        if (m_pSink) m_pSink->OnAsChannelStateChange(1);
        return;
    }
    if (aKind != CAsNotifyPduEx::KIND_STOP) return;
    if (m_state != AS_STATE_VIEWING && m_state != AS_STATE_AVAILABLE && m_state != AS_STATE_UNSUBSCRIBED) return;
    // Only the sharer we know can end the share; a stop from B does not touch the one announced by
    // A.
    if (m_remoteShareId.IsEmpty() || aSharer.GetBuffer() != m_remoteShareId.GetBuffer()) {
        RT_WARNING_TRACE_THIS("[AS]CAsMgr::OnShareAnnounce stop from another participant ignored, from="
                              << aSharer.GetBuffer());
        return;
    }
    // Must come before ViewerStops, which changes the state tested here. A share that was not
    // joined needs no leave request.
    if (m_state == AS_STATE_VIEWING && m_pData) m_pData->SendJoinChannelRequest(0);
    ViewerStops();
}

void CAsMgr::OnAudio(unsigned char* aData, unsigned aLength) {
    CAsAudioPdu pdu;
    if (!pdu.Decode(aData, aLength)) return;
    // The stated length must fit both the bytes counted as following and MAX_FRAME before the
    // decoder may read that much.
    if (pdu.m_dwLength > pdu.m_nFollowing || pdu.m_dwLength > CAsAudioPdu::MAX_FRAME) return;
    short pcm[CAudioSpeex::FRAME_SAMPLES];
    int count = m_audioDecoder.DecodeData(reinterpret_cast<char const*>(pdu.m_pFrame), static_cast<int>(pdu.m_dwLength),
                                          CAudioSpeex::FRAME_SAMPLES, pcm);
    if (count > 0 && count <= CAudioSpeex::FRAME_SAMPLES) m_browser.OnReceiveAudio(pcm, CAudioSpeex::FRAME_BYTES);
}

void CAsMgr::OnSharerLeaveConf(unsigned aUserWord) {
    if (!m_remoteShareId.IsEmpty() && aUserWord == m_remoteShareId.GetBuffer()) {
        // Code 2 reports that the sharer left, code 3 further down that the controller left.
        m_browser.OnAsSharefailure(2);
        ViewerStops();
        return;
    }
    // As with CMD_CANCEL_CTRL, zero stands for no controller and must not match.
    if (aUserWord == 0 || aUserWord != m_dwRemoteCtrlWord) return;
    RT_INFO_TRACE_THIS("[AS]CAsMgr::OnSharerLeaveConf CANCEL_CTRL ");
    ControlGivenBack();
    m_browser.OnAsSharefailure(3);
}

void CAsMgr::OnUserNodeLeave(unsigned aNodeWord) {
    // Compares the controller's node rather than its whole word. While nobody is in control,
    // m_controllerId is a default identifier, which the validity test is there to filter out.
    if (!m_controllerId.IsValid() || m_controllerId.GetNodeId().GetBuffer() != aNodeWord) return;
    RT_WARNING_TRACE_THIS("[AS]CAsMgrData::OnRosterUpdate Master Leave conference");
    ClearControl();
}
