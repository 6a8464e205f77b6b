// Share-data members and groups for the tests of the group and its links: CFakeSDUser records every
// message the group hands it and, given a regulator, encodes each into it as a link does;
// CCountedRegulator is the regulator with its link's count; CTestSDGroup is a counted group
// whose file-service operations and hooks are recorded. Header only: the support library does not
// see sharedata.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "RtMessageBlock.h"
#include "RtReferenceControl.h"
#include "SDGroup.h"
#include "SDUser.h"
#include "SDUserRegulator.h"
#include "sdcliuser.h"
#include "sdpdu.h"

namespace rttest {

// The regulator with the count its link gives it.
typedef CSDCliUserRegulator CCountedRegulator;

// One message as the member was handed it.
struct CSentPdu {
    unsigned short m_wType = 0;
    std::string m_Bytes;  // encoded, when the member records bytes
    int m_nResult = 0;
};

class CFakeSDUser : public CSDUser {
public:
    CFakeSDUser(COrvoSID const& aNodeID, CSDGroup* aGroup) : CSDUser(aNodeID, aGroup) {}

    // Through the regulator when there is one (its result returned), else recorded with m_nResult.
    int SendData(CSDPduBase* aPdu) override {
        CSentPdu sent;
        sent.m_wType = aPdu->GetType();
        CRtMessageBlock block(static_cast<unsigned>(aPdu->GetLength()));
        int rv = aPdu->Encode(block);
        if (m_bRecordBytes && RT_SUCCEEDED(rv)) sent.m_Bytes = block.FlattenChained();
        if (RT_SUCCEEDED(rv)) rv = GetRegulator() ? GetRegulator()->SendData(block) : m_nResult;
        block.DestroyChained();
        sent.m_nResult = rv;
        m_Sent.push_back(sent);
        return rv;
    }
    void ClearBuffer(unsigned aFileHandle, unsigned aBlockID) override {
        m_Clears.emplace_back(aFileHandle, aBlockID);
        if (GetRegulator()) GetRegulator()->ClearData(aFileHandle, aBlockID);
    }
    void Destory() override {
        ++m_nDestoryCalls;
        CSDUser::Destory();
    }

    // Messages of one type, in order.
    std::vector<CSentPdu> SentOf(unsigned short aType) const {
        std::vector<CSentPdu> found;
        for (CSentPdu const& sent : m_Sent)
            if (sent.m_wType == aType) found.push_back(sent);
        return found;
    }

    std::vector<CSentPdu> m_Sent;
    std::vector<std::pair<unsigned, unsigned> > m_Clears;
    int m_nDestoryCalls = 0;
    int m_nResult = 0;
    // Off for large blocks, whose bytes are not worth a copy.
    bool m_bRecordBytes = true;

protected:
    ~CFakeSDUser() override = default;
};

// A client group as far as these tests need one: counted, its file-service operations recorded.
class CTestSDGroup : public CSDGroup, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    explicit CTestSDGroup(CSDGroupInfo const& aInfo) : CSDGroup(aInfo) {}

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    int Register(ISDFileServiceSink*) override { return RT_OK; }
    void Unregister() override {}
    unsigned GetFileID4FM(GUID const&) override { return 0; }
    unsigned GetNewFileID(CRtString const&, unsigned, unsigned) override { return 0; }
    int ShareBlock(COrvoSID const&, unsigned, unsigned, unsigned, unsigned char*, SDDataPriority, int) override {
        return RT_OK;
    }
    int ShareBlockFirst(unsigned, unsigned) override { return RT_OK; }
    void CancelShare(unsigned, unsigned) override {}
    void CancelShare(unsigned) override {}
    int RetrieveBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                      SDDataPriority aPriority) override {
        m_Retrieves.push_back({aSession, aFileHandle, aBlockID, aPriority});
        return RT_OK;
    }
    void CancelRetrieve(COrvoSID const&, unsigned, unsigned, int) override {}
    void CancelRetrieve(COrvoSID const&, unsigned, int) override {}
    GUID const& GetFMFileID(unsigned) override { return FMFileID_None; }
    void SnapshotFile(unsigned, GUID const&) override {}

    void OnDataPullResult(IFMBlock* aBlock, int aResult, CSDUser* aSource) override {
        m_Results.push_back({aBlock->GetBlockID(), aResult, aSource});
    }
    void OnDataPullNoData(IFMBlock* aBlock, unsigned) override { m_NoData.push_back(aBlock->GetBlockID()); }
    void UpperBlocksNotify(unsigned aFileHandle, std::vector<unsigned> const& aBlockIDs, int) override {
        m_Lost.push_back({aFileHandle, aBlockIDs});
    }

    struct CResult {
        unsigned blockID;
        int result;
        CSDUser* source;
    };
    std::vector<_tagRetrieve> m_Retrieves;
    std::vector<CResult> m_Results;
    std::vector<unsigned> m_NoData;
    std::vector<std::pair<unsigned, std::vector<unsigned> > > m_Lost;

protected:
    ~CTestSDGroup() override = default;
};

}  // namespace rttest
