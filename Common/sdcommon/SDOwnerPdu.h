// The owner messages: where a block's owners are (408, a redirect) and which blocks the sender now
// holds or has dropped (409).
#pragma once

#include <memory>
#include <vector>

#include "sdpdu.h"
#include "sdrecords.h"

// 408, down: the owners of a block a requester may fetch it from. The destination is repeated in
// the body, and the decoded destination is that copy. A notice built for sending refers to the
// caller's records; a decoded one owns its array.
class CSDDataInfoNotify : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_INFO_NOTIFY, FIXED_BODY_LENGTH = 22, MIN_OWNER_LENGTH = 21 };

    CSDDataInfoNotify();
    // aOwners (aCount records) is borrowed until the notice is encoded.
    CSDDataInfoNotify(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                      unsigned aBlockID, unsigned short aCount, SDDataAddressItem const* aOwners);

    // 10001 also when the count names records that are not there.
    int Encode(CRtMessageBlock& aMb) const override;
    // The count is held against the bytes left (21 at least per record) before the array is
    // made: 10001 when it cannot fit, 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const { return m_blockID; }
    unsigned short GetCount() const { return m_addrNum; }
    // Null when the count is 0.
    SDDataAddressItem const* GetOwners() const { return m_pOwners; }

private:
    unsigned m_fileHandle;
    unsigned m_blockID;
    unsigned short m_addrNum;
    SDDataAddressItem const* m_pOwners;                 // what is encoded: borrowed or m_pDataAddress
    std::unique_ptr<SDDataAddressItem[]> m_pDataAddress;  // received
};

// 409, up: the blocks of one file the sender holds (own 1) or no longer holds (own 0).
class CSDDataOwnnNotify : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_OWNN_NOTIFY, FIXED_BODY_LENGTH = 16, BLOCK_ID_LENGTH = 4 };

    CSDDataOwnnNotify();
    CSDDataOwnnNotify(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle, int aOwn);

    int Encode(CRtMessageBlock& aMb) const override;
    // The count is held against the bytes left before the ID array is made: 10001 when it cannot
    // fit, 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    void AddBlock(unsigned aBlockID);
    void SetBlocks(std::vector<unsigned> const& aBlockIDs);
    // 10001 when aIndex is not below the count.
    int GetBlockID(unsigned aIndex, unsigned* aBlockID) const;

    unsigned GetFileHandle() const { return m_fileHandle; }
    int GetOwn() const { return m_own; }
    unsigned GetCount() const { return m_count; }

private:
    unsigned m_fileHandle;
    int m_own;
    int m_reserved;
    unsigned m_count;
    std::vector<unsigned> m_blockIDs;           // to send
    std::unique_ptr<unsigned[]> m_decBlockIDs;  // received
};
