/*
 * Runs the links a share-data client holds: those to other clients, opened or accepted, and the
 * one to its server, which reuses the peer link's connect and send code. An opened link connects
 * asynchronously, sends its authentication or join request through a new regulator, and sends
 * block requests once a good answer has marked it authorized. A peer link handles authentication
 * and node ID messages itself and gives the rest to the group; the server link asks the group
 * first and handles what the group does not implement. Links and group refer to each other, so
 * Destory takes the link out of the group, and callbacks that may end a link hold a temporary
 * reference to it.
 */
#include "sdcliuser.h"

#include <arpa/inet.h>

#include <new>

#include "RtDebug.h"
#include "RtLog.h"
#include "RtTimeValue.h"
#include "SDDataPdu.h"
#include "SDFilePdu.h"
#include "SDNodePdu.h"
#include "SDOwnerPdu.h"
#include "sdcligroup.h"
#include "sdservice.h"

unsigned short CSDCliUser::s_liveCount = 0;

namespace {

// Where a message names its source: after the u16 type and the destination.
enum { SOURCE_WORD_OFFSET = 2 + COrvoSID::WIRE_LENGTH };

// Decodes a received message into a local object of its class and hands it on; a message that does
// not decode is dropped.
template <class PduT, class HandlerT>
void DecodeAnd(CRtMessageBlock& aData, HandlerT aHandler) {
    // The handler gets a reference to this local object, so it must copy whatever has to outlive
    // the call. A handler's own result does not come back to the caller.
    PduT pdu;
    int const rv = pdu.Decode(aData);
    RT_ASSERTE_RETURN_TEXT(RT_SUCCEEDED(rv), "RT_SUCCEEDED(pdu.Decode(aData))", );
    aHandler(pdu);
}

// The source node ID of a received message; false when the message is too short to name one.
bool PeekSource(CRtMessageBlock& aData, unsigned& aSource) {
    // The message is only peeked, because the same data is decoded as a whole afterwards.
    unsigned word = 0;
    if (RT_FAILED(aData.Peek(&word, sizeof(word), SOURCE_WORD_OFFSET, nullptr))) return false;
    // Little-endian on the wire.
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&word);
    // Building the value by shifts makes it independent of the host's byte order: the bytes 01 02
    // 00 00 give 0x0201, which is 513. The top byte is made unsigned first, since 0x80 or more
    // shifted by 24 does not fit a signed int.
    aSource = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned>(bytes[3]) << 24);
    return true;
}

// A node ID another node may take on in this group: not empty, not ours, not the server's.
bool IsForeignNode(COrvoSID const& aID, CSDCliGroup* aGroup) {
    // Without a group only the zero and validity checks apply. With a group that has no server
    // link yet, the comparison with the server's ID is skipped.
    if (aID == 0 || !aID.IsValid()) return false;
    if (!aGroup) return true;
    if (aID == aGroup->GetLocalNodeID()) return false;
    return !aGroup->GetServerLink() || aID != aGroup->GetServerLink()->GetNodeID();
}

}  // namespace

// ---- CSDCliUser

CSDCliUser::CSDCliUser(COrvoSID const& aNodeID, CSDCliGroup* aGroup)
    : CSDUser(aNodeID, aGroup),
      m_bConnecting(false),
      m_cligroup(aGroup),
      m_lastActive(GetTickCountEx()),
      m_bAccepted(false) {
    ++s_liveCount;
    RT_INFO_TRACE_THIS("CSDCliUser::CSDCliUser, sid=" << aNodeID);
}

// The accepting side knows neither the node ID nor the group yet, so both start empty and are
// filled in by HandleNodeAuthRqst. The connection is already open, so the regulator is set up here
// and the link waits for the other side's request.
CSDCliUser::CSDCliUser(IConnection* aConnection)
    : CSDUser(COrvoSID(), nullptr), m_bConnecting(false), m_lastActive(GetTickCountEx()), m_bAccepted(true) {
    ++s_liveCount;
    RT_INFO_TRACE_THIS("CSDCliUser::CSDCliUser, aConn=" << static_cast<void*>(aConnection));
    InitRegulator(aConnection);
}

CSDCliUser::~CSDCliUser() {
    RT_INFO_TRACE_THIS("CSDCliUser::~CSDCliUser, ");
    --s_liveCount;
}

// Drops only this class's group pointer; the base class's group is not touched here. A later
// Destory then reports no leave to the client group.
void CSDCliUser::ReleaseCliGroup() {
    m_cligroup = nullptr;
}

// SendData calls this before it encodes, so even a send that fails counts as activity. Receipt on
// a peer link also refreshes the time.
void CSDCliUser::Touch() {
    m_lastActive = GetTickCountEx();
}

// The comparison is strict: a link idle for exactly IDLE_TIMEOUT_MSEC has not timed out yet.
bool CSDCliUser::IsTimeout() const {
    return GetTickCountEx() - m_lastActive > IDLE_TIMEOUT_MSEC;
}

// The result covers only the start of the attempt; the outcome comes through OnConnectionReady.
// The connecting flag is raised before ConnectData, so that a callback arriving during the call
// would still have the last word on it. When the start itself fails, the flag goes down again and
// Destory will not cancel an attempt that does not exist.
int CSDCliUser::Connect(TransportAddress const& aAddr) {
    RT_INFO_TRACE_THIS("CSDCliUser::Connect, addr=" << aAddr.ip << ":" << aAddr.port);
    SetAddress(aAddr);
    TransportAddress address = aAddr;
    m_bConnecting = true;
    int const rv = IConnProvider::Instance()->ConnectData(this, 1, &address, IsSupportP2P() ? 3 : 2);
    if (RT_FAILED(rv)) m_bConnecting = false;
    return rv;
}

