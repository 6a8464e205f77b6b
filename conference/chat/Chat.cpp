/*
 * Runs text chat over one session that Attach takes, opens and enrols on. The events that follow
 * fill the shared state: the enrol confirm sets the local id, channel updates the channel for
 * everybody, roster updates the member table. SendData packs sender, message and a public flag
 * into one PDU and lets Destination pick the address from that state. OnReceiveData goes the other
 * way: decode, cut the trailer, hand the bytes to the sink. A public message sent before the
 * channel update goes to whatever id m_allUserChannel holds by default.
 */
#include "Chat.h"

#include <string.h>

#include "ChatDataPdu.h"
#include "ConfChannels.h"
#include "RtLog.h"

namespace {

const int RESULT_NO_SESSION = 10005;
const unsigned ENROLL_FLAG = 17;
const unsigned DATA_FLAG_CHAT = 2;
// "~%){;<" in UTF-16LE: what follows it in a received message is not the user's text.
const char kTrailer[] = {0x7E, 0, 0x25, 0, 0x29, 0, 0x7B, 0, 0x3B, 0, 0x3C, 0};
// Six 2-byte units, so 12 bytes; the array has no terminating zero that would have to match too.
const size_t TRAILER_LENGTH = sizeof kTrailer;

// The message up to its first trailer marker.
void CutTrailer(CRtString& aMessage) {
    if (aMessage.size() < TRAILER_LENGTH) return;
    // The last offset tried is size minus 12: a 20-byte message is compared at offsets 0 to 8, so
    // memcmp stays inside it.
    for (size_t i = 0; i + TRAILER_LENGTH <= aMessage.size(); ++i) {
        if (memcmp(aMessage.data() + i, kTrailer, TRAILER_LENGTH) == 0) {
            // The marker goes along with what follows it; a marker at offset 0 leaves an empty
            // message.
            aMessage.resize(i);
            return;
        }
    }
}

}  // namespace

CChat::CChat() : m_pSession(nullptr), m_pSink(nullptr), m_pConfData(nullptr) {}

CChat::~CChat() {
    // Gives back the reference Attach took; Detach does not release it.
    if (m_pSession) m_pSession->ReleaseReference();
}

int CChat::Attach(ISessionClient* aSession) {
    // Attaching the held session again skips the swap, so it keeps a single reference, but it is
    // still opened and enrolled once more.
    if (aSession != m_pSession) {
        if (aSession) aSession->AddReference();
        if (m_pSession) m_pSession->ReleaseReference();
        m_pSession = aSession;
    }
    // Reached with null after Attach(nullptr), which has by then released the session held before.
    if (!m_pSession) return RESULT_NO_SESSION;
    m_pSession->OpenWith(this);
    int result = m_pSession->Enroll(0, nullptr, CSessRosterInfo(m_self.GetNodeId(), 0, ""), ENROLL_FLAG);
    RT_INFO_TRACE("Chat.CChatMgrData::Enroll====" << result);
    // Enroll's own result is just traced, so the caller gets 0 whatever it was; the outcome comes
    // through OnEnrollConfirm.
    return 0;
}

int CChat::SetUserInfo(COrvoRosterInfo const& aInfo) {
    m_userInfo = aInfo;
    return 0;
}

// Answers 0 without a session.
int CChat::DataEncryption() const {
    int encryption = 0;
    if (m_pSession) m_pSession->GetOption(SESSION_OPTION_DATA_ENCRYPT, &encryption);
    return encryption;
}

void CChat::OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                            COrvoSID const& aTopID) {
    // A failed enrol leaves the stored ids as they were, and the sink gets no OnChannelReady.
    if (aResult != 0) {
        Detach(0);
        return;
    }
    m_self.SetNodeId(aUserID);
    m_serverId = aSvrID;
    m_topServerId = aTopID;
    int security = 0;
    if (m_pSession) {
        m_pSession->GetOption(SESSION_OPTION_CONF_SECURITY, &security);
        // A nonzero conference security value becomes the session's data encryption value. This
        // precedes OnChannelReady, so a sink that sends from that callback does so with the option
        // already set.
        if (security != 0) m_pSession->SetOption(SESSION_OPTION_DATA_ENCRYPT, &security);
    }
    if (m_pSink) m_pSink->OnChannelReady();
}

void CChat::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    RT_INFO_TRACE("CSessInstance::OnChannelUpdate Enter");
    // A channel missing from this update keeps the id an earlier one gave it.
    ReadDefaultChannels(aCount, aChannels, m_allChannel, m_allUserChannel);
    RT_INFO_TRACE("Chat.ChannelUpdate.ChanelID=" << m_allUserChannel.GetBuffer());
}

