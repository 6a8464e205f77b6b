/*
 * Joins the document model to the conference session as the top of the upward chain. Application
 * commands enter through SendCommend and go to the document manager; incoming messages are routed
 * by their type to the manager or the NDF provider. In the other direction, the model's sends and
 * share-data requests end in the session, and its reports end in the sink. Messages to all
 * participants depend on the channel id that SetDefChannel picks up and DsEnrolled(0) clears.
 */
#include "Ds.h"

#include <new>

#include "DSCmd.h"
#include "DSDocManager.h"
#include "DsNdfProvider.h"
#include "DsPdu.h"
#include "EMArchive.h"
#include "RtLog.h"

namespace {

// Commands 1 to 15, 17 and 19 go to the document manager.
const unsigned kManagerCommands = 0xAFFFE;
const int kLastCommand = 19;
// Every document-sharing message goes to all participants with this word.
const unsigned kSendFlag = 1;

// Role bit of the cloud-recording client.
const unsigned kRoleCloudRecord = 0x20000u;

char const kDefChannelAll[] = "def_channel_all";
char const kDefChannelAllUser[] = "def_channel_alluser";

bool IsManagerCommand(int aType) {
    // The range is checked first because a shift by a negative count or by 32 and more is
    // undefined. For type 17 the shifted mask is 5, whose low bit is set, so it is accepted; for
    // type 16 it is 10, so it is refused.
    return aType >= 0 && aType <= kLastCommand && ((kManagerCommands >> aType) & 1u);
}

}  // namespace

// The manager and the provider are null when their allocation fails, which is why the methods
// below test them before use.
CDs::CDs()
    : m_pSink(nullptr),
      m_pDocManager(new (std::nothrow) CDSDocManager(this)),
      m_pNdfProvider(new (std::nothrow) CDsNdfProvider(*this)),
      m_dwChanAll(0),
      m_dwChanUserTop(0),
      m_dwChanUserOnly(0),
      m_dwChanTopServer(0),
      m_bdsEnrolled(0) {
    m_session.OpenWith(this);
}

CDs::~CDs() {
    // Released here by hand while the session and the other members still exist, so that calls the
    // documents make up the chain during their destruction still find a working object.
    m_pDocManager.reset();
    m_pNdfProvider.reset();
}

int CDs::SendCommend(void* aCommand) {
    if (!aCommand) {
        RT_ERROR_TRACE("CDs::SendCommend the cmd object is NULL!!");
        return RT_ERROR_FAILURE;
    }
    CDSCmdBase* command = static_cast<CDSCmdBase*>(aCommand);
    int type = command->GetCmdType();
    if (IsManagerCommand(type)) return m_pDocManager ? m_pDocManager->SendCommand(command) : RT_ERROR_FAILURE;
    // A type without a manager bit, such as 18, is only logged and still answers 0, so a result of
    // 0 does not prove that a command was carried out.
    if (type == DSCMD_BASE) {
        RT_ERROR_TRACE("CDs::SendCommend receive a DSCMD_BASE commend is crazy!!");
    } else {
        RT_ERROR_TRACE("CDs::SendCommend the cmd type is not find.!!");
    }
    return 0;
}

int CDs::SetSink(IDsSink* aSink) {
    m_pSink = aSink;
    return 0;
}

int CDs::Attach(ISessionClient* aSession) {
    RT_INFO_TRACE("int CDs::Attach(ISessionClient* pSession) pSession:" << (void*)aSession);
    // A null session is logged and answered with 0, and the present session is left alone.
    if (!aSession) {
        RT_ERROR_TRACE("CDs::Attach pSession is NULL");
        return 0;
    }
    m_session.OpenWith(this);
    return m_session.Attach(aSession);
}

int CDs::Detach(int aReason) {
    // The channel ids are cleared before the session is detached, and the documents are deleted
    // after it. The caller gets the session's result. Unlike OnDetachNotify, which keeps the
    // documents, this empties the model.
    DsEnrolled(0);
    int result = m_session.Detach(aReason);
    if (m_pDocManager) m_pDocManager->DeleteAllDocuments();
    return result;
}