// The flag is cleared first because the attempt is over either way, and Destory must not cancel
// it. On success the regulator has to be in place before Authent, which sends through it. Authent
// is overridden, so a server link sends its join request from here instead of a peer
// authentication.
void CSDCliUser::OnConnectionReady(int aReason, IConnection* aConnection, CRtInetAddr const*) {
    m_bConnecting = false;
    if (aReason == RT_OK && aConnection) {
        InitRegulator(aConnection);
        Authent();
        return;
    }
    RT_WARNING_TRACE_THIS("CSDCliUser::OnConnectionReady, aReason=" << aReason);
    // Both calls below can make the group let go of this link, so it holds itself until the end.
    // OnUserBehindWall has to come before Destory, which clears m_cligroup.
    CRtAutoPtr<CSDCliUser> self(this);
    if (IsSupportP2P() && m_cligroup) m_cligroup->OnUserBehindWall(this);
    Destory();
}

// Binds a new connection and replaces the regulator of the previous one, so nothing of the old
// connection is carried into a reconnection. A null connection is refused before the old regulator
// is touched. If the new regulator cannot be allocated, the link is left with none and SendData
// returns RT_ERROR_INVALID_STATE.
int CSDCliUser::InitRegulator(IConnection* aConnection) {
    RT_ASSERTE_RETURN(aConnection, RT_ERROR_INVALID_ARG);
    aConnection->Initialize(this);
    DropRegulator();
    CRtAutoPtr<CSDCliUserRegulator> regulator(new (std::nothrow) CSDCliUserRegulator(*this));
    RT_ASSERTE_RETURN(regulator.Get(), RT_ERROR_OUT_OF_MEMORY);
    SetRegulator(regulator.Get());
    return regulator->Initialize(aConnection);
}

// The link and its regulator refer to each other, so ClearUser has to break that cycle before the
// pointer is dropped; otherwise neither would be freed. With no regulator set this does nothing,
// so a first connect needs no special case.
void CSDCliUser::DropRegulator() {
    CSDUserRegulator* regulator = GetRegulator();
    if (!regulator) return;
    // It holds the link until told to let go.
    regulator->ClearUser();
    SetRegulator(nullptr);
}

// Needs a client group and a regulator. The request is addressed to the node ID the link was
// created with, and HandleNodeAuthRspn later compares the answer's source with that same ID. It
// goes straight to SendData, since the link is not authorized until the answer arrives.
int CSDCliUser::Authent() {
    CSDCliGroup* group = m_cligroup.Get();
    RT_ASSERTE_RETURN(group, RT_ERROR_INVALID_STATE);
    CRtAutoPtr<CSDNodeAuthRqst> request(new (std::nothrow) CSDNodeAuthRqst(
        group->GetLocalNodeID(), GetNodeID(), group->GetGroupInfo(), CSDService::Instance()->GetLocalAddress(),
        static_cast<unsigned>(CSDService::GetCapability())));
    RT_ASSERTE_RETURN(request.Get(), RT_ERROR_OUT_OF_MEMORY);
    return SendData(request.Get());
}

// Encodes the message into a block of its own and passes that to the regulator; aData is only
// read, and the caller keeps owning it. Authorization is not checked here, because the
// authentication messages themselves take this way, so callers with other traffic must check it
// first.
int CSDCliUser::SendData(CSDPduBase* aData) {
    CSDUserRegulator* regulator = GetRegulator();
    RT_ASSERTE_RETURN(regulator, RT_ERROR_INVALID_STATE);
    RT_ASSERTE_RETURN(aData, RT_ERROR_INVALID_ARG);
    Touch();
    CRtMessageBlock pduData(static_cast<unsigned>(aData->GetLength()));
    int rv = aData->Encode(pduData);
    if (RT_FAILED(rv)) {
        // Encode may already have linked further segments before it failed, so the chain is freed
        // here too.
        pduData.DestroyChained();
        RT_ASSERTE_RETURN_TEXT(false, "RT_SUCCEEDED(aData->Encode(pduData))", RT_ERROR_INVALID_ARG);
    }
    // Bytes are counted before the regulator gets the data, so a send it then refuses is still in
    // the totals. A 100-byte command on a server link adds 100 to svrSendBytes and 1 to
    // cmdPackets; on a peer link only p2pSendBytes grows, by 100. The chained length is used
    // because Encode may have added segments behind the first block.
    if (CSDGroup* group = GetGroup()) {
        CFlowsStatistics& flows = group->GetFlows();
        unsigned const length = pduData.GetChainedLength();
        if (IsSupportP2P()) {
            flows.p2pSendBytes += length;
        } else {
            flows.svrSendBytes += length;
            if (aData->IsDataPdu())
                ++flows.dataPackets;
            else
                ++flows.cmdPackets;
        }
    }
    rv = regulator->SendData(pduData);
    // What the regulator keeps it copied; segments Encode linked behind belong to the chain.
    pduData.DestroyChained();
    return rv;
}

void CSDCliUser::OnSend(IConnection*) {
    CSDUserRegulator* regulator = GetRegulator();
    RT_ASSERTE_RETURN_VOID(regulator);
    // The regulator's work may end the link, so it is held until the call returns.
    CRtAutoPtr<CSDCliUser> self(this);
    regulator->OnSend();
}

// A peer link ends with its connection: Destory hands its open retrieves back to the group as
// failed. The server link overrides this and stays for a reconnection.
void CSDCliUser::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CSDCliUser::OnDisconnect, aReason=" << aReason);
    CRtAutoPtr<CSDCliUser> self(this);
    Destory();
}

// Receipt

