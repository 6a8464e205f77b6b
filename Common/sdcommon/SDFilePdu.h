// The file messages: file descriptions (410) and the request for one file's description with its
// answer (418, 423).
#pragma once

#include <vector>

#include "SDFileID.h"
#include "sdpdu.h"
#include "sdrecords.h"

// 410, both ways: a list of file descriptions.
class CSDFileInfoUpdate : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_FILE_INFO_UPDATE, COUNT_LENGTH = 4 };

    CSDFileInfoUpdate();
    CSDFileInfoUpdate(COrvoSID const& aSource, COrvoSID const& aDestination, std::vector<tagFileInfo> const& aFiles);

    int Encode(CRtMessageBlock& aMb) const override;
    // The count is held against the bytes left (34 at least per record) before anything is
    // kept: 10001 when it cannot fit, or when a record cannot be read (those read before stay).
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    std::vector<tagFileInfo> const& GetFiles() const { return m_files; }

private:
    std::vector<tagFileInfo> m_files;
};

// 418, up: ask for the description of one file.
class CSDFileInfoRqst : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_FILE_INFO_RQST, BODY_LENGTH = 20 };

    CSDFileInfoRqst();
    CSDFileInfoRqst(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                    GUID const& aFileID);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetFileHandle() const { return m_fileHandle; }
    GUID const& GetFileID() const { return m_fileID; }

protected:
    explicit CSDFileInfoRqst(unsigned short aType);
    CSDFileInfoRqst(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                    unsigned aFileHandle, GUID const& aFileID);

private:
    unsigned m_fileHandle;
    GUID m_fileID;
};

// 423, down: the 418 body and the result.
class CSDFileInfoRspn : public CSDFileInfoRqst {
public:
    enum { PDU_TYPE = SD_FILE_INFO_RSPN };

    CSDFileInfoRspn();
    CSDFileInfoRspn(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                    GUID const& aFileID, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int GetResult() const { return m_result; }

private:
    int m_result;
};