int CDs::SetUserInfo(COrvoRosterInfo const& aInfo) {
    m_ownRoster = aInfo;
    if (m_pDocManager) {
        // The same identifier word serves the manager as both user id and node id.
        unsigned node = aInfo.GetNodeId().GetBuffer();
        m_pDocManager->SetRosterInfo(aInfo);
        m_pDocManager->SetUserID(node);
        m_pDocManager->SetNodeID(node);
    }
    return 0;
}

int CDs::SetConfData(IConfData* aConfData) {
    if (m_pDocManager) m_pDocManager->SetConfData(aConfData);
    return 0;
}

int CDs::SendData(unsigned aLength, unsigned char* aData) {
    // The target is the id of the def_channel_all channel. Before SetDefChannel has seen that
    // channel, and again after DsEnrolled(0), the id is 0.
    return SendData(COrvoSID(m_dwChanUserTop), DATA_PRIORITY_URGENT, kSendFlag, aLength, aData);
}

// The model goes on whatever a send answers; a failure is only noted.
int CDs::SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                  unsigned char* aData) {
    int result = m_session.SendData(aDest, aPriority, aFlag, aLength, aData);
    if (result != 0) RT_WARNING_TRACE("CDs::SendData, failed: " << result << ", length " << aLength);
    return result;
}

int CDs::OnCommand(CDSCmdBase* aCommand) {
    RT_INFO_TRACE("CDs::OnCommand(CDSCmdBase* pNewCmd)");
    // The sink gets the caller's own pointer, often to an object on the stack, so it must copy
    // what it wants to keep. Without a sink the command is dropped and the answer is still 0.
    if (m_pSink) m_pSink->OnCommend(aCommand);
    return 0;
}

int CDs::GetOption(unsigned aType, void* aValue) { return m_session.GetOption(aType, aValue); }

int CDs::EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return m_session.EncryptData(aIn, aLength, aOut, aOutLength);
}

int CDs::DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return m_session.DecryptData(aIn, aLength, aOut, aOutLength);
}

int CDs::SetFirstShareData(unsigned aFile, unsigned aBlock) { return m_session.SetFirstShareData(aFile, aBlock); }

int CDs::AllocFileHandle(unsigned& aFile, CRtString const& aName, unsigned aBegBlock, unsigned aBlockNum) {
    return m_session.AllocFileHandle(aFile, aName, aBegBlock, aBlockNum);
}

int CDs::SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData, int aForce) {
    return m_session.SendShareData(aFile, aBlock, aLength, aData, aForce);
}

int CDs::RetrieveShareData(unsigned aFile, unsigned aBlock, unsigned aCount, int aPriority, int aFlag) {
    return m_session.RetrieveShareData(aFile, aBlock, aCount, aPriority, aFlag);
}

int CDs::CancelAllShareData(unsigned aFile) { return m_session.CancelAllShareData(aFile); }

int CDs::CancelAllRetriveData(unsigned aFile, int aRemoveCache) {
    return m_session.CancelAllRetriveData(aFile, aRemoveCache);
}

// The session went away: the documents stay, but none of them is known to be on the server now.
void CDs::OnDetachNotify(int) {
    DsEnrolled(0);
    if (m_pDocManager) m_pDocManager->ClearAllDocsInServerStatus();
}

void CDs::DsEnrolled(int aFlag) {
    m_bdsEnrolled = aFlag;
    RT_INFO_TRACE("void CDs::DsEnrolled( BOOL bFlag ) m_bdsEnrolled: " << aFlag);
    // Enrolling leaves the channel ids alone, since they come from SetDefChannel; only leaving
    // resets them, so that ids of the old session are not used in the next one.
    if (aFlag) return;
    m_dwChanAll = 0;
    m_dwChanUserTop = 0;
    m_dwChanUserOnly = 0;
}