void CSDCliUser::OnReceiveData(CRtMessageBlock& aData, IConnection*) {
    CRtAutoPtr<CSDCliUser> self(this);
    unsigned short type = 0;
    int const rv = CSDPduBase::PeekType(aData, type);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, receive wrong pdu, ret=" << rv);
        return;
    }
    // Comes after the type check, so a message too short to carry a type does not keep an idle
    // link alive.
    Touch();
    // Authorization decides the path: before it a single message type is accepted, after it the
    // message must name the peer as its source.
    if (IsAuthorized())
        ReceiveAuthorized(type, aData);
    else
        ReceiveFirst(type, aData);
}

// The side that accepted the connection waits for the authentication request, the side that opened
// it waits for the answer. Anything else as a first message ends the link, while a message of the
// right type that does not decode is dropped and the link stays.
void CSDCliUser::ReceiveFirst(unsigned short aType, CRtMessageBlock& aData) {
    unsigned short const expected = m_bAccepted ? CSDPduBase::SD_NODE_AUTH_RQST : CSDPduBase::SD_NODE_AUTH_RSPN;
    if (aType != expected) {
        // Nothing is taken from a peer that has not said who it is.
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, receive wrong pdu, type=" << aType);
        Destory();
        return;
    }
    if (m_bAccepted)
        HandleAuthRqst(aData);
    else
        HandleAuthRspn(aData);
}

bool CSDCliUser::IsFromPeer(unsigned short aType, CRtMessageBlock& aData) {
    // Such an update carries the new ID as its source while the link still has the old one. When
    // peer 7 becomes 9, the message says source 9 and the general comparison below would drop it.
    if (aType == CSDPduBase::SD_NODE_INFO_UPDATE) return true;  // its handler checks whom it is about
    unsigned source = 0;
    return PeekSource(aData, source) && GetNodeID() == source;
}

void CSDCliUser::ReceiveAuthorized(unsigned short aType, CRtMessageBlock& aData) {
    if (!IsFromPeer(aType, aData)) {
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, not from the peer, dropped. type=" << aType
                                                                                          << ",peer=" << GetNodeID());
        return;
    }
    // A repeated authentication request also arrives here. HandleNodeAuthRqst refuses it because
    // the link already has a group, and HandleAuthRqst then ends the link.
    switch (aType) {
        case CSDPduBase::SD_NODE_AUTH_RQST:
            HandleAuthRqst(aData);
            return;
        case CSDPduBase::SD_NODE_AUTH_RSPN:
            HandleAuthRspn(aData);
            return;
        case CSDPduBase::SD_NODE_INFO_UPDATE:
            HandleInfoUpdate(aData);
            return;
        default:
            break;
    }
    // RT_ERROR_NOT_IMPLEMENTED means that the group does not know the type; other failures come
    // from a message it did recognise. Both are logged and the link goes on.
    CSDGroup* group = GetGroup();
    int const rv = group ? group->ProcessShareData(aType, aData) : RT_ERROR_NOT_IMPLEMENTED;
    if (rv == RT_ERROR_NOT_IMPLEMENTED)
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, receive wrong pdu, type=" << aType);
    else if (RT_FAILED(rv))
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, ProcessShareData failed, ret=" << rv);
}

// A request that is refused ends the link. Destory can run inside the handler because
// OnReceiveData holds a reference to the link for the whole receipt.
void CSDCliUser::HandleAuthRqst(CRtMessageBlock& aData) {
    DecodeAnd<CSDNodeAuthRqst>(aData, [this](CSDNodeAuthRqst& pdu) {
        int const rv = HandleNodeAuthRqst(pdu);
        if (RT_SUCCEEDED(rv)) return;
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, HandleNodeAuthRqst failed. ret=" << rv);
        Destory();
    });
}

void CSDCliUser::HandleAuthRspn(CRtMessageBlock& aData) {
    DecodeAnd<CSDNodeAuthRspn>(aData, [this](CSDNodeAuthRspn& pdu) {
        int const rv = HandleNodeAuthRspn(pdu);
        if (RT_SUCCEEDED(rv)) return;
        RT_WARNING_TRACE_THIS("CSDCliUser::OnReceiveData, HandleNodeAuthRspn failed. ret=" << rv);
        Destory();
    });
}

void CSDCliUser::HandleInfoUpdate(CRtMessageBlock& aData) {
    DecodeAnd<CSDNodeInfoUpdate>(aData, [this](CSDNodeInfoUpdate& pdu) { HandleNodeInfoUpdate(pdu); });
}

// Authentication

bool CSDCliUser::IsAcceptableSource(COrvoSID const& aSource) const {
    // m_cligroup must be set before this is called: IsForeignNode copes without a group, the p2p
    // check does not.
    return IsForeignNode(aSource, m_cligroup.Get()) && m_cligroup->GetGroupInfo().p2p != 0;
}

