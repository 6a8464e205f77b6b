// The conference messages of CConfClient: layouts and view requests, calls, subtitles, the live
// response and transparent data, sent and received through the conference itself.
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "ConfClient.h"
#include "RosterRole.h"
#include "RtLog.h"

namespace {

// These numbers travel as the message type given to SendConfMsg and are switched on in OnConfMsg,
// so both ends must agree on them. A type without a case there is dropped without notice. Type 1
// asks for a layout and is answered with type 2; type 10 announces a call and type 11 answers it.
enum {
    MSG_LAYOUT_REQUEST = 1,
    MSG_LAYOUT = 2,
    MSG_CALL = 10,
    MSG_CALL_RESPONSE = 11,
    MSG_SUBTITLE = 16,
    MSG_SUBTITLES_CLEARED = 17,
};

// The flag goes out beside the bytes, not inside them. OnReceiveData checks it together with the
// decoded type, so a message sent under the other flag is ignored.
const unsigned DATA_FLAG_CONTROL = 1;
const unsigned DATA_FLAG_APPLICATION = 2;
// Fields have no separator, so the reader finds them by position alone. Changing the width means
// changing the format string in LayoutFields too.
const size_t FIELD_WIDTH = 10;
const size_t LAYOUT_TEXT_LENGTH = 3 * FIELD_WIDTH;
const size_t CALL_TEXT_LENGTH = 2 * FIELD_WIDTH;

// The decimal number of the ten characters at field aIndex; the text holds them.
int DecimalField(CRtString const& aText, size_t aIndex) {
    // Field 1 of a layout text is characters 10 to 19. Callers check the text length first, since
    // a start beyond the end makes substr throw.
    std::string field = aText.substr(aIndex * FIELD_WIDTH, FIELD_WIDTH);
    // Base 10 is given outright so that the leading zeros are not read as an octal prefix. A field
    // without digits gives 0.
    return static_cast<int>(strtol(field.c_str(), nullptr, 10));
}

// The view state of a layout's show id, or -1 for an id without one.
int ViewStateOf(unsigned aShowId) {
    // For the three ids that SetLayout can choose, the state equals the layout type asked for:
    // type 3 sends 40244, which comes back here as 3.
    static const struct {
        unsigned showId;
        int viewState;
    } kStates[] = {{40243, 8}, {40244, 3}, {40245, 7}, {40246, 6}, {40247, 5}, {40248, 2}, {40249, 12}};
    for (auto const& state : kStates) {
        if (state.showId == aShowId) return state.viewState;
    }
    return -1;
}

// Position 2 with show id 40248 and bottom 1 gives "000000000200000402480000000001", thirty
// characters that OnLayout splits again.
CRtString LayoutFields(unsigned aPosition, unsigned aShowId, unsigned aBottom) {
    // An int takes at most eleven characters, as in -2147483648, so three of them and the
    // terminator fit without truncation.
    char text[3 * 11 + 1];
    // A value above the int range is written as a negative number, normally still in ten
    // characters: 4294967295 becomes "-000000001", which OnLayout reads as -1 and casts back to
    // the same unsigned value.
    snprintf(text, sizeof text, "%010d%010d%010d", static_cast<int>(aPosition), static_cast<int>(aShowId),
             static_cast<int>(aBottom));
    return text;
}

// The bytes of an encoded conference message, or the encoding error.
template <class Pdu>
int EncodePdu(Pdu const& aPdu, CRtString& aBytes) {
    // The block is sized from the message's own length, so GetLength must agree with what Encode
    // writes.
    CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
    int result = aPdu.Encode(block);
    if (result == RT_OK) aBytes = block.FlattenChained();
    // The block is released whether or not encoding worked, so the bytes are taken out before
    // this. On failure aBytes keeps its former content.
    block.DestroyChained();
    return result;
}

// The string is passed by non-const reference because SendData takes a writable pointer. It must
// stay alive until SendData returns.
int SendBytes(IConference* aConference, COrvoSID const& aDestination, unsigned aDataFlag, CRtString& aBytes) {
    return aConference->SendData(aDestination, DATA_PRIORITY_NORMAL, aDataFlag,
                                 static_cast<unsigned>(aBytes.size()),
                                 reinterpret_cast<unsigned char*>(&aBytes[0]));
}

}  // namespace

// Encodes the message first and looks at the conference last: an encoding error is returned even
// without a conference, and a null conference otherwise gives 0 with nothing sent.
int CConfClient::SendConfMsg(unsigned char aType, unsigned int aValue, CRtString aText, COrvoSID aDestination,
                             IConference* aConference) {
    RT_INFO_TRACE("CConfManage::SendConfMsg type = " << static_cast<int>(aType) << ", dwVal = " << aValue
                                                     << ", strMsg = " << aText
                                                     << " , destID = " << aDestination);
    COrvoConfMsg msg(aType, aValue, aText);
    RT_INFO_TRACE("CConfManage::SendConfMsg confMsg.GetLength() = " << msg.GetLength());
    CRtString bytes;
    int result = EncodePdu(msg, bytes);
    RT_INFO_TRACE("CConfManage::SendConfMsg confMsg.Encode " << result);
    if (result != RT_OK) return result;
    return aConference ? SendBytes(aConference, aDestination, DATA_FLAG_CONTROL, bytes) : 0;
}

