/*
 * Joins one conference to its share-data server, pushes local blocks to it and fetches wanted
 * blocks from peers or from that server. A join runs from JoinGroup through the ping to
 * OnPingResult, which connects, and ends in OnServerAuthentic, which a lost link also reaches
 * again by a new ping. Shares wait in m_waitingblocks and go out one at a time: the block under
 * way moves to m_sendingblock until OnDataPushResult confirms it. Retrieves are only recorded in
 * m_retrieveblocks, one item per block, and the timer's RetrievePass asks, times out and confirms
 * them. Calls out to sinks and links may change these tables or drop the group, hence the copies
 * and self references.
 */
#include "sdcligroup.h"

#include <stdio.h>

#include <new>

#include "IFileManager.h"
#include "RtDebug.h"
#include "RtInetAddr.h"
#include "RtLog.h"
#include "SDFileInfo.h"
#include "SDDataPdu.h"
#include "SDOwnerPdu.h"
#include "SDUserRegulator.h"
#include "RtFunctor.h"
#include "RtThreadManager.h"
#include "sdcliuser.h"
#include "sdping.h"

// The tick counter starts full, so the first flow report waits for the whole interval. The status
// starts Idle, the only one from which JoinGroup starts a ping.
CSDCliGroup::CSDCliGroup(CRtString const& aGroupID, CCmUserID const& aUserID, ISDGroupSink* aSink)
    : CSDGroup(CSDGroupInfo(aGroupID)),
      m_sink(aSink),
      m_status(SDGroup_Status_Idle),
      m_tickCounter(FLOW_REPORT_TICKS),
      m_fileServiceSink(nullptr),
      m_last_handle(0),
      m_sending(0) {
    m_user.SetUserID(aUserID);
    RT_INFO_TRACE_THIS("CSDCliGroup::CSDCliGroup, groupID=" << aGroupID << ",userID=" << aUserID.GetSiteId() << ":"
                                                            << aUserID.GetUserId() << ",sink="
                                                            << static_cast<void*>(aSink));
}

CSDCliGroup::~CSDCliGroup() {
    RT_INFO_TRACE_THIS("CSDCliGroup::~CSDCliGroup, type=" << GetGroupInfo().type << ",groupID=" << GetGroupID());
}

// Joining

int CSDCliGroup::JoinGroup(CSDGroupInfo const& aInfo, COrvoRosterInfo const& aUser, unsigned short aControllerCount,
                           CRtString const* aControllers, int aIsSingleServer) {
    RT_INFO_TRACE_THIS("CSDCliGroup::JoinGroup, userInfo=" << aUser.GetUserID().GetUserId() << ",numberController="
                                                           << aControllerCount << ",isSingleServer="
                                                           << aIsSingleServer);
    // A copy, because GetUserID returns a reference and m_user is about to be overwritten. The
    // identity the group already had is put back afterwards, so the one inside aUser does not
    // count.
    CCmUserID const userID = GetUserID();
    InitGroup(aInfo);
    m_user = aUser;
    m_user.SetUserID(userID);
    // Already joined: the new group and user data are taken over and the sink hears success at
    // once, from inside this call.
    if (m_status == SDGroup_Status_Joined) {
        if (m_sink) m_sink->OnJoinSDGroup(GetGroupID(), RT_OK);
        return RT_OK;
    }
    // A second call during an attempt starts no second ping, and its controllers are not used. The
    // end of the running attempt answers both calls.
    if (m_status == SDGroup_Status_Joinning) return RT_OK;
    // A new attempt needs a clean start, with neither link nor ping left over. OnServerAuthentic
    // drops both when an attempt fails.
    RT_ASSERTE_RETURN(!m_sd2server && !m_sdPing, RT_ERROR_INVALID_STATE);
    m_sdPing = new (std::nothrow) CSDPing(aControllerCount, aControllers, aIsSingleServer, *this);
    RT_ASSERTE_RETURN(m_sdPing.Get(), RT_ERROR_OUT_OF_MEMORY);
    // Set before the ping starts: OnPingResult and OnServerAuthentic accept a result only in this
    // status, so one that came during StartPing would otherwise be lost.
    m_status = SDGroup_Status_Joinning;
    int rv = m_sdPing->StartPing();
    if (RT_FAILED(rv)) {
        // Nothing would ever end this attempt.
        RT_WARNING_TRACE_THIS("CSDCliGroup::JoinGroup, start ping failed, ret=" << rv);
        // Back to the state before the call, so that JoinGroup can be tried again. The caller
        // learns of this failure from the return value, as nothing here calls the sink.
        m_sdPing = nullptr;
        m_status = SDGroup_Status_Idle;
    }
    return rv;
}

// Leaving is silent, since Destory has forgotten the sink by the time the status changes. A
// successful ping answer that comes later is ignored in OnPingResult because of the Idle status,
// and a failed one stops at the status check in OnServerAuthentic.
int CSDCliGroup::LeaveGroup(unsigned aReason) {
    RT_INFO_TRACE_THIS("CSDCliGroup::LeaveGroup, reason=" << aReason);
    Destory();
    m_status = SDGroup_Status_Idle;
    return RT_OK;
}

// Replaces the whole list, so that addresses of an earlier connection do not mix with the new
// ones. A text longer than 127 characters is cut by snprintf.
void CSDCliGroup::RecordServerAddresses(unsigned short aCount, TransportAddress const* aAddresses) {
    m_serverAddresses.clear();
    for (unsigned short i = 0; i < aCount; ++i) {
        char text[128];
        snprintf(text, sizeof(text), "tcp://%s:%d", aAddresses[i].ip.c_str(), aAddresses[i].port);
        m_serverAddresses.push_back(CRtString(text));
    }
}

// The step between ping and link. Each failure here is passed to OnServerAuthentic, so that the
// attempt ends in one place and the sink hears of it.
void CSDCliGroup::OnPingResult(int aResult, unsigned, unsigned short aCount, TransportAddress const* aAddresses,
                               TransportAddress const&) {
    RT_INFO_TRACE_THIS("CSDCliGroup::OnPingResult, aResult=" << aResult);
    if (RT_FAILED(aResult)) {
        OnServerAuthentic(aResult);
        return;
    }
    if (m_status != SDGroup_Status_Joinning) {
        // A ping that outlived its attempt (the group was left meanwhile) connects nothing.
        RT_WARNING_TRACE_THIS("CSDCliGroup::OnPingResult, not joining, ignored. status=" << m_status);
        return;
    }
    // A ping that succeeds without naming a server leaves nothing to connect to, so it is turned
    // into a failed join rather than left hanging in Joinning.
    if (aCount == 0 || !aAddresses) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::OnPingResult, no server address");
        OnServerAuthentic(RT_ERROR_FAILURE);
        return;
    }
    // After a lost link the old object is still here and is connected again. Only a first join, or
    // one after a failure, makes a new one.
    if (!m_sd2server) {
        m_sd2server = new (std::nothrow) CSD2Server(this);
        if (!m_sd2server) {
            OnServerAuthentic(RT_ERROR_OUT_OF_MEMORY);
            return;
        }
    }
    // Success means only that connecting has begun. The group stays Joinning until
    // OnServerAuthentic reports the outcome.
    int rv = m_sd2server->Connect(aCount, aAddresses);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::OnPingResult, connect server failed, ret=" << rv);
        OnServerAuthentic(rv);
        return;
    }
    // Kept only once Connect has accepted them. OnServerAuthentic clears the list again when the
    // attempt fails.
    RecordServerAddresses(aCount, aAddresses);
}