int CSDCliUser::HandleNodeAuthRqst(CSDNodeAuthRqst& aRequest) {
    RT_INFO_TRACE_THIS("CSDCliUser::HandleNodeAuthRqst, m_retrieves=" << static_cast<unsigned>(m_retrieves.size()));
    RT_ASSERTE_RETURN_TEXT(!GetGroup(), "!m_sdGroup", RT_ERROR_INVALID_STATE);
    // Looks the group up by the ID in the request and puts it into m_cligroup; the assertion below
    // treats an unfilled pointer as an unknown group.
    CSDService::Instance()->FindGroup(aRequest.GetBody().group.groupID, m_cligroup, 0);
    RT_ASSERTE_RETURN_TEXT(m_cligroup, "m_sdGroup", RT_ERROR_NOT_FOUND);
    // The group ID is all the protocol proves; at least no one poses as this client, its server, or
    // joins a group that takes no peers.
    if (!IsAcceptableSource(aRequest.GetSource())) {
        RT_WARNING_TRACE_THIS("CSDCliUser::HandleNodeAuthRqst, refused, sourceID=" << aRequest.GetSource()
                                                                                   << ",p2p="
                                                                                   << m_cligroup->GetGroupInfo().p2p);
        // The link never became a member, so the pointer is cleared before the caller tears the
        // link down. Destory then takes the branch that removes it from the service's temporary
        // list, not the one that reports a leave to the group.
        m_cligroup = nullptr;
        return RT_ERROR_INVALID_ARG;
    }
    // From here on the link belongs to the group and leaves the service's temporary list. The
    // order below matters: the node ID is needed to address the answer, and P2P support must be
    // set first for the answer's bytes to count as peer traffic. The answer goes out before
    // OnUserJoin and the held retrieves, so it precedes whatever those send.
    CSDCliGroup* group = m_cligroup.Get();
    SetGroup(group);
    CSDService::Instance()->RemoveTmpUser(this);
    SetNodeID(aRequest.GetSource());
    SetSupportP2P(1);
    SetAuthorized(1);
    SetAddress(aRequest.GetBody().address);
    CRtAutoPtr<CSDNodeAuthRspn> answer(new (std::nothrow) CSDNodeAuthRspn(
        group->GetLocalNodeID(), GetNodeID(), group->GetGroupID(), RT_OK, TransportAddress()));
    if (answer) SendData(answer.Get());
    group->OnUserJoin(this);
    SendHoldingRetrieves();
    return RT_OK;
}

// Completes a link this client opened, so the group is expected to have been set by the
// constructor. Any failure returned here makes HandleAuthRspn end the link.
int CSDCliUser::HandleNodeAuthRspn(CSDNodeAuthRspn& aAnswer) {
    RT_INFO_TRACE_THIS("CSDCliUser::HandleNodeAuthRspn, m_retrieves=" << static_cast<unsigned>(m_retrieves.size()));
    RT_ASSERTE_RETURN_TEXT(GetGroup(), "m_sdGroup", RT_ERROR_INVALID_STATE);
    if (aAnswer.GetSource() != GetNodeID()) {
        // Only the node the server named for this address may answer here.
        RT_WARNING_TRACE_THIS("CSDUser::HandleNodeAuthRspn, not the named node, m_nodeID=" << GetNodeID()
                                                                                         << ",source="
                                                                                         << aAnswer.GetSource());
        SetAuthorized(0);
        return RT_ERROR_INVALID_STATE;
    }
    if (RT_FAILED(aAnswer.GetResult())) {
        RT_WARNING_TRACE_THIS("CSDUser::HandleNodeAuthRspn, m_nodeID=" << aAnswer.GetSource()
                                                                       << ",result=" << aAnswer.GetResult());
        // An answer can also arrive on a link that is already authorized, so a failed result has
        // to withdraw the mark.
        SetAuthorized(0);
        return aAnswer.GetResult();
    }
    CRtString const& extIP = aAnswer.GetAddress().ip;
    TransportAddress const& inner = CSDService::Instance()->GetLocalAddress();
    RT_INFO_TRACE_THIS("CSDUser::HandleNodeAuthRspn, m_nodeID=" << aAnswer.GetSource() << ",extIP=" << extIP
                                                                << ",innIP=" << inner.ip << ":" << inner.port);
    SetNodeID(aAnswer.GetSource());
    in_addr value = in_addr();
    SetExternalIP(!extIP.empty() && inet_pton(AF_INET, extIP.c_str(), &value) == 1 ? value.s_addr : 0);
    SetSupportP2P(1);
    SetAuthorized(1);
    // Retrieves handed over while the link was still connecting were only stored; their requests
    // go out now.
    SendHoldingRetrieves();
    return RT_OK;
}

// Node ID changes

int CSDCliUser::HandleNodeInfoUpdate(CSDNodeInfoUpdate& aUpdate) {
    RT_INFO_TRACE_THIS("CSDCliUser::HandleNodeInfoUpdate, sourceID=" << aUpdate.GetSource() << ",updateID="
                                                                    << aUpdate.GetUpdateID() << ",update type="
                                                                    << static_cast<unsigned>(aUpdate.GetKind())
                                                                    << ", myold=" << GetNodeID());
    RT_ASSERTE_RETURN_TEXT(m_cligroup, "m_cligroup", RT_ERROR_INVALID_STATE);
    // For other kinds of update nothing is applied here: one from a foreign source is logged, and
    // both cases return RT_OK.
    if (aUpdate.GetKind() != CSDNodeInfoUpdate::UPDATE_NODE_ID) {
        if (aUpdate.GetSource() != GetNodeID())
            RT_WARNING_TRACE_THIS("CSDCliUser::HandleNodeInfoUpdate, not from the peer, dropped.");
        return RT_OK;
    }
    // The update's source is the ID the peer has now, and its update ID is the one it had before.
    // On a link to node 7, source 9 with update ID 7 re-keys the link to 9; source 9 with update
    // ID 8 is refused, as it speaks of another node.
    COrvoSID const newID = aUpdate.GetSource();
    // A peer re-keys only itself, and only onto an ID no other node of the group has a claim to.
    if (aUpdate.GetUpdateID() != GetNodeID() || newID == GetNodeID() || !IsForeignNode(newID, m_cligroup.Get())) {
        RT_WARNING_TRACE_THIS("CSDCliUser::HandleNodeInfoUpdate, refused, updateID=" << aUpdate.GetUpdateID()
                                                                                    << ",newID=" << newID);
        return RT_ERROR_INVALID_ARG;
    }
    // The old ID is copied before SetNodeID overwrites it. The link must carry the new ID before
    // the group is told, because the group moves the member entry to the link's current ID.
    COrvoSID const oldID = GetNodeID();
    SetNodeID(newID);
    CRtAutoPtr<CSDCliGroup> group(m_cligroup);
    group->OnUpdatep2pNodeID(oldID, newID);
    return RT_OK;
}