// Answers a layout request from the values last stored by SetLayout or OnLayout.
CRtString CConfClient::LayoutText() const {
    return LayoutFields(m_positionFlag, m_showId, 1);
}

// Combines the given node id with the virtual IP of the last caller, which OnConfMsg stores when a
// call message arrives.
COrvoSID CConfClient::CallerAddress(unsigned long aNodeId) const {
    COrvoSID address(static_cast<unsigned>(aNodeId));
    address.SetVirtualIP(m_caller.GetVirtualIP());
    return address;
}

int CConfClient::SetLayout(unsigned int aLayoutType, unsigned int aPosition) {
    RT_INFO_TRACE("CConfClient::SetLayout");
    // A local user without the presenter role changes nothing and sends nothing.
    if (!IsHavePresentor(LocalRole())) return -1;
    switch (aLayoutType) {
        case 2:
            m_showId = 40248;
            break;
        case 3:
            m_showId = 40244;
            break;
        case 8:
            m_showId = 40243;
            break;
        default:
            // Another layout type keeps the current show id, so the new position is still sent,
            // together with the old layout.
            break;
    }
    m_positionFlag = aPosition;
    // The new state is stored before it is announced to the all-user channel, so a layout request
    // arriving later gets the same values.
    SendConfMsg(MSG_LAYOUT, 0, LayoutFields(aPosition, m_showId, 1), m_allUserChannel, m_pConference);
    return 0;
}

// Sends the question only. The answer comes later as a layout message and reaches the application
// through OnLayout.
int CConfClient::GetUserViewState(unsigned int aNodeId) {
    COrvoSID destination = CallerAddress(aNodeId);
    COrvoRosterInfo entry;
    // The node id held in the roster is preferred; the address built from the last caller's
    // virtual IP serves when the user is not found there.
    if (m_pConfData && m_pConfData->GetRosterInfo(aNodeId, entry, true) >= 0) destination = entry.GetNodeId();
    SendConfMsg(MSG_LAYOUT_REQUEST, 0, "", destination, m_pConference);
    return 0;
}

int CConfClient::CallRespose(bool /*aFlag*/, int /*aValue*/, unsigned long aNodeId) {
    SendConfMsg(MSG_CALL_RESPONSE, 0, "", CallerAddress(aNodeId), m_pConference);
    return 0;
}

int CConfClient::Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) {
    // The upper limit keeps the length within 32 bits, so the cast below cannot cut it. A length
    // of 0 with a non-null pointer is accepted.
    if (!aData || aLength > 0xFFFFFFFEul) return RT_ERROR_INVALID_ARG;
    if (!m_pConference) return -1;
    unsigned length = static_cast<unsigned>(aLength);
    // The block wraps the caller's memory, which has to stay valid until the encoding below has
    // put the message into its own string.
    CRtMessageBlock payload(length, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                            length);
    COrvoTransparentData pdu(payload);
    CRtString bytes;
    int result = EncodePdu(pdu, bytes);
    if (result != RT_OK) return result;
    return SendBytes(m_pConference, m_allUserChannel, DATA_FLAG_APPLICATION, bytes);
}

void CConfClient::OnReceiveData(COrvoSID const& /*aDestination*/, COrvoSID const& aSource,
                                DATA_Priority /*aPriority*/, unsigned aDataFlag, unsigned aLength,
                                unsigned char* aData) {
    if (!aLength || !aData) return;
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA,
                          aLength);
    COrvoConfPduBase* decoded = nullptr;
    // Data that does not decode is dropped without telling the application.
    if (COrvoConfPduBase::DecodePdu(block, decoded) != RT_OK || !decoded) return;
    // The decoded message is owned from here on, so it is freed on whichever branch is taken.
    std::unique_ptr<COrvoConfPduBase> pdu(decoded);
    unsigned char type = pdu->GetType();
    // The casts below rest on the type number, so the type is tested before the message is treated
    // as one class or another.
    if (aDataFlag == DATA_FLAG_CONTROL && type == COrvoConfMsg::PDU_TYPE) {
        OnConfMsg(static_cast<COrvoConfMsg const&>(*pdu), aSource);
    } else if (aDataFlag == DATA_FLAG_CONTROL && type == COrvoConfLiveRspn::PDU_TYPE) {
        int state = static_cast<int>(static_cast<COrvoConfLiveRspn const&>(*pdu).GetLiveStatus());
        // The state is kept even when no sink is set to hear of it.
        m_liveState = state;
        if (m_ConfClientSink) m_ConfClientSink->OnLiveState(state);
    } else if (aDataFlag == DATA_FLAG_APPLICATION && type == COrvoTransparentData::PDU_TYPE) {
        CRtMessageBlock const* payload = static_cast<COrvoTransparentData const&>(*pdu).GetData();
        // A message without payload is still reported, with length 0. The pointer given to the
        // sink belongs to this local string and ends with the call.
        CRtString bytes = payload ? payload->FlattenChained() : CRtString();
        if (m_ConfClientSink)
            m_ConfClientSink->OnTransparent_RecvData(bytes.size(),
                                                     reinterpret_cast<unsigned char const*>(bytes.data()));
    }
}