// The single end of a join or reconnection, good or bad. The status check lets one attempt end
// only once: both branches leave Joinning, so a second result is dropped.
void CSDCliGroup::OnServerAuthentic(int aResult) {
    RT_INFO_TRACE_THIS("CSDCliGroup::OnServerAuthentic, group=" << GetGroupID() << ", aResult=" << aResult);
    RT_ASSERTE_RETURN_VOID(SDGroup_Status_Joinning == m_status);
    if (RT_FAILED(aResult)) {
        // Idle before the link goes, so that its teardown does not end the attempt a second time.
        m_status = SDGroup_Status_Idle;
        m_sdPing = nullptr;
        // The member is emptied first, so that calls back from the teardown find no server, while
        // the local reference keeps the link alive until its Destory has returned.
        CRtAutoPtr<CSD2Server> link(m_sd2server);
        m_sd2server = nullptr;
        if (link) link->Destory();
        m_serverAddresses.clear();
    } else {
        // Pushes and ownership notices are taken up again before the status changes and before the
        // sink hears of the success.
        RestoreNode();
        m_status = SDGroup_Status_Joined;
    }
    // The last step on purpose: the sink may leave or join again from inside this call, and no
    // member is touched after it.
    if (m_sink) m_sink->OnJoinSDGroup(GetGroupID(), aResult);
}

// Turns a lost link into a new join attempt with the same ping object. Files, queues and retrieves
// stay as they are for RestoreNode to resume. The status must change before the ping, because
// OnServerAuthentic would otherwise refuse the failure reported below.
void CSDCliGroup::OnServerDisconect() {
    RT_INFO_TRACE_THIS("CSDCliGroup::OnServerDisconect, group=" << GetGroupID());
    m_status = SDGroup_Status_Joinning;
    int rv = m_sdPing ? m_sdPing->StartPing() : RT_ERROR_FAILURE;
    if (RT_FAILED(rv)) OnServerAuthentic(rv);
}

// Brings a fresh server link up to date with what this client holds and wants. It runs after the
// first join as well as after each reconnection, and so must cope with empty tables.
void CSDCliGroup::RestoreNode() {
    RT_INFO_TRACE_THIS("CSDCliGroup::RestoreNode, Begin. files=" << static_cast<unsigned>(GetFileInfos().size())
                                                                << ", p2puser="
                                                                << static_cast<unsigned>(m_ip2cliusers.size())
                                                                << ", share wait="
                                                                << static_cast<unsigned>(m_waitingblocks.size())
                                                                << ",cur=" << m_sending << ", retrieve="
                                                                << static_cast<unsigned>(m_retrieveblocks.size()));
    // Peer links were told our node ID earlier, so they need word only when the server has given
    // us another. The copied map holds references and keeps the walk valid if a link leaves during
    // its update.
    if (GetLocalNodeID() != m_prevLocalNodeID) {
        std::map<unsigned, CRtAutoPtr<CSDCliUser> > links(m_ip2cliusers);
        for (auto& entry : links) entry.second->UpdateLocalNodeID();
    }
    // A copy: a notice may not change the list, but the walk must not depend on it.
    std::vector<tagFileInfo> const files = GetFileInfos();
    for (tagFileInfo const& info : files) {
        // Announces the complete blocks of each file again on the new link. Files without a store
        // object are passed over.
        if (IFMFile* file = GetFMFile(info.fileHandle)) FileOwnnBlocksNotify(file, info.fileHandle, 1);
    }
    // The block whose push the lost link never confirmed goes again first.
    if (m_sending && m_sendingblock.fileHandle && m_sendingblock.blockID) m_waitingblocks.push_front(m_sendingblock);
    // Going through ShareBlockNext matters: it clears m_sending, without which ShareBlockPush
    // would return at once. With block 7 under way and 8 and 9 waiting, the queue is now 7, 8, 9
    // and 7 is sent again from offset 0.
    ShareBlockNext();
    for (auto& entry : m_retrieveblocks) {
        CRtAutoPtr<CClientRetrieveItem> item(entry.second);
        // Requests to the server went down with the old link, so these items lose their source and
        // can be asked again by a later pass. Requests out at peers do not depend on that link and
        // go on.
        if (item->GetStatus() == BLOCK_STATUS_ASKED) item->SetCurRetrieve(nullptr);
    }
    // Reset in place and not erased: each retrieve item was built with a pointer to its file's
    // entry, which must stay valid.
    for (auto& entry : m_file2pullsvrnm) entry.second = _SvrRequCount();
}

// Tells the server which blocks of a file we hold (aOwn 1) or no longer hold (aOwn 0). Only
// complete blocks are listed, and a file without one sends nothing.
void CSDCliGroup::FileOwnnBlocksNotify(IFMFile* aFile, unsigned aFileHandle, int aOwn) {
    RT_ASSERTE_RETURN_VOID(m_sd2server);
    RT_ASSERTE_RETURN_VOID(aFile);
    std::vector<unsigned> owned;
    for (IFMBlock* block : aFile->GetBlocks())
        if (block && block->IsComplete()) owned.push_back(block->GetBlockID());
    if (owned.empty()) return;
    CRtAutoPtr<CSDDataOwnnNotify> notice(new (std::nothrow) CSDDataOwnnNotify(
        GetLocalNodeID(), m_sd2server->GetNodeID(), aFileHandle, aOwn));
    RT_ASSERTE_RETURN_VOID(notice.Get());
    notice->SetBlocks(owned);
    m_sd2server->SendData(notice.Get());
}

// Tick and teardown

void CSDCliGroup::OnTimer(unsigned) {
    // Confirming a retrieve calls the sink, which may give up the last outside reference to the
    // group. This one keeps it alive to the end of the tick.
    CRtAutoPtr<CSDCliGroup> self(this);
    RetrievePass();
    // Drops at most one silent peer per tick: the erase and the peer's teardown may both
    // invalidate the iterator, so the loop breaks and leaves further ones to later ticks.
    for (auto it = m_ip2cliusers.begin(); it != m_ip2cliusers.end(); ++it) {
        if (!it->second->IsTimeout()) continue;
        // Taken before the erase, since the map may hold the last reference and the link is still
        // needed for its teardown.
        CRtAutoPtr<CSDCliUser> link(it->second);
        m_ip2cliusers.erase(it);
        RT_INFO_TRACE_THIS("CSDCliGroup::OnTimer_Useristimeout, user=" << link->GetNodeID());
        link->Destory();
        break;
    }
    // The first report comes one tick after the full interval, then one each interval. Were
    // FLOW_REPORT_TICKS 3, the counter would run 3, 2, 1, 0 over ticks 1 to 3, and reports would
    // fall on ticks 4, 7 and 10.
    if (m_tickCounter == 0) {
        if (m_sd2server) m_sd2server->UpdateFlowsInfo();
        m_tickCounter = FLOW_REPORT_TICKS;
    }
    --m_tickCounter;
}

// Ends everything without telling anyone: waiting shares and retrieves are dropped with no
// confirmation to their sessions.
void CSDCliGroup::Destory() {
    RT_INFO_TRACE_THIS("CSDCliGroup::Destory, waitingblocks=" << static_cast<unsigned>(m_waitingblocks.size())
                                                             << ", retrieves="
                                                             << static_cast<unsigned>(m_retrieveblocks.size())
                                                             << ", files="
                                                             << static_cast<unsigned>(m_file2pullsvrnm.size())
                                                             << ", p2pusers="
                                                             << static_cast<unsigned>(m_ip2cliusers.size()));
    CRtAutoPtr<CSDCliGroup> self(this);
    CRtAutoPtr<CSD2Server> link(m_sd2server);
    // Emptied before the link is torn down, so that code called back from there sees no server and
    // sends nothing to a dying link.
    m_sd2server = nullptr;
    if (link) link->Destory();
    m_sink = nullptr;
    m_fileServiceSink = nullptr;
    m_waitingblocks.clear();
    m_sendingblock.Clear();
    m_sending = 0;
    // The items go before the counts in the next line, because each item was given a pointer into
    // m_file2pullsvrnm.
    m_retrieveblocks.clear();
    m_file2pullsvrnm.clear();
    m_ip2cliusers.clear();
    CSDGroup::Destory();
}