// Tells the peer that this client's own ID changed: the new ID is the source and the previous one
// is the update ID, which is the pair HandleNodeInfoUpdate checks at the other end. The group's
// previous ID must therefore be stored before its local ID is replaced, as HandleJoinGroupRspn
// does.
int CSDCliUser::UpdateLocalNodeID() {
    CSDCliGroup* group = m_cligroup.Get();
    RT_ASSERTE_RETURN_TEXT(group, "m_cligroup", RT_ERROR_INVALID_STATE);
    RT_INFO_TRACE_THIS("CSDCliUser::UpdateLocalNodeID, old=" << group->GetPrevLocalNodeID()
                                                            << ", new=" << group->GetLocalNodeID());
    CRtAutoPtr<CSDNodeInfoUpdate> update(new (std::nothrow) CSDNodeInfoUpdate(
        group->GetLocalNodeID(), GetNodeID(), group->GetPrevLocalNodeID(), CSDNodeInfoUpdate::UPDATE_NODE_ID));
    RT_ASSERTE_RETURN(update.Get(), RT_ERROR_OUT_OF_MEMORY);
    return SendData(update.Get());
}

// Retrieve items

int CSDCliUser::RetrieveaBlock(CRetrieveItem* aItem) {
    RT_ASSERTE_RETURN_TEXT(aItem && aItem->GetBlock(), "retrieve && retrieve->GetFMBlock()", RT_ERROR_INVALID_ARG);
    RT_INFO_TRACE_THIS("CSDCliUser::RetrieveaBlock, blockId=" << aItem->GetBlockID());
    RT_ASSERTE_RETURN(m_cligroup, RT_ERROR_INVALID_STATE);
    // The item is stored whether or not the link is authorized; if it is not, SendHoldingRetrieves
    // sends the request after authentication. It stays in the list until it is cancelled,
    // forgotten or failed by Destory. RT_OK means the link took the item, not that the request
    // reached the peer.
    m_retrieves.push_back(CRtAutoPtr<CRetrieveItem>(aItem));
    if (IsAuthorized()) BlockPullRqst(aItem->GetFileHandle(), aItem->GetBlockID(), aItem->GetPriority());
    return RT_OK;
}

int CSDCliUser::CancelRetrieve(CRetrieveItem* aItem) {
    RT_ASSERTE_RETURN_TEXT(aItem && aItem->GetBlock(), "retrieve && retrieve->GetFMBlock()", RT_ERROR_INVALID_ARG);
    RT_INFO_TRACE_THIS("CSDCliUser::CancelRetrieve, retrieve=" << aItem->GetDumpInfo());
    // The list may hold the last reference, and the item is still read for the abort after it has
    // been removed.
    CRtAutoPtr<CRetrieveItem> hold(aItem);
    ForgetRetrieve(aItem);
    if (IsAuthorized()) BlockPullAbort(aItem->GetFileHandle(), aItem->GetBlockID(), 0);
    return RT_OK;
}

// Compares item pointers, not file and block numbers, so another item for the same block stays.
// The peer is told nothing; CancelRetrieve does that.
void CSDCliUser::ForgetRetrieve(CRetrieveItem* aItem) {
    m_retrieves.remove_if([aItem](CRtAutoPtr<CRetrieveItem> const& held) { return held.Get() == aItem; });
}

void CSDCliUser::SendHoldingRetrieves() {
    // A copy: a send that fails may end the link.
    std::list<CRtAutoPtr<CRetrieveItem> > const held(m_retrieves);
    for (CRtAutoPtr<CRetrieveItem> const& item : held)
        if (item->GetBlock()) BlockPullRqst(item->GetFileHandle(), item->GetBlockID(), item->GetPriority());
}

void CSDCliUser::ClearBuffer(unsigned aFileHandle, unsigned aBlockID) {
    if (CSDUserRegulator* regulator = GetRegulator()) regulator->ClearData(aFileHandle, aBlockID);
}

// Teardown

void CSDCliUser::Destory() {
    RT_INFO_TRACE_THIS("CSDCliUser::Destory, m_retrieves=" << static_cast<unsigned>(m_retrieves.size()));
    CRtAutoPtr<CSDCliUser> self(this);
    // Only a connect still pending is cancelled. When the teardown follows a finished attempt,
    // OnConnectionReady has already cleared the flag.
    if (m_bConnecting) {
        m_bConnecting = false;
        IConnProvider::Instance()->CancelConnect(this, nullptr, 0);
    }
    if (CSDGroup* group = GetGroup()) {
        // Each item is taken off the list before its failure is reported, and the loop starts
        // again from the front, because the group's reaction may change the list. The reports come
        // before OnUserLeav, while the link is still a member. The local reference keeps the item
        // alive during its report.
        while (!m_retrieves.empty()) {
            CRtAutoPtr<CRetrieveItem> item(m_retrieves.front());
            m_retrieves.pop_front();
            if (item->GetBlock()) group->OnDataPullResult(item->GetBlock(), RT_ERROR_FAILURE, this);
        }
    }
    m_retrieves.clear();
    if (m_cligroup) {
        // The group is held locally because OnUserLeav may release references and m_cligroup is
        // cleared right after it. A second Destory then finds no group and does not report the
        // leave again.
        CRtAutoPtr<CSDCliGroup> group(m_cligroup);
        group->OnUserLeav(this);
        m_cligroup = nullptr;
    } else if (m_bAccepted) {
        // Never authenticated: it must not wait in the service's list, counted, for its idle time.
        CSDService::Instance()->ForgetTmpUser(this);
    }
    CSDUser::Destory();
}

// ---- CSDUpperUser