void CDs::SetDefChannel(unsigned aCount, CUpdateChannel const* aUpdates) {
    if (!aUpdates) return;
    for (unsigned i = 0; i < aCount; ++i) {
        CUpdateChannel const& update = aUpdates[i];
        COrvoChannel const& channel = update.GetChannel();
        // Only additions of the default channel type count. A removal is passed over, so an id
        // stays until a later addition replaces it or DsEnrolled(0) clears it.
        if (update.GetUpdateType() != DEF_CHANNEL_ACTION_ADD || channel.GetType() != DEF_CHANNEL_TYPE) continue;
        unsigned id = channel.GetChannelId().GetBuffer();
        // One channel supplies both ids, and m_dwChanUserTop is the one SendData uses for messages
        // to everybody.
        if (channel.GetName() == kDefChannelAll) {
            m_dwChanAll = id;
            m_dwChanUserTop = id;
        } else if (channel.GetName() == kDefChannelAllUser) {
            m_dwChanUserOnly = id;
        }
    }
}

void CDs::OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aUpdates) {
    if (!m_pDocManager || !aUpdates) return;
    for (unsigned i = 0; i < aCount; ++i) {
        COrvoSID const& node = aUpdates[i].GetRecord().GetNodeId();
        if (aUpdates[i].GetUpdateType() == UPDATE_TYPE_ADD) {
            COrvoRosterInfo record;
            // The role is read from the roster the manager can look up, not from the update
            // itself, so a node it cannot find, shown by a negative result, is ignored. A role of
            // 0x20001 passes the test because other bits do not matter.
            if (m_pDocManager->GetRosterInfo(node.GetBuffer(), record) >= 0 &&
                (record.GetRole() & kRoleCloudRecord))
                m_pDocManager->SetReocrdUserNodeID(node);
        } else if (aUpdates[i].GetUpdateType() == UPDATE_TYPE_DELETE && node == m_pDocManager->GetReocrdUserNodeID()) {
            // An empty id marks that no recording client is known. Only the departure of the
            // remembered node clears it; other departures change nothing.
            m_pDocManager->SetReocrdUserNodeID(COrvoSID());
        }
    }
}

void CDs::OnReceiveData(COrvoSID const& aSource, COrvoSID const&, DATA_Priority, unsigned, unsigned aLength,
                        unsigned char* aData, unsigned) {
    if (!aData) {
        RT_ERROR_TRACE("void CDs::OnReceiveData: Pdata is null ");
        return;
    }
    // The bytes are lent for the call: read in place.
    CEMMemArchive archive(aData, aLength, 0);
    // The base class reads just the common header, enough to learn the type before a full parse is
    // chosen.
    CDsPduBase header;
    header.SerializeFromArchive(archive);
    // The later parsers expect the whole message, header included, so the archive goes back to the
    // start before it is handed on.
    archive.Seek(CEMArchive::ILSeekBegin, 0);
    unsigned short type = header.GetPduType();
    RT_INFO_TRACE("CDs::OnReceiveData,GetPduType" << type);
    switch (type) {
        case DS_PDU_TYPE_ENROLL_SERVER_INFO:
        case DS_PDU_TYPE_PD_PAGE:
        case DS_PDU_TYPE_ANNOTATION:
        case DS_PDU_TYPE_PD_DOCUMENT_V25:
        case DS_PDU_TYPE_PD_PAGE_V25:
        case DS_PDU_TYPE_SYNC_V25:
            // The manager receives the raw bytes instead of this archive and makes its own pass
            // over them from the first byte.
            if (m_pDocManager) m_pDocManager->OnReceiveData(type, aSource, aLength, aData);
            return;
        case DS_PDU_TYPE_PRIVILEGE: {
            CDsPduPrivilege privilege;
            privilege.SerializeFromArchive(archive);
            return;
        }
        case DS_PDU_TYPE_NDF_ANNOTATION:
        case DS_PDU_TYPE_NDF_ANNOTATION_EX:
        case DS_PDU_TYPE_NDF_DATA:
            if (m_pNdfProvider) m_pNdfProvider->Handle_NDF_Pdu(archive);
            return;
        // Messages of other types are dropped; the trace above is their only sign.
        default: return;
    }
}

void CDs::OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData) {
    // The manager takes the data before the length, the reverse of the order in this callback.
    if (m_pDocManager) m_pDocManager->OnRetrieveShareDataConfirm(aFile, aBlock, aData, aLength);
}