// The share figure covers the queue only. The block being pushed has already left m_waitingblocks
// and is not counted.
CRtString CSDCliGroup::GetStatisticsTraceInfo() const {
    char text[512];
    snprintf(text, sizeof(text), " [p2p user=%d] [share=%d] [retrieve=%d] ", static_cast<int>(m_ip2cliusers.size()),
             static_cast<int>(m_waitingblocks.size()), static_cast<int>(m_retrieveblocks.size()));
    return CRtString(text);
}

// Members

namespace {

// Turns the address into the number that keys m_ip2cliusers. An empty or unreadable address gives
// false, and such a member is never entered in that map by OnUserJoin.
bool IpOf(TransportAddress const& aAddress, unsigned& aIp) {
    aIp = 0;
    return !aAddress.ip.empty() && CRtInetAddr::IpAddrStringTo4Bytes(aAddress.ip.c_str(), aIp);
}

}  // namespace

// Gives null for an unknown address. No reference is added, so a caller that goes on to change the
// map must take its own first.
CSDCliUser* CSDCliGroup::GetP2PUser(unsigned aIp) const {
    auto found = m_ip2cliusers.find(aIp);
    return found == m_ip2cliusers.end() ? nullptr : found->second.Get();
}

// The base class keeps every member, while m_ip2cliusers keeps just the peer links that can be
// reached directly and have a usable address. A later link with the same address takes the place
// of the earlier one in the map.
void CSDCliGroup::OnUserJoin(CSDUser* aUser) {
    RT_ASSERTE_RETURN_VOID(aUser);
    RT_INFO_TRACE_THIS("CSDCliGroup::OnUserJoin, userID=" << aUser->GetNodeID());
    unsigned ip = 0;
    CSDCliUser* link = dynamic_cast<CSDCliUser*>(aUser);
    if (link && aUser->IsSupportP2P() && IpOf(aUser->GetAddress(), ip)) m_ip2cliusers[ip] = link;
    CSDGroup::OnUserJoin(aUser);
}

// Makes the same tests as OnUserJoin, because the map is keyed by IP address and not by node ID.
void CSDCliGroup::RemoveP2PUser(CSDUser* aUser) {
    unsigned ip = 0;
    if (aUser->IsSupportP2P() && IpOf(aUser->GetAddress(), ip)) m_ip2cliusers.erase(ip);
}

void CSDCliGroup::OnUserLeav(CSDUser* aUser) {
    RT_ASSERTE_RETURN_VOID(aUser);
    RT_INFO_TRACE_THIS("CSDCliGroup::OnUserLeav, userID=" << aUser->GetNodeID());
    // The tables cleared below may hold the last reference to the member, which is still needed on
    // the last line.
    CRtAutoPtr<CSDUser> hold(aUser);
    RemoveP2PUser(aUser);
    std::vector<CRtAutoPtr<CClientRetrieveItem> > items;
    // The items waiting on this member are gathered first and released afterwards, so that the
    // table is not walked while items change. Without a source they can be asked of someone else
    // in a later pass.
    for (auto& entry : m_retrieveblocks)
        if (entry.second->GetCurRetrieve() == aUser) items.push_back(entry.second);
    for (CRtAutoPtr<CClientRetrieveItem>& item : items) item->SetCurRetrieve(nullptr);
    // Only the member entered under its node ID leaves: a newer one under that ID stays.
    if (FindSDUser(aUser->GetNodeID()) == aUser) CSDGroup::OnUserLeav(aUser);
}

// Peers

void CSDCliGroup::GetP2PUserByAddr(SDDataAddressItem const& aAddress, CSDCliUser*& aLink) {
    unsigned ip = 0;
    // On this and the later failures aLink keeps the value it came in with, so the caller must
    // pass it in as null to tell failure from success.
    if (!CRtInetAddr::IpAddrStringTo4Bytes(aAddress.address.ip.c_str(), ip)) {
        RT_ERROR_TRACE_THIS("CSDCliGroup::GetP2PUserByAddr, IpTo4Bytes failed! addr=" << aAddress.address.ip);
        return;
    }
    CRtAutoPtr<CSDCliUser> link(GetP2PUser(ip));
    if (!link) {
        link = new (std::nothrow) CSDCliUser(aAddress.nodeID, this);
        RT_ASSERTE_RETURN_VOID(link.Get());
        // The link does not support P2P yet at this point, so OnUserJoin enters it as a member
        // but, unless the constructor set that flag, not under its address. That is done by hand
        // two lines on, with the address that was asked for.
        OnUserJoin(link.Get());
        link->SetSupportP2P(1);
        // Entered before Connect, so that a second request for the same address finds this link
        // and does not open another.
        m_ip2cliusers[ip] = link;
        if (RT_FAILED(link->Connect(aAddress.address))) {
            // No connect result will come: the peer is as unreachable as after a failed one.
            OnUserBehindWall(link.Get());
            link->Destory();
            return;
        }
    }
    aLink = link.Get();
    // The caller gets a reference of its own and must release it, whether the link is new or was
    // found in the map.
    aLink->AddReference();
}

// Only reports to the server that this peer cannot be reached directly. The link is not removed
// here: tearing it down is left to the caller, as GetP2PUserByAddr does.
void CSDCliGroup::OnUserBehindWall(CSDCliUser* aLink) {
    RT_ASSERTE_RETURN_TEXT(aLink, "user", );
    RT_INFO_TRACE_THIS("CSDCliGroup::OnUserBehindWall, user=" << aLink->GetNodeID()
                                                             << ", IP=" << aLink->GetAddress().ip);
    if (m_sd2server) m_sd2server->UpdateP2PStatus(aLink->GetNodeID(), P2P_STATUS_BEHIND_WALL);
}

// Moves a member to the key of its new node ID. Whoever already stands under that ID is removed
// and torn down first, so that the ID names one member. The two IDs must differ, or the member
// would be taken for its own duplicate.
void CSDCliGroup::OnUpdatep2pNodeID(COrvoSID const& aOldID, COrvoSID const& aNewID) {
    CRtAutoPtr<CSDUser> duplicate(FindSDUser(aNewID));
    if (duplicate) {
        RT_INFO_TRACE_THIS("CSDCliGroup::OnUpdatep2pNodeID, find duplicate user, remove. newID=" << aNewID);
        RemoveSDUser(aNewID);
        duplicate->Destory();
    }
    CRtAutoPtr<CSDUser> user(RemoveSDUser(aOldID));
    if (!user) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::OnUpdatep2pNodeID, cann't find updated user. oldID=" << aOldID
                                                                                                << ", newID=" << aNewID);
        return;
    }
    // Calls the base class directly: only the node ID has changed, so the entry by address in
    // m_ip2cliusers is to stay as it is.
    CSDGroup::OnUserJoin(user.Get());
}

void CSDCliGroup::Stopp2pService() {
    RT_INFO_TRACE_THIS("CSDCliGroup::Stopp2pService, m_id2sduser=" << static_cast<unsigned>(GetUserCount()));
    CRtAutoPtr<CSDCliGroup> self(this);
    // The server hears first that P2P has stopped, before the peers are torn down.
    if (m_sd2server) m_sd2server->UpdateP2PStatus(GetLocalNodeID(), P2P_STATUS_STOPPED);
    for (CRtAutoPtr<CSDUser>& user : GetUsers()) {
        // The link to the server is itself one of the members and must outlive the peers, or
        // stopping P2P would also end the conference's file sharing.
        if (user.Get() == static_cast<CSDUser*>(m_sd2server.Get())) continue;
        RemoveSDUser(user->GetNodeID());
        user->Destory();
    }
}