template <class UserT, class GroupT>
int CSDUpperUser<UserT, GroupT>::UpperBlockNotify(unsigned aFileHandle, unsigned aBlockID, int aOwn) {
    // Sends an ownership notice for a single block, with aOwn passed on unchanged. The base class
    // depends on UserT, so its members have to be reached through this->.
    GroupT* group = this->GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    CRtAutoPtr<CSDDataOwnnNotify> notice(
        new (std::nothrow) CSDDataOwnnNotify(group->GetLocalNodeID(), this->GetNodeID(), aFileHandle, aOwn));
    RT_ASSERTE_RETURN(notice.Get(), RT_ERROR_OUT_OF_MEMORY);
    notice->AddBlock(aBlockID);
    return this->SendData(notice.Get());
}

// The template's method body is in this source file, so other sources can link only against the
// instantiation made here. Another pair of user and group types would need its own line.
template class CSDUpperUser<CSDCliUser, CSDCliGroup>;

// ---- CSD2Server

CSD2Server::CSD2Server(CSDCliGroup* aGroup) : CSDUpperUser(aGroup), m_bConnectFailed(false) {
    RT_INFO_TRACE_THIS("CSD2Server::CSD2Server, group=" << (aGroup ? aGroup->GetGroupID() : CRtString()));
}

CSD2Server::~CSD2Server() {
    RT_INFO_TRACE_THIS("CSD2Server::~CSD2Server, ");
}

// Hands the whole list of candidate addresses to the provider, in a copy because the caller's list
// is const. The first one is recorded as the link's address, whichever of them answers. The
// failure mark is cleared so that an earlier attempt does not affect what Destory reports about
// this one.
int CSD2Server::Connect(unsigned short aCount, TransportAddress const* aAddresses) {
    RT_INFO_TRACE_THIS("CSD2Server::Connect, addrs=" << aCount);
    RT_ASSERTE_RETURN_TEXT(aCount && aAddresses, "numberAddr", RT_ERROR_INVALID_ARG);
    SetAddress(aAddresses[0]);
    std::vector<TransportAddress> addresses(aAddresses, aAddresses + aCount);
    m_bConnectFailed = false;
    m_bConnecting = true;
    int const rv =
        IConnProvider::Instance()->ConnectData(this, aCount, addresses.data(), IsSupportP2P() ? 3 : 2);
    if (RT_FAILED(rv)) m_bConnecting = false;
    return rv;
}

void CSD2Server::OnConnectionReady(int aReason, IConnection* aConnection, CRtInetAddr const* aAddress) {
    // Has to be set before the base handler runs: on failure that handler calls Destory, which
    // reads this mark to decide whether to end the join attempt.
    if (aReason != RT_OK || !aConnection) m_bConnectFailed = true;
    CSDCliUser::OnConnectionReady(aReason, aConnection, aAddress);
}

int CSD2Server::Authent() {
    CSDCliGroup* group = GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    // Unlike the peer request, this one is given no node IDs; the client's ID and the server's
    // arrive with the join answer.
    CRtAutoPtr<CSDNodeJoinGroupRqst> request(new (std::nothrow) CSDNodeJoinGroupRqst(
        group->GetGroupInfo(), CSDService::Instance()->GetLocalAddress(),
        static_cast<unsigned>(CSDService::GetCapability())));
    RT_ASSERTE_RETURN(request.Get(), RT_ERROR_OUT_OF_MEMORY);
    return SendData(request.Get());
}

void CSD2Server::OnReceiveData(CRtMessageBlock& aData, IConnection*) {
    CRtAutoPtr<CSD2Server> self(this);
    unsigned short type = 0;
    int rv = CSDPduBase::PeekType(aData, type);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CSD2Server::OnReceiveData, receive wrong pdu, ret=" << rv);
        return;
    }
    // Held for the whole call, as handling a message may make the link drop its group.
    CRtAutoPtr<CSDCliGroup> group(GetCliGroup());
    if (group && IsPeersAnswer(type, aData, group.Get())) {
        RT_WARNING_TRACE_THIS("CSD2Server::OnReceiveData, a peer's answer on the server link, dropped. type=" << type);
        return;
    }
    // The group gets the message first, and only its RT_ERROR_NOT_IMPLEMENTED passes it on to
    // Dispatch.
    rv = group ? group->ProcessShareData(type, aData) : RT_ERROR_NOT_IMPLEMENTED;
    if (rv == RT_ERROR_NOT_IMPLEMENTED) Dispatch(type, aData);
}

// A member with a direct link answers pull requests on that link, so an answer naming it as source
// is not taken from the server. If node 12 is a P2P member, a pull answer with source 12 arriving
// here is dropped; one from the server itself or from an unknown node goes on. A message too short
// to name a source is left for the decoder to reject.
bool CSD2Server::IsPeersAnswer(unsigned short aType, CRtMessageBlock& aData, CSDCliGroup* aGroup) {
    if (aType != CSDPduBase::SD_DATA_PULL_RSPN && aType != CSDPduBase::SD_DATA_PULL_RSPN_FAIL) return false;
    unsigned source = 0;
    if (!PeekSource(aData, source)) return false;
    CSDUser* named = aGroup->FindSDUser(COrvoSID(source));
    return named && named != this && named->IsSupportP2P();
}

void CSD2Server::Dispatch(unsigned short aType, CRtMessageBlock& aData) {
    // The handlers' results are not used, so a handler that fails does not end the server link,
    // unlike a failed authentication on a peer link.
    switch (aType) {
        case CSDPduBase::SD_DATA_PUSH_CONFIRM:
            DecodeAnd<CSDDataPushConfirm>(aData, [this](CSDDataPushConfirm& pdu) { HandleDataPushConfirm(pdu); });
            return;
        case CSDPduBase::SD_DATA_INFO_NOTIFY:
            DecodeAnd<CSDDataInfoNotify>(aData, [this](CSDDataInfoNotify& pdu) { HandleDataInfoNotify(pdu); });
            return;
        case CSDPduBase::SD_NODE_JOIN_GROUP_RSPN:
            DecodeAnd<CSDNodeJoinGroupRspn>(aData, [this](CSDNodeJoinGroupRspn& pdu) { HandleJoinGroupRspn(pdu); });
            return;
        case CSDPduBase::SD_FILE_INFO_RSPN:
            DecodeAnd<CSDFileInfoRspn>(aData, [this](CSDFileInfoRspn& pdu) { HandleFileInfoRspn(pdu); });
            return;
        default:
            RT_WARNING_TRACE_THIS("CSD2Server::OnReceiveData, receive wrong pdu, type=" << aType);
    }
}