void CConfClient::OnConfMsg(COrvoConfMsg const& aMsg, COrvoSID const& aSource) {
    switch (aMsg.GetMsgType()) {
        case MSG_LAYOUT:
            return OnLayout(aMsg.GetMsg());
        case MSG_CALL:
            // The caller is stored before the text is checked, so CallerAddress uses its virtual
            // IP even if OnCalling finds the text too short.
            m_caller = aSource;
            return OnCalling(aMsg.GetMsg(), aSource);
        case MSG_CALL_RESPONSE:
            return OnCallingResponse(aSource);
        case MSG_SUBTITLES_CLEARED:
            // Forgetting the stored subtitle lets the same one be shown again after a clear;
            // otherwise OnSubtitle would take it for a repeat.
            m_subtitle.Clean();
            if (m_ConfClientSink) m_ConfClientSink->OnSubtitles(false, "", 0, 0, "", 0, 0);
            return;
        case MSG_SUBTITLE:
            return OnSubtitle(aMsg.GetMsg());
        case MSG_LAYOUT_REQUEST:
            // The reply goes to the asker alone, not to the all-user channel that SetLayout uses.
            SendConfMsg(MSG_LAYOUT, 0, LayoutText(), aSource, m_pConference);
            return;
        default:
            return;
    }
}

void CConfClient::OnLayout(CRtString const& aText) {
    // Three fields of ten characters are needed before they can be cut out. Characters after the
    // thirtieth are ignored.
    if (aText.size() < LAYOUT_TEXT_LENGTH) return;
    int position = DecimalField(aText, 0);
    int showId = DecimalField(aText, 1);
    int bottom = DecimalField(aText, 2);
    int viewState = ViewStateOf(static_cast<unsigned>(showId));
    // An unlisted show id gives no view state event, but it is stored and the position is reported
    // all the same.
    if (viewState >= 0 && m_ConfClientSink) m_ConfClientSink->OnUserViewState(viewState);
    m_showId = static_cast<unsigned>(showId);
    m_positionFlag = static_cast<unsigned>(position);
    if (m_ConfClientSink) m_ConfClientSink->OnUserLayout(position);
    RT_INFO_TRACE("CConfManage::OnReceiveData ORVO_CONF_MSG  Msg=" << aText << "PositionFlag=" << position
                                                                   << " OPShowID=" << showId
                                                                   << " BottomShow=" << bottom);
}

void CConfClient::OnSubtitle(CRtString const& aText) {
    // Decode takes a writable pointer, so it works on a copy of the constant text.
    CRtString bytes = aText;
    CBulletMsg subtitle;
    if (!subtitle.Decode(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<unsigned>(bytes.size())))
        return;
    // A subtitle equal to the last one is not reported twice.
    if (subtitle == m_subtitle) return;
    // The subtitle is remembered even without a sink. The sink gets pointers into the local
    // object, good for the duration of the call.
    m_subtitle = subtitle;
    if (!m_ConfClientSink) return;
    m_ConfClientSink->OnSubtitles(false, subtitle.m_subtitle.data(), subtitle.m_subtitle.size(),
                                  subtitle.m_firstNumber, subtitle.m_secondText.data(),
                                  subtitle.m_secondText.size(), subtitle.m_thirdNumber);
}

void CConfClient::OnCalling(CRtString aText, COrvoSID aSource) {
    if (aText.size() < CALL_TEXT_LENGTH) return;
    int start = DecimalField(aText, 0);
    int limit = DecimalField(aText, 1);
    RT_INFO_TRACE("CConfManage::OnCalling bStart = " << start << " TimeLimit = " << limit
                                                     << " UserId = " << aSource.GetBuffer());
    // "0000000001" followed by "0000000030" reports true and 30; a nonzero first field counts as a
    // start.
    if (m_ConfClientSink) m_ConfClientSink->OnCallAtt(start != 0, limit, aSource.GetBuffer());
}

void CConfClient::OnCallingResponse(COrvoSID const& aSource) {
    RT_INFO_TRACE("CConfManage::OnCallingResponse From UserID = " << aSource.GetBuffer());
    if (m_ConfClientSink) m_ConfClientSink->OnCallingResponseAtt(static_cast<int>(aSource.GetBuffer()));
}