// File handles and identifiers

int CSDCliGroup::Register(ISDFileServiceSink* aSink) {
    RT_INFO_TRACE_THIS("CSDCliGroup::Register, m_fileServiceSink=" << static_cast<void*>(m_fileServiceSink)
                                                                  << ",aSink=" << static_cast<void*>(aSink));
    // One sink at a time: a second registration takes the place of the first without notice to it.
    // The sink must call Unregister before it goes away.
    m_fileServiceSink = aSink;
    return RT_OK;
}

void CSDCliGroup::Unregister() {
    RT_INFO_TRACE_THIS("CSDCliGroup::Unregister, m_fileServiceSink=" << static_cast<void*>(m_fileServiceSink));
    m_fileServiceSink = nullptr;
}

// Builds a handle from the local node ID with a counter in the low byte, the ID keeping handles of
// different nodes apart. The counter never yields 255: after 253 come 254, 0 and 1. The method
// gives false and handle 0 when each value is taken, and callers pass that 0 on as their own
// failure.
bool CSDCliGroup::GetNewFileHandle(unsigned& aHandle) {
    // The low bytes run 1 .. 254, 0: after that many taken handles none is free.
    for (unsigned tries = 0; tries < 255; ++tries) {
        unsigned const word = GetLocalNodeID().GetBuffer() & ~static_cast<unsigned>(COrvoSID::SUBID_MASK);
        ++m_last_handle;
        if (m_last_handle == 255) {
            RT_WARNING_TRACE_THIS("CSDCliGroup::GetNewFileHandle, reach max, set zero again.");
            m_last_handle = 0;
        }
        aHandle = word | (m_last_handle & 0xFF);
        // The counter wraps, so a value may still belong to a file that is open. Only a handle no
        // known file uses is given out.
        if (!GetFileInfo(aHandle)) return true;
    }
    RT_ERROR_TRACE_THIS("CSDCliGroup::GetNewFileHandle, every file handle is taken.");
    aHandle = 0;
    return false;
}

// Despite the name, the result is the file handle, or 0 when none is free. The file is entered
// locally first and then announced, so it can be used even without a server link.
unsigned CSDCliGroup::GetNewFileID(CRtString const& aName, unsigned aFirstBlockID, unsigned aBlockCount) {
    RT_INFO_TRACE_THIS("CSDCliGroup::GetNewFileID, m_last_handle=" << m_last_handle << ",fileName=" << aName
                                                                  << ",begBlockId=" << aFirstBlockID
                                                                  << ",blockNum=" << aBlockCount);
    tagFileInfo info;
    if (!GetNewFileHandle(info.fileHandle)) return 0;
    CoCreateFMFileID(info.fileID);
    info.fileName = aName;
    info.blockBeg = aFirstBlockID;
    info.num = aBlockCount;
    int const type = GetGroupInfo().type;
    // Group type 0 makes the file temporary, type 1 permanent, and any other type gives the plain
    // flag value 2.
    info.flag = type == 0 ? tagFileInfo::FILE_FLAG_TEMPORARY : type == 1 ? tagFileInfo::FILE_FLAG_PERMANENT : 2;
    std::vector<tagFileInfo> const files(1, info);
    OnUpdateFileInfo(files);
    if (m_sd2server) m_sd2server->UpdateFileInfo(files);
    return info.fileHandle;
}

unsigned CSDCliGroup::GetFileID4FM(GUID const& aFileID) {
    RT_INFO_TRACE_THIS("CSDCliGroup::GetFileID4FM, m_last_handle=" << m_last_handle
                                                                  << ",fmFileID=" << FMFileIDToString(aFileID));
    RT_ASSERTE_RETURN_TEXT(aFileID != FMFileID_None, "fmFileID != FMFileID_None", 0);
    // A file already known keeps its handle, so asking again for the same ID does not use up
    // another one.
    if (CSDFileInfo* known = GetFileInfo(aFileID)) return known->GetInfo().fileHandle;
    RT_ASSERTE_RETURN(m_sd2server, 0);
    unsigned handle = 0;
    if (!GetNewFileHandle(handle)) return 0;
    // The new handle goes to the server together with the file ID. Nothing in this method enters
    // the file locally, so a retrieve on the handle may find no file yet and is then kept as
    // pending by RetrieveBlock.
    m_sd2server->RequstFileInfo(handle, aFileID);
    return handle;
}

// An unknown handle gives FMFileID_None, so the caller must compare with that before using the
// result.
GUID const& CSDCliGroup::GetFMFileID(unsigned aFileHandle) {
    CSDFileInfo* info = GetFileInfo(aFileHandle);
    return info ? info->GetInfo().fileID : FMFileID_None;
}

// Ties a handle chosen by the caller to a file ID, locally and at the server. Unlike GetNewFileID
// it does nothing without a server link, and it leaves the name and block range at their defaults.
void CSDCliGroup::SnapshotFile(unsigned aFileHandle, GUID const& aFileID) {
    RT_INFO_TRACE_THIS("CSDCliGroup::SnapshotFile, fileId=" << aFileHandle);
    RT_ASSERTE_RETURN_VOID(m_sd2server);
    tagFileInfo info;
    info.fileHandle = aFileHandle;
    info.fileID = aFileID;
    std::vector<tagFileInfo> const files(1, info);
    OnUpdateFileInfo(files);
    m_sd2server->UpdateFileInfo(files);
}

// Block sharing

int CSDCliGroup::ShareBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID, unsigned aLength,
                            unsigned char* aData, SDDataPriority, int aToServer) {
    RT_INFO_TRACE_THIS("CSDCliGroup::ShareBlock, fileId=" << aFileHandle << ", blockId=" << aBlockID
                                                         << ",len=" << aLength << ", toserver=" << aToServer
                                                         << ",userId=" << aSession);
    // The limit itself is excluded: a block of exactly cmax_block_data_len bytes is refused.
    RT_ASSERTE_RETURN_TEXT(aLength < cmax_block_data_len, "len < cmax_block_data_len", RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN_TEXT(aData || aLength == 0, "data", RT_ERROR_INVALID_ARG);
    CRtAutoPtr<IFMBlock> block(GetFMBlock(aFileHandle, aBlockID, 1));
    if (!block) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::ShareBlock, GetFileBlock failed! ");
        return RT_ERROR_FAILURE;
    }
    // An empty block may come with a null pointer. This byte gives the message block a real
    // address to point at, and the length of 0 means it is not read as data.
    static char const kNothing = 0;
    CRtMessageBlock wrapped(aLength, aData ? reinterpret_cast<char const*>(aData) : &kNothing, 0, aLength);
    int rv = block->WriteData(aLength, 0, wrapped);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::ShareBlock, WriteData failed: " << rv);
        return rv;
    }
    // The data is here now, so a request still out for it is cancelled at its source. The 0 keeps
    // the item in the table: its sessions are still waiting, and a later RetrievePass confirms
    // them from the block just written.
    RetrieveBlockRemoved(block.Get(), 0);
    if (aToServer) {
        tagBlockHandle entry;
        entry.fileHandle = aFileHandle;
        entry.blockID = aBlockID;
        entry.session = aSession;
        m_waitingblocks.push_back(entry);
        // Returns before the block has reached the server. The sink hears the outcome later
        // through OnDataPushResult, so RT_OK here means only that the block is queued.
        ShareBlockPush();
        return RT_OK;
    }
    // Not meant for the server: it is only told that we own the block, and the sink gets its
    // confirmation at once, from inside this call.
    if (m_sd2server) m_sd2server->UpperBlockNotify(aFileHandle, aBlockID, 1);
    if (m_fileServiceSink) m_fileServiceSink->OnShareBlockConfirm(this, aSession, aFileHandle, aBlockID, RT_OK);
    return RT_OK;
}