void CSD2Server::OnDisconnect(int aReason, IConnection*) {
    RT_INFO_TRACE_THIS("CSD2Server::OnDisconnect, aReason=" << aReason);
    CRtAutoPtr<CSD2Server> self(this);
    CRtAutoPtr<CSDCliGroup> group(GetCliGroup());
    if (!group) {
        Destory();
        return;
    }
    // The link stays for the next connect; the dead connection goes now.
    DropRegulator();
    // Until the next connection is set up, SendData finds no regulator and returns
    // RT_ERROR_INVALID_STATE. The authorized mark is not cleared here, which is why Destory also
    // looks at m_bConnectFailed.
    group->OnServerDisconect();
}

// The group and the authorized mark are read before the base teardown, which clears m_cligroup. A
// failed first connect reports the failure because the link is not authorized, a failed
// reconnection because m_bConnectFailed is set, and leaving a joined group reports nothing. The
// comparison with GetServerLink keeps a link that has been replaced from ending its successor's
// attempt.
void CSD2Server::Destory() {
    CRtAutoPtr<CSD2Server> self(this);
    CRtAutoPtr<CSDCliGroup> group(GetCliGroup());
    bool const authorized = IsAuthorized() != 0;
    CSDCliUser::Destory();
    // A connect that failed ends its attempt even on a link joined before (a reconnection);
    // a teardown the group started is no end of an attempt.
    if (group && (!authorized || m_bConnectFailed) && group->IsJoining() && group->GetServerLink() == this)
        group->OnServerAuthentic(RT_ERROR_FAILURE);
}

int CSD2Server::HandleJoinGroupRspn(CSDNodeJoinGroupRspn& aRspn) {
    RT_INFO_TRACE_THIS("CSD2Server::HandleJoinGroupRspn, ret=" << aRspn.GetResult() << ",nodeID="
                                                              << aRspn.GetServerID() << ",group local="
                                                              << aRspn.GetLocalID()
                                                              << ",extIP=" << aRspn.GetAddress().ip);
    CRtAutoPtr<CSDCliGroup> group(GetCliGroup());
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    if (RT_SUCCEEDED(aRspn.GetResult())) {
        // On a rejoin the link is still a member under the server's earlier ID. It leaves before
        // SetNodeID overwrites that ID, then joins again below under the one just received.
        if (GetNodeID() != 0 && GetNodeID().IsValid()) group->OnUserLeav(this);
        SetNodeID(aRspn.GetServerID());
        m_thirdID = aRspn.GetThirdID();
        // This ID and the next are destinations: UpperBlockPushAbort sends to the first and
        // UpdateFileInfo to the second, not to the server's node ID.
        m_pushAbortID = aRspn.GetPushAbortID();
        m_fileInfoID = aRspn.GetFileInfoID();
        // Must precede SetLocalNodeID, or the previous ID is lost and UpdateLocalNodeID could not
        // tell peers which node changed.
        group->SetPrevLocalNodeID(group->GetLocalNodeID());
        group->SetLocalNodeID(aRspn.GetLocalID());
        SetAuthorized(1);
        group->OnUserJoin(this);
        // Repeats the known file list to the server after each successful join. It needs the new
        // local ID and m_fileInfoID, so it cannot move above their assignment.
        if (!group->GetFileInfos().empty()) UpdateFileInfo(group->GetFileInfos());
        SendHoldingRetrieves();
    }
    // Called for success and failure alike, after the IDs and the membership are up to date, so
    // the group can act on them at once. After a failure the link lets go of the group, but only
    // once the group has its result.
    group->OnServerAuthentic(aRspn.GetResult());
    if (RT_FAILED(aRspn.GetResult())) ReleaseCliGroup();
    return RT_OK;
}

int CSD2Server::HandleDataPushConfirm(CSDDataPushConfirm& aConfirm) {
    RT_ASSERTE_RETURN_TEXT(GetCliGroup(), "m_sdGroup", RT_ERROR_INVALID_STATE);
    RT_INFO_TRACE_THIS("CSD2Server::HandleDataPushConfirm, fileID=" << aConfirm.GetFileHandle() << ",blockID="
                                                                   << aConfirm.GetBlockID()
                                                                   << ",result=" << aConfirm.GetResult());
    CRtAutoPtr<CSDCliGroup> group(GetCliGroup());
    // The result is passed on whatever it is, since a failed confirm ends the block's push just as
    // a good one does.
    group->OnDataPushResult(aConfirm.GetFileHandle(), aConfirm.GetBlockID(), aConfirm.GetResult());
    return RT_OK;
}