void CChat::OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) {
    for (unsigned i = 0; aRosters && i < aCount; ++i) {
        COrvoSID const& sessionId = aRosters[i].GetRecord().GetNodeId();
        unsigned nodeId = sessionId.GetNodeId().GetBuffer();
        switch (aRosters[i].GetUpdateType()) {
            case UPDATE_TYPE_ADD:
                // emplace keeps an existing entry: a second add for the same node does not replace
                // its session id unless a delete came between.
                m_members.emplace(nodeId, tagChatUserInfo{nodeId, sessionId});
                break;
            case UPDATE_TYPE_DELETE:
                m_members.erase(nodeId);
                break;
            default:
                break;
        }
    }
}

// Everybody is reached through the channel id as it stands. One user is reached by the member's
// session id, or by the bare node id if the roster has not named that node, with the local node's
// virtual IP put on either.
COrvoSID CChat::Destination(unsigned aNodeId, bool aToAll) const {
    if (aToAll) return m_allUserChannel;
    auto member = m_members.find(aNodeId);
    COrvoSID destination(member != m_members.end() ? member->second.sessionId.GetBuffer() : aNodeId);
    destination.SetVirtualIP(m_self.GetNodeId().GetVirtualIP());
    return destination;
}

int CChat::SendData(unsigned int aNodeId, char const* aSender, int aSenderLength, char const* aMessage,
                    int aMessageLength, bool aToAll) {
    // The signs are tested before the casts to size_t below, where -1 would turn into a huge
    // length. A length of 0 passes.
    if (!aSender || !aMessage || aSenderLength < 0 || aMessageLength < 0) return RT_ERROR_INVALID_ARG;
    if (!m_pSession) {
        RT_WARNING_TRACE("CChat::SendData, session is NULL");
        return -1;
    }
    CChatDataPdu pdu;
    pdu.m_bPublic = aToAll;
    pdu.m_strText.assign(aSender, static_cast<size_t>(aSenderLength));
    pdu.m_strExtra.assign(aMessage, static_cast<size_t>(aMessageLength));
    RT_WARNING_TRACE("CChatMgrData::SendData, Chat.Sec =" << DataEncryption());
    CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
    int result = pdu.Encode(block);
    if (result != RT_OK) {
        if (aToAll) {
            RT_ERROR_TRACE("CChatMgrData::SendData, Encode ret=" << result);
        } else {
            RT_ERROR_TRACE("CChatSession::SendChat, Encode ret=" << result);
        }
        return result;
    }
    // The session takes one pointer and one length, so the encoded block is first joined into
    // contiguous bytes.
    CRtString bytes = block.FlattenChained();
    result = m_pSession->SendData(Destination(aNodeId, aToAll), DATA_PRIORITY_NORMAL, DATA_FLAG_CHAT,
                                  static_cast<unsigned>(bytes.size()),
                                  reinterpret_cast<unsigned char*>(&bytes[0]));
    RT_INFO_TRACE("CChatMgrData::SendData, Send ReturnCode=" << result);
    return result;
}

void CChat::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& /*aDstID*/, DATA_Priority /*aPriority*/,
                          unsigned /*aDataFlag*/, unsigned aLength, unsigned char* aData,
                          unsigned /*aLost*/) {
    RT_WARNING_TRACE("CChatMgrData::OnReceiveData, Chat.Sec =" << DataEncryption());
    CChatDataPdu pdu;
    // Stays in force for null or empty data, which then ends like a failed decode: traced and
    // dropped.
    int result = RT_ERROR_FAILURE;
    if (aData && aLength) {
        CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData),
                              CRtMessageBlock::WRAPS_CALLER_DATA, aLength);
        result = pdu.Decode(block);
    }
    if (result != RT_OK) {
        RT_ERROR_TRACE("CChatMgrData::OnReceiveData, decode ret=" << result);
        return;
    }
    // A nonzero code does not replace the text: the same PDU goes on to OnReceiveData below.
    if (pdu.m_cCode != 0 && m_pSink) m_pSink->OnReceivePermission(pdu.m_cCode);
    CutTrailer(pdu.m_strExtra);
    // Tested again because the permission callback may have changed the sink through SetSink.
    if (!m_pSink) return;
    RT_INFO_TRACE("Chat.CChatMgrData::OnReceiveData,strMsg=" << pdu.m_strExtra);
    RT_INFO_TRACE("pdu.m_cSender:" << pdu.m_strText << " " << static_cast<unsigned>(pdu.m_strText.size())
                                   << " pdu.m_cMessage:" << pdu.m_strExtra << " "
                                   << static_cast<unsigned>(pdu.m_strExtra.size()));
    // The pointers lead into the local pdu and die with it on return. Lengths go along because
    // UTF-16 text contains zero bytes.
    m_pSink->OnReceiveData(aSrcID.GetNodeId().GetBuffer(), pdu.m_strText.data(),
                           static_cast<int>(pdu.m_strText.size()), pdu.m_strExtra.data(),
                           static_cast<int>(pdu.m_strExtra.size()), pdu.m_bPublic);
}