// Moves a waiting block to the head of the queue: 3, 5, 8 becomes 8, 3, 5 when 8 is asked for. A
// block already being pushed is no longer in the queue, and neither that nor an unknown block is
// an error.
int CSDCliGroup::ShareBlockFirst(unsigned aFileHandle, unsigned aBlockID) {
    RT_INFO_TRACE_THIS("CSDCliGroup::ShareBlockFirst, fileId=" << aFileHandle << ", blockId=" << aBlockID);
    for (auto it = m_waitingblocks.begin(); it != m_waitingblocks.end(); ++it) {
        if (it->fileHandle != aFileHandle || it->blockID != aBlockID) continue;
        m_waitingblocks.splice(m_waitingblocks.begin(), m_waitingblocks, it);
        break;
    }
    return RT_OK;
}

// Starts the push of the first waiting block unless one is under way. Without a server link the
// queue stays as it is, and RestoreNode starts it after the next join.
void CSDCliGroup::ShareBlockPush() {
    RT_ASSERTE_RETURN_VOID(m_sd2server);
    if (m_sending || m_waitingblocks.empty()) return;
    // A copy, because SendingBlockResult removes the front of the queue while it still uses the
    // entry.
    tagBlockHandle const entry = m_waitingblocks.front();
    CRtAutoPtr<IFMBlock> block(GetFMBlock(entry.fileHandle, entry.blockID, 0));
    // The block may have been removed or be incomplete by the time its turn comes. It then counts
    // as a failed push, so that it leaves the queue and does not hold up those behind it.
    int result = RT_ERROR_NOT_FOUND;
    if (block && block->IsComplete()) {
        unsigned const total = block->GetBlockLen();
        CRtMessageBlock* data = nullptr;
        result = block->ReadData(0, total, data);
        if (RT_FAILED(result) || !data) {
            result = RT_ERROR_INVALID_STATE;
        } else {
            result = PushChunks(entry, total, *data);
        }
        // The chain belongs to this method, on failure as well. Whatever PushChunks did not take
        // from it is released here.
        if (data) data->DestroyChained();
    }
    SendingBlockResult(entry, result);
}

// Cuts the block into messages that each carry the total length and their own offset. It stops at
// the first chunk that fails, and the caller then ends the whole push.
int CSDCliGroup::PushChunks(tagBlockHandle const& aEntry, unsigned aTotal, CRtMessageBlock& aData) {
    static char const kNothing = 0;
    CRtMessageBlock const nothing(0, &kNothing, 0, 0);
    unsigned offset = 0;
    while (offset < aTotal && aData.GetChainedLength() > 0) {
        unsigned const left = aData.GetChainedLength();
        // A short remainder joins the last chunk and does not travel alone. Were CHUNK_LENGTH 1000
        // and MAX_TAIL_LENGTH 1500, then 2400 bytes would go as 1000 and 1400, and 2700 bytes as
        // 1000, 1000 and 700.
        unsigned const chunk =
            left > CSDUserRegulator::MAX_TAIL_LENGTH ? static_cast<unsigned>(CSDUserRegulator::CHUNK_LENGTH) : left;
        CRtAutoPtr<CSDDataPush> push(new (std::nothrow) CSDDataPush(
            GetLocalNodeID(), m_sd2server->GetNodeID(), aEntry.fileHandle, aEntry.blockID, aTotal, offset, nothing));
        // The message was built with no payload. TakeData moves the chunk out of the front of
        // aData, so the length left is measured anew in each round.
        int rv = push ? push->TakeData(aData, chunk) : RT_ERROR_OUT_OF_MEMORY;
        if (RT_SUCCEEDED(rv)) rv = m_sd2server->SendData(push.Get());
        if (RT_FAILED(rv)) {
            RT_WARNING_TRACE_THIS("CSDCliGroup::OnTimer_ShareBlock,"
                                  << " UpperBlockPush Failed. ret=" << rv);
            return rv;
        }
        offset += chunk;
    }
    return RT_OK;
}

void CSDCliGroup::SendingBlockResult(tagBlockHandle const& aEntry, int aResult) {
    // Set for a failed push too, because OnDataPushResult accepts a result only for the block
    // noted here. The posted failure would otherwise be dropped and its session never told.
    m_sending = 1;
    m_sendingblock = aEntry;
    m_waitingblocks.pop_front();
    if (RT_SUCCEEDED(aResult)) {
        RT_INFO_TRACE_THIS("CSDCliGroup::SendingBlockResult, push sdsvr, fileId=" << aEntry.fileHandle
                                                                                 << ",blockId=" << aEntry.blockID);
        // m_sending stays set, and the next block waits until the result for this one arrives.
        return;
    }
    RT_ERROR_TRACE_THIS("CSDCliGroup::SendingBlockResult, push sdsvr failed. fileHandle="
                        << aEntry.fileHandle << ",blockId=" << aEntry.blockID << ",ret=" << aResult);
    // Confirmed after the current call returns, never from inside the push step. A chunk that
    // could not be sent ends the push too: the server confirms no partial block.
    IRtEventQueue* queue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_CURRENT);
    RT_ASSERTE_RETURN_VOID(queue);
    // The bound wrapper holds a reference, so the group still exists when the event runs, even if
    // everyone else has let go of it by then.
    queue->PostEvent(new Function::MemFunctor3<CRtBindAutoPtrWrapper<CSDCliGroup>,
                                               void (CSDCliGroup::*)(unsigned, unsigned, int), unsigned, unsigned,
                                               int>(CRtBindAutoPtrWrapper<CSDCliGroup>(this),
                                                    &CSDCliGroup::OnDataPushResult, aEntry.fileHandle,
                                                    aEntry.blockID, RT_ERROR_FAILURE),
                     IRtEventQueue::EPRIORITY_NORMAL);
}

// Tells whether a result or a cancellation concerns the block now under way. The m_sending test
// comes first because a cleared m_sendingblock names no real block.
bool CSDCliGroup::IsSendingBlock(unsigned aFileHandle, unsigned aBlockID) const {
    return m_sending && m_sendingblock.fileHandle == aFileHandle && m_sendingblock.blockID == aBlockID;
}

void CSDCliGroup::OnDataPushResult(unsigned aFileHandle, unsigned aBlockID, int aResult) {
    // A result can arrive after its push was cancelled with nothing left to send. It has no
    // session to be reported to any more.
    if (!m_sending) {
        RT_INFO_TRACE_THIS("CSDCliGroup::OnDataPushResult, fileId=" << aFileHandle << ", blockID=" << aBlockID
                                                                   << ", aResult=" << aResult
                                                                   << " not in share status.");
        return;
    }
    // The same late result when another block has already taken over. It must not confirm or end
    // the push of that one.
    RT_ASSERTE_RETURN_TEXT(IsSendingBlock(aFileHandle, aBlockID),
                           "m_sendingblock.fileHandle == fileHandle && m_sendingblock.blockID == blockID", );
    RT_INFO_TRACE_THIS("CSDCliGroup::OnDataPushResult, fileId=" << aFileHandle << ", blockID=" << aBlockID
                                                               << ", aResult=" << aResult);
    CRtAutoPtr<CSDCliGroup> self(this);
    // The sink is called before ShareBlockNext, which clears the session kept in m_sendingblock.
    // As m_sending is still set, a share made from inside the callback is queued and does not
    // start a second push.
    if (m_fileServiceSink)
        m_fileServiceSink->OnShareBlockConfirm(this, m_sendingblock.session, aFileHandle, aBlockID, aResult);
    ShareBlockNext();
}