int CSD2Server::HandleDataInfoNotify(CSDDataInfoNotify& aNotify) {
    RT_INFO_TRACE_THIS("CSD2Server::HandleDataInfoNotify, fileID=" << aNotify.GetFileHandle() << ",blockID="
                                                                  << aNotify.GetBlockID()
                                                                  << ",addrNum=" << aNotify.GetCount());
    CRtAutoPtr<CSDCliGroup> group(GetCliGroup());
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    CRtAutoPtr<IFMBlock> block(group->GetFMBlock(aNotify.GetFileHandle(), aNotify.GetBlockID(), 0));
    if (!block) {
        RT_WARNING_TRACE_THIS("CSD2Server::HandleDataInfoNotify, GetFMBlock failed! "
                              << " fileHandle=" << aNotify.GetFileHandle() << ", blockID=" << aNotify.GetBlockID());
        return RT_ERROR_FAILURE;
    }
    CRtString const& ownIP = CSDService::Instance()->GetLocalAddress().ip;
    for (unsigned short i = 0; i < aNotify.GetCount(); ++i) {
        SDDataAddressItem const& owner = aNotify.GetOwners()[i];
        if (owner.address.ip.empty() || owner.address.ip == ownIP) continue;
        // Must start as null: GetP2PUserByAddr leaves the pointer as it was when it has no link to
        // give.
        CSDCliUser* link = nullptr;
        group->GetP2PUserByAddr(owner, link);
        if (!link) continue;
        link->AttachFile(aNotify.GetFileHandle());
        block->SetOwner(link, 1);
        // Gives back the reference GetP2PUserByAddr added for this caller, once the link is no
        // longer used here.
        link->ReleaseReference();
    }
    // Reported after the owners are recorded, so the group can choose among them. It is also
    // reported when no owner was usable, with RT_ERROR_PENDING because the server sent addresses
    // and not the data.
    group->OnDataPullResult(block.Get(), RT_ERROR_PENDING, this);
    return RT_OK;
}

int CSD2Server::HandleFileInfoRspn(CSDFileInfoRspn& aRspn) {
    RT_ASSERTE_RETURN_TEXT(GetCliGroup(), "m_sdGroup", RT_ERROR_INVALID_STATE);
    if (RT_FAILED(aRspn.GetResult()))
        RT_WARNING_TRACE_THIS("CSD2Server::HandleFileInfoRspn, "
                              << " fileHandle=" << aRspn.GetFileHandle() << ", ret=" << aRspn.GetResult());
    return RT_OK;
}

int CSD2Server::RetrieveaBlock(CRetrieveItem* aItem) {
    RT_ASSERTE_RETURN_TEXT(aItem && aItem->GetBlock(), "retrieve && retrieve->GetFMBlock()", RT_ERROR_INVALID_ARG);
    RT_INFO_TRACE_THIS("CSD2Server::RetrieveaBlock, blockId=" << aItem->GetBlockID()
                                                             << " , fileID = " << aItem->GetFileHandle());
    // Unlike a peer link, nothing is queued here: before the join the caller gets
    // RT_ERROR_INVALID_STATE and has to ask again later.
    RT_ASSERTE_RETURN(IsAuthorized(), RT_ERROR_INVALID_STATE);
    BlockPullRqst(aItem->GetFileHandle(), aItem->GetBlockID(), aItem->GetPriority());
    return RT_OK;
}

int CSD2Server::UpperBlockPushAbort(unsigned aFileHandle, unsigned aBlockID, int aWhole) {
    CSDCliGroup* group = GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    CRtAutoPtr<CSDDataPushAbort> abort(new (std::nothrow) CSDDataPushAbort(group->GetLocalNodeID(), m_pushAbortID,
                                                                           aFileHandle, aBlockID, aWhole));
    RT_ASSERTE_RETURN(abort.Get(), RT_ERROR_OUT_OF_MEMORY);
    return SendData(abort.Get());
}

int CSD2Server::UpdateFileInfo(std::vector<tagFileInfo> const& aFiles) {
    CSDCliGroup* group = GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    CRtAutoPtr<CSDFileInfoUpdate> update(
        new (std::nothrow) CSDFileInfoUpdate(group->GetLocalNodeID(), m_fileInfoID, aFiles));
    RT_ASSERTE_RETURN(update.Get(), RT_ERROR_OUT_OF_MEMORY);
    return SendData(update.Get());
}

int CSD2Server::RequstFileInfo(unsigned aFileHandle, GUID const& aFileID) {
    CSDCliGroup* group = GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    CRtAutoPtr<CSDFileInfoRqst> request(
        new (std::nothrow) CSDFileInfoRqst(group->GetLocalNodeID(), GetNodeID(), aFileHandle, aFileID));
    RT_ASSERTE_RETURN(request.Get(), RT_ERROR_OUT_OF_MEMORY);
    return SendData(request.Get());
}

int CSD2Server::UpdateP2PStatus(COrvoSID const& aPeer, unsigned aCode) {
    CSDCliGroup* group = GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    // Uses the same message as a node ID change, but the kind differs and the update ID names the
    // peer being reported on. The status code is set separately after construction.
    CRtAutoPtr<CSDNodeInfoUpdate> update(new (std::nothrow) CSDNodeInfoUpdate(
        group->GetLocalNodeID(), GetNodeID(), aPeer, CSDNodeInfoUpdate::UPDATE_P2P_STATUS));
    RT_ASSERTE_RETURN(update.Get(), RT_ERROR_OUT_OF_MEMORY);
    update->SetP2PStatus(aCode);
    return SendData(update.Get());
}

int CSD2Server::UpdateFlowsInfo() {
    CSDCliGroup* group = GetCliGroup();
    RT_ASSERTE_RETURN_TEXT(group, "m_sdGroup", RT_ERROR_INVALID_STATE);
    // The update ID is this client's own, as the report concerns itself. The flow counters are
    // sent as they stand and are not reset here.
    CRtAutoPtr<CSDNodeInfoUpdate> update(new (std::nothrow) CSDNodeInfoUpdate(
        group->GetLocalNodeID(), GetNodeID(), group->GetLocalNodeID(), CSDNodeInfoUpdate::UPDATE_FLOWS));
    RT_ASSERTE_RETURN(update.Get(), RT_ERROR_OUT_OF_MEMORY);
    update->SetFlows(group->GetFlows());
    return SendData(update.Get());
}