// Ends the current push and starts the next. Both members are cleared first, since ShareBlockPush
// does nothing while m_sending is set.
void CSDCliGroup::ShareBlockNext() {
    m_sending = 0;
    m_sendingblock.Clear();
    ShareBlockPush();
}

int CSDCliGroup::HandleDataPullRqst(CSDDataPullRqst& aPdu) {
    int rv = CSDGroup::HandleDataPullRqst(aPdu);
    if (RT_FAILED(rv)) return rv;
    // When the server itself asks for a block, it is served by that request and a queued push of
    // the same block would send it twice. Requests from peers leave the queue alone, as the server
    // still needs the block.
    if (m_sd2server && aPdu.GetSource() == m_sd2server->GetNodeID()) {
        RT_INFO_TRACE_THIS("CSDCliGroup::HandleDataPullRqst, cancel share: fileId=" << aPdu.GetFileHandle()
                                                                                   << ",blockID="
                                                                                   << aPdu.GetBlockID());
        RemoveWaitingBlock(aPdu.GetFileHandle(), aPdu.GetBlockID());
    }
    return RT_OK;
}

// The result tells CancelShare whether the block was still waiting. All entries of the block go,
// and the size is compared because remove_if on a list gives no count in older C++ standards.
bool CSDCliGroup::RemoveWaitingBlock(unsigned aFileHandle, unsigned aBlockID) {
    size_t const before = m_waitingblocks.size();
    m_waitingblocks.remove_if([aFileHandle, aBlockID](tagBlockHandle const& entry) {
        return entry.fileHandle == aFileHandle && entry.blockID == aBlockID;
    });
    return m_waitingblocks.size() != before;
}

// Clears what each member has buffered for the block. CancelShare for a whole file passes block 0,
// which RetrieveBlock does not treat as a real block either.
void CSDCliGroup::ClearMembersBuffer(unsigned aFileHandle, unsigned aBlockID) {
    for (CRtAutoPtr<CSDUser>& user : GetUsers()) user->ClearBuffer(aFileHandle, aBlockID);
}

void CSDCliGroup::CancelShare(unsigned aFileHandle, unsigned aBlockID) {
    RT_INFO_TRACE_THIS("CSDCliGroup::CancelShare, fileId=" << aFileHandle << ", blockId=" << aBlockID);
    CRtAutoPtr<CSDCliGroup> self(this);
    IFMFile* file = GetFMFile(aFileHandle);
    RT_ASSERTE_RETURN_TEXT(file, "file", );
    IFMBlock* removed = nullptr;
    file->RemoveBlock(aBlockID, removed);
    // RemoveBlock hands the block out with a reference to give back. The smart pointer takes its
    // own first, so the block survives the release and can still serve as a key below.
    CRtAutoPtr<IFMBlock> block(removed);
    if (removed) removed->ReleaseReference();
    // A block found in the queue has not been sent, so removing it there is enough. Otherwise the
    // server may hold all or part of it and is told to abort, and if its push was still under way
    // the next block gets its turn.
    if (!RemoveWaitingBlock(aFileHandle, aBlockID) && m_sd2server) {
        m_sd2server->UpperBlockPushAbort(aFileHandle, aBlockID, 0);
        if (IsSendingBlock(aFileHandle, aBlockID)) ShareBlockNext();
    }
    // The block has left the store, so its item goes as well (the 1): nothing would complete it
    // any more.
    if (block) RetrieveBlockRemoved(block.Get(), 1);
    ClearMembersBuffer(aFileHandle, aBlockID);
}

void CSDCliGroup::CancelShare(unsigned aFileHandle) {
    RT_INFO_TRACE_THIS("CSDCliGroup::CancelShare, fileId=" << aFileHandle);
    RT_ASSERTE_RETURN_VOID(m_sd2server);
    CRtAutoPtr<CSDCliGroup> self(this);
    // The queue is cleared of this file before ShareBlockNext runs, or the next push could pick up
    // another block of the very file being cancelled.
    m_waitingblocks.remove_if([aFileHandle](tagBlockHandle const& entry) { return entry.fileHandle == aFileHandle; });
    // Block 0 with the final 1 covers the whole file in a single message, where the variant for
    // one block passes its ID and 0.
    m_sd2server->UpperBlockPushAbort(aFileHandle, 0, 1);
    if (m_sending && m_sendingblock.fileHandle == aFileHandle) ShareBlockNext();
    IFMFile* fmFile = GetFMFile(aFileHandle);
    RT_ASSERTE_RETURN_TEXT(fmFile, "fmFile", );
    // The order matters: the items point into m_file2pullsvrnm and are dropped before the file's
    // counts, and the file itself goes only after its blocks have been walked.
    DropFileRetrieves(fmFile);
    m_file2pullsvrnm.erase(aFileHandle);
    RemoveFile(aFileHandle);
    ClearMembersBuffer(aFileHandle, 0);
}

// Block retrieving

void CSDCliGroup::RetrieveBlockRemoved(IFMBlock* aBlock, int aRemove) {
    auto found = m_retrieveblocks.find(aBlock);
    if (found == m_retrieveblocks.end()) return;
    CRtAutoPtr<CClientRetrieveItem> item(found->second);
    // With aRemove 0 only the request is taken back and the item stays for its sessions, as
    // ShareBlock needs.
    RetrieveBlockRcancel(item.Get());
    // Erased by key and not through the iterator, which may no longer be valid after the source
    // has been told.
    if (aRemove) m_retrieveblocks.erase(aBlock);
}

// Takes back the request at its source, if one is out, and leaves the item without a source. Data
// or results that still arrive from there are then refused by AcceptBlockData and
// OnDataPullResult.
void CSDCliGroup::RetrieveBlockRcancel(CRetrieveItem* aItem) {
    RT_ASSERTE_RETURN_TEXT(aItem, "retrieve", );
    if (CRtAutoPtr<CSDUser> source = aItem->GetCurRetrieve()) source->CancelRetrieve(aItem);
    aItem->SetCurRetrieve(nullptr);
}

CClientRetrieveItem* CSDCliGroup::GetRetrieve(IFMBlock* aBlock) const {
    auto found = m_retrieveblocks.find(aBlock);
    return found == m_retrieveblocks.end() ? nullptr : found->second.Get();
}

// Null when the file has no entry. The pointer leads into the table and is of no use once the
// file's entry is erased.
_SvrRequCount const* CSDCliGroup::GetServerCounts(unsigned aFileHandle) const {
    auto found = m_file2pullsvrnm.find(aFileHandle);
    return found == m_file2pullsvrnm.end() ? nullptr : &found->second;
}

// Length 0 with null data is how a session learns that its block is empty or will not come.
void CSDCliGroup::ConfirmEmpty(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID) {
    if (m_fileServiceSink) m_fileServiceSink->OnRetrieveBlockConfirm(this, aSession, aFileHandle, aBlockID, 0, nullptr);
}

int CSDCliGroup::RetrieveBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                               SDDataPriority aPriority) {
    RT_INFO_TRACE_THIS("CSDCliGroup::RetrieveBlock, fileId=" << aFileHandle << ", blockId=" << aBlockID
                                                            << ", pri=" << static_cast<int>(aPriority)
                                                            << ",userId=" << aSession);
    CRtAutoPtr<CSDCliGroup> self(this);
    if (aBlockID == 0) {
        ConfirmEmpty(aSession, aFileHandle, 0);
        return RT_OK;
    }
    // Only records the wish: the request itself goes out with a later RetrievePass. Several
    // sessions that want the same block thus share one item and one transfer.
    if (IFMBlock* block = GetFMBlock(aFileHandle, aBlockID, 1)) {
        AddRetrieveRequest(block, aFileHandle, aSession, aPriority);
        return RT_OK;
    }
    if (GetFMFile(aFileHandle)) {
        // The store refuses the block: no file description will bring it later.
        RT_WARNING_TRACE_THIS("CSDCliGroup::RetrieveBlock, no such block, fileId=" << aFileHandle
                                                                                  << ", blockId=" << aBlockID);
        ConfirmEmpty(aSession, aFileHandle, aBlockID);
        return RT_OK;
    }
    auto const& pending = GetPendingRetrieves();
    auto kept = pending.find(aFileHandle);
    // One request is kept per file, the one with the lowest block ID. With block 9 pending, a
    // request for 4 is put forward to replace it, while one for 12 is not.
    if (kept == pending.end() || kept->second.blockID > aBlockID) {
        _tagRetrieve request;
        request.requester = aSession;
        request.fileHandle = aFileHandle;
        request.blockID = aBlockID;
        request.priority = aPriority;
        // If the request cannot even be kept, nothing would answer it later, so the session gets
        // its empty confirmation now.
        if (RT_FAILED(KeepPendingRetrieve(request))) {
            ConfirmEmpty(aSession, aFileHandle, aBlockID);
            return RT_OK;
        }
    }
    RT_INFO_TRACE_THIS("CSDCliGroup::RetrieveBlock, GetFMBlock no file, wait for file update! fileId="
                       << aFileHandle << ", blockId=" << aBlockID << ", pri=" << static_cast<int>(aPriority)
                       << ",userId=" << aSession);
    return RT_OK;
}

// Finds or makes the block's item and adds the session to it. The item shares its file's server
// counts with the other items of that file, so the counts entry must outlive them all.
void CSDCliGroup::AddRetrieveRequest(IFMBlock* aBlock, unsigned aFileHandle, COrvoSID const& aSession,
                                     SDDataPriority aPriority) {
    CRtAutoPtr<CClientRetrieveItem>& item = m_retrieveblocks[aBlock];
    if (!item) {
        item = new (std::nothrow) CClientRetrieveItem(aBlock, aFileHandle, &m_file2pullsvrnm[aFileHandle]);
        if (!item) {
            // The lookup above has already made an empty slot. Left in place, it would be met as a
            // null item by the next walk over the table.
            m_retrieveblocks.erase(aBlock);
            ConfirmEmpty(aSession, aFileHandle, aBlock->GetBlockID());
            return;
        }
    }
    item->AddingRetrieve(aSession, aPriority);
}

// Accepts data only for a block that is wanted, not yet complete and asked of exactly this source.
// Late data from a cancelled request or an earlier source is thus turned away before it touches
// the block.
bool CSDCliGroup::AcceptBlockData(CSDUser* aSource, unsigned aFileHandle, unsigned aBlockID) {
    IFMBlock* block = GetFMBlock(aFileHandle, aBlockID, 0);
    CClientRetrieveItem* item = block ? GetRetrieve(block) : nullptr;
    if (!item || block->IsComplete() || item->GetCurRetrieve() != aSource) return false;
    return item->GetStatus() == BLOCK_STATUS_ASKED || item->GetStatus() == BLOCK_STATUS_P2P_ASKED;
}

void CSDCliGroup::RetrievePass() {
    // A copy: sinks and sources may change the table during a step.
    std::vector<CRtAutoPtr<CClientRetrieveItem> > items;
    for (auto& entry : m_retrieveblocks) items.push_back(entry.second);
    for (CRtAutoPtr<CClientRetrieveItem>& item : items) {
        // Each item takes one step per pass. A request cancelled here is not asked again at once
        // but in a later tick, when it is waiting again.
        switch (item->GetStatus()) {
            case BLOCK_STATUS_WAITING:
                RetrieveBlockRequest(item.Get());
                break;
            case BLOCK_STATUS_P2P_ASKED:
                // The most urgent blocks are not left with a peer. After the cancellation
                // RetrieveBlockRequest passes over owners for this priority and turns to the
                // server.
                if (item->GetPriority() == SDDATA_PRIORITY_HIGHEST) {
                    RetrieveBlockRcancel(item.Get());
                } else if (item->IsTimeOut()) {
                    // Our own requests keep a silent owner's link alive: it counts as failed, or
                    // the block would be asked of it for ever.
                    item->GetBlock()->SetOwner(item->GetCurRetrieve(), 0);
                    // Comes after SetOwner, which needs the current source that this call clears.
                    RetrieveBlockRcancel(item.Get());
                }
                break;
            case BLOCK_STATUS_COMPLETE:
                RetrieveBlockConfirm(item.Get());
                // The sink may have cancelled the block and asked for it again during the
                // confirmation. Only the item just confirmed is erased, not a new one under the
                // same block.
                if (GetRetrieve(item->GetBlock()) == item.Get()) m_retrieveblocks.erase(item->GetBlock());
                break;
            default:
                // A server that is too slow keeps its standing, unlike a peer: the request is only
                // withdrawn so that it can be made again.
                if (item->IsTimeOut()) RetrieveBlockRcancel(item.Get());
                break;
        }
    }
}

void CSDCliGroup::RetrieveBlockRequest(CClientRetrieveItem* aItem) {
    RT_ASSERTE_RETURN_TEXT(aItem && aItem->GetBlock(), "retrieve && retrieve->GetFMBlock()", );
    CRtAutoPtr<CSDUser> source;
    // Priorities grow less urgent as the number rises, so peers are tried for everything below the
    // highest.
    if (aItem->GetPriority() > SDDATA_PRIORITY_HIGHEST)
        source = dynamic_cast<CSDUser*>(aItem->GetBlock()->GetOwner());
    // The server is the fallback when no peer owns the block, and only while the file's counts
    // leave room and the link is authorized. If neither source serves, the item stays as it is for
    // the next pass.
    if (!source && aItem->ServerHasRoom() && m_sd2server && m_sd2server->IsAuthorized())
        source = m_sd2server.Get();
    // The source is noted only when it took the request. Otherwise the item would wait for an
    // answer from someone who was never asked.
    if (source && RT_SUCCEEDED(source->RetrieveaBlock(aItem))) aItem->SetCurRetrieve(source.Get());
}

// Hands the block to each waiting session. If the block cannot be read, the sessions still get a
// confirmation, with null data and length 0.
void CSDCliGroup::RetrieveBlockConfirm(CClientRetrieveItem* aItem) {
    RT_ASSERTE_RETURN_TEXT(aItem && aItem->GetBlock(), "retrieve && retrieve->GetFMBlock()", );
    IFMBlock* block = aItem->GetBlock();
    std::string bytes;
    bool read = false;
    if (block->IsComplete()) {
        CRtMessageBlock* data = nullptr;
        int rv = block->ReadData(0, block->GetBlockLen(), data);
        if (RT_FAILED(rv) || !data) {
            RT_ERROR_TRACE_THIS("CSDCliGroup::RetrieveBlockConfirm, ReadData failed. ret=" << rv);
        } else {
            // The bytes are copied out before any callback, so a sink that removes the block
            // during its call does not pull the data away from the sessions after it.
            CRtString const flat = data->FlattenChained();
            bytes.assign(flat.data(), flat.size());
            read = true;
        }
        if (data) data->DestroyChained();
    }
    unsigned const handle = aItem->GetFileHandle();
    unsigned const blockID = aItem->GetBlockID();
    std::list<COrvoSID>& sessions = aItem->GetSessions();
    while (!sessions.empty()) {
        COrvoSID const session = sessions.front();
        // Taken off the list before the call, so a session hears once even if the sink comes back
        // into the group. The list is emptied when there is no sink, too.
        sessions.pop_front();
        if (!m_fileServiceSink) continue;
        // All sessions are given the same buffer, valid only during the call. An empty block looks
        // the same to them as a failed read.
        unsigned char* data = read && !bytes.empty() ? reinterpret_cast<unsigned char*>(&bytes[0]) : nullptr;
        m_fileServiceSink->OnRetrieveBlockConfirm(this, session, handle, blockID,
                                                  data ? static_cast<unsigned>(bytes.size()) : 0, data);
    }
}

// Ends one request, whatever its outcome. Success and most failures leave the item in the table
// without a source, and RetrievePass then confirms the block if it is complete or asks for it
// again.
void CSDCliGroup::OnDataPullResult(IFMBlock* aBlock, int aResult, CSDUser* aUser) {
    RT_ASSERTE_RETURN_TEXT(aBlock && aUser, "fmBlock && user", );
    CRtAutoPtr<CSDCliGroup> self(this);
    CRtAutoPtr<CClientRetrieveItem> item(GetRetrieve(aBlock));
    if (!item) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::OnDataPullResult, get retrieve null! fmBlock="
                              << static_cast<void*>(aBlock));
        return;
    }
    unsigned const handle = item->GetFileHandle();
    unsigned const blockID = item->GetBlockID();
    // Only the source asked answers: a late word from an earlier source, such as the teardown of a
    // peer that already failed, must not undo the request out now.
    if (item->GetCurRetrieve() != aUser) {
        RT_WARNING_TRACE_THIS("CSDCliGroup::OnDataPullResult, not from the source asked, dropped. fileId="
                              << handle << ",blockID=" << blockID << ",aResult=" << aResult
                              << ",userID=" << aUser->GetNodeID());
        return;
    }
    _SvrRequCount const counts = m_file2pullsvrnm[handle];
    int result = aResult;
    if (aResult == RT_ERROR_PENDING) {
        RT_INFO_TRACE_THIS("CSDCliGroup::OnDataPullResult, fileId=" << handle << ",blockID=" << blockID
                                                                   << ", redirect... pullsvr.u="
                                                                   << static_cast<int>(counts.u)
                                                                   << ",pullsvr.o=" << static_cast<int>(counts.o));
        // A redirect is no success: the 1 makes a peer lose its place as owner below, so the next
        // pass looks for another source.
        result = 1;
    } else {
        RT_INFO_TRACE_THIS("CSDCliGroup::OnDataPullResult, fileId="
                           << handle << ",blockID=" << blockID << ",aResult=" << aResult
                           << ",userID=" << aUser->GetNodeID() << ",pullsvr.u=" << static_cast<int>(counts.u)
                           << ",pullsvr.o=" << static_cast<int>(counts.o));
    }
    bool const fromPeer = item->GetStatus() == BLOCK_STATUS_P2P_ASKED;
    if (CSDCliUser* link = fromPeer ? dynamic_cast<CSDCliUser*>(aUser) : nullptr) link->ForgetRetrieve(item.Get());
    // A peer that failed no longer counts as an owner, or the next pass might choose it again for
    // the same block.
    if (result != RT_OK && fromPeer) aBlock->SetOwner(aUser, 0);
    if (result == RT_OK) {
        if (fromPeer) {
            GetFlows().p2pRecvBytes += aBlock->GetBlockLen();
            // Only a block that came from a peer is announced as ours. One that came from the
            // server just adds to the server's byte count.
            if (m_sd2server) m_sd2server->UpperBlockNotify(handle, blockID, 1);
        } else {
            GetFlows().svrRecvBytes += aBlock->GetBlockLen();
        }
    }
    if (aResult == RT_ERROR_NOT_FOUND) {
        // The source has no such block: the sessions hear it as a failed read, never nothing.
        item->SetCurRetrieve(nullptr);
        // The item leaves the table before the sessions are told, so a sink that asks for the
        // block again gets a new item. The list of sessions is copied for the same reason.
        m_retrieveblocks.erase(aBlock);
        std::list<COrvoSID> const sessions = item->GetSessions();
        for (COrvoSID const& session : sessions) ConfirmEmpty(session, handle, blockID);
        return;
    }
    // Clearing the source lets the next pass deal with the item.
    item->SetCurRetrieve(nullptr);
}

void CSDCliGroup::CancelRetrieve(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                                 int aRemoveCache) {
    RT_INFO_TRACE_THIS("CSDCliGroup::CancelRetrieve, fileId=" << aFileHandle << ", blockId=" << aBlockID
                                                             << ", removecache=" << aRemoveCache
                                                             << ",userId=" << aSession);
    // The sessions waiting on the block are dropped together with its item: aSession serves only
    // the trace above.
    CRtAutoPtr<CSDCliGroup> self(this);
    IFMFile* fmFile = GetFMFile(aFileHandle);
    RT_ASSERTE_RETURN_TEXT(fmFile, "fmFile", );
    CRtAutoPtr<IFMBlock> block;
    if (aRemoveCache) {
        IFMBlock* removed = nullptr;
        fmFile->RemoveBlock(aBlockID, removed);
        block = removed;
        if (removed) removed->ReleaseReference();
        // The block is still held by the smart pointer after the release. Only complete blocks are
        // announced as owned, so only for those is the ownership withdrawn.
        if (removed && removed->IsComplete() && m_sd2server) m_sd2server->UpperBlockNotify(aFileHandle, aBlockID, 0);
    } else {
        block = GetFMBlock(aFileHandle, aBlockID, 0);
    }
    // Works without the store's copy: the item is found by the block's address, which the local
    // reference keeps valid.
    if (block) RetrieveBlockRemoved(block.Get(), 1);
}

// Cancels the retrieves of a whole file for all sessions and, with aRemoveCache, gives up its
// stored blocks as well.
void CSDCliGroup::CancelRetrieve(COrvoSID const& aSession, unsigned aFileHandle, int aRemoveCache) {
    RT_INFO_TRACE_THIS("CSDCliGroup::CancelRetrieve, fileId=" << aFileHandle << ", removecache=" << aRemoveCache
                                                             << ",userId=" << aSession);
    CRtAutoPtr<CSDCliGroup> self(this);
    IFMFile* fmFile = GetFMFile(aFileHandle);
    RT_ASSERTE_RETURN_TEXT(fmFile, "fmFile", );
    bool const atServer = DropFileRetrieves(fmFile);
    m_file2pullsvrnm.erase(aFileHandle);
    // One message ends all of the file's requests at the server, and it is sent only if at least
    // one was out there.
    if (atServer && m_sd2server) m_sd2server->BlockPullAbort(aFileHandle, 0, 1);
    if (!aRemoveCache) return;
    // The ownership is withdrawn before RemoveFile, while the blocks to be named can still be
    // listed.
    if (m_sd2server) FileOwnnBlocksNotify(fmFile, aFileHandle, 0);
    RemoveFile(aFileHandle);
}

// Drops the items of a file without telling their sessions. Requests at peers are cancelled one by
// one, while those at the server are only reported by the result, so that the caller can end them
// with a single message.
bool CSDCliGroup::DropFileRetrieves(IFMFile* aFile) {
    bool atServer = false;
    // A copy of the list, so that cancelling at a peer cannot disturb the walk. Blocks without an
    // item, and empty places in the list, are passed over.
    std::vector<IFMBlock*> const blocks = aFile->GetBlocks();
    for (IFMBlock* block : blocks) {
        if (!block) continue;
        CRtAutoPtr<CClientRetrieveItem> item(GetRetrieve(block));
        if (!item) continue;
        if (item->GetStatus() == BLOCK_STATUS_ASKED) atServer = true;
        if (item->GetStatus() == BLOCK_STATUS_P2P_ASKED) RetrieveBlockRcancel(item.Get());
        m_retrieveblocks.erase(block);
    }
    return atServer;
}
