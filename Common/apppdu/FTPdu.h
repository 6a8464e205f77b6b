// The file-transfer PDUs: shared-file announcements, their answers, file status, block notices and
// searches, each a u16 type (4097 to 4103) and its fields; CFTPdu::StreamFrom makes one from a block.
#pragma once

#include "OrvoSID.h"
#include "RtByteStream.h"
#include "RtMessageBlock.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtString.h"

enum {
    // What CFTPdu::GetPduType gives when no type could be read.
    FT_PDU_TYPE_NONE = 4096,
    FT_PDU_SHARE_FILE_REQUEST = 4097,
    FT_PDU_SHARE_FILE_RESPONSE = 4098,
    FT_PDU_FILE_STATUS = 4099,
    FT_PDU_FILE_BLOCK = 4100,
    FT_PDU_SEARCH_FILE_REQUEST = 4101,
    FT_PDU_SEARCH_FILE_RESPONSE = 4102,
    FT_PDU_SHARE_FILE_REQUEST_EX = 4103,
    FT_PDU_TYPE_FIRST = FT_PDU_SHARE_FILE_REQUEST,
    FT_PDU_TYPE_LAST = FT_PDU_SHARE_FILE_REQUEST_EX
};

// The reference count is not used: it stays 0 and the receiver deletes a decoded PDU itself.
class CFTPdu : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // Reads the fields that follow the type; a short block shows as a failed stream. Returns true.
    virtual bool StreamFrom(CRtByteStreamIntel& aStream) = 0;
    // Writes the type and the fields; whether they fitted shows in the stream. Returns true.
    virtual bool StreamTo(CRtByteStreamIntel& aStream) const = 0;
    // The bytes StreamTo writes.
    virtual unsigned GetStreamLength() const = 0;
    virtual unsigned short GetPduType() const = 0;

    // A new PDU for the block's type and fields, or null (short block, unknown type, no memory,
    // fields running past the block). The caller deletes it.
    static CFTPdu* StreamFrom(CRtMessageBlock& aBlock);
    // The next u16 of the stream, or FT_PDU_TYPE_NONE when there is none.
    static unsigned short GetPduType(CRtByteStreamIntel& aStream);
};

// Field coders: a PDU lists its fields once, in wire order, for all three.
class CFTPduFieldWriter {
public:
    explicit CFTPduFieldWriter(CRtByteStreamIntel& aStream) : m_Stream(aStream) {}
    template <class T>
    CFTPduFieldWriter& operator()(T const& aField) {
        m_Stream << aField;
        return *this;
    }

private:
    CRtByteStreamIntel& m_Stream;
};

class CFTPduFieldReader {
public:
    explicit CFTPduFieldReader(CRtByteStreamIntel& aStream) : m_Stream(aStream) {}
    template <class T>
    CFTPduFieldReader& operator()(T& aField) {
        m_Stream >> aField;
        return *this;
    }

private:
    CRtByteStreamIntel& m_Stream;
};

class CFTPduFieldLength {
public:
    CFTPduFieldLength& operator()(unsigned short) { return Add(2); }
    CFTPduFieldLength& operator()(unsigned) { return Add(4); }
    CFTPduFieldLength& operator()(int) { return Add(4); }
    CFTPduFieldLength& operator()(COrvoSID const&) { return Add(COrvoSID::WIRE_LENGTH); }
    CFTPduFieldLength& operator()(CRtString const& aText) {
        return Add(2 + static_cast<unsigned>(aText.size()));
    }
    unsigned Get() const { return m_nLength; }

private:
    CFTPduFieldLength& Add(unsigned aBytes) {
        m_nLength += aBytes;
        return *this;
    }

    unsigned m_nLength = 0;
};

// The three codings of a PDU whose class lists its fields in
// template <class SelfT, class CoderT> static void Fields(SelfT&, CoderT&).
template <class DerivedT, unsigned short TypeT>
class CFTPduT : public CFTPdu {
public:
    enum { PDU_TYPE = TypeT };

    bool StreamFrom(CRtByteStreamIntel& aStream) override {
        CFTPduFieldReader reader(aStream);
        DerivedT::Fields(static_cast<DerivedT&>(*this), reader);
        return true;
    }
    bool StreamTo(CRtByteStreamIntel& aStream) const override {
        aStream << static_cast<unsigned short>(TypeT);
        CFTPduFieldWriter writer(aStream);
        DerivedT::Fields(static_cast<DerivedT const&>(*this), writer);
        return true;
    }
    unsigned GetStreamLength() const override {
        CFTPduFieldLength length;
        length(static_cast<unsigned short>(TypeT));
        DerivedT::Fields(static_cast<DerivedT const&>(*this), length);
        return length.Get();
    }
    unsigned short GetPduType() const override { return TypeT; }
};

// The part of a file announcement after its texts: size, handle, block size, two words, the owner
// and a last word.
struct CFTShareFileInfo {
    CFTShareFileInfo() = default;
    CFTShareFileInfo(unsigned aFileSize, unsigned aFileHandle, unsigned aBlockSize, unsigned aWord1,
                     unsigned aWord2, COrvoSID const& aOwnerNodeId, CRtString const& aOwnerName,
                     unsigned aLastWord)
        : m_dwFileSize(aFileSize),
          m_dwFileHandle(aFileHandle),
          m_dwBlockSize(aBlockSize),
          m_dwWord1(aWord1),
          m_dwWord2(aWord2),
          m_OwnerNodeId(aOwnerNodeId),
          m_strOwnerName(aOwnerName),
          m_dwLastWord(aLastWord) {}

    unsigned m_dwFileSize = 0;
    unsigned m_dwFileHandle = 0;
    unsigned m_dwBlockSize = 0;
    unsigned m_dwWord1 = 0;
    unsigned m_dwWord2 = 0;
    COrvoSID m_OwnerNodeId;
    // UTF-8.
    CRtString m_strOwnerName;
    unsigned m_dwLastWord = 0;

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_dwFileSize)(aSelf.m_dwFileHandle)(aSelf.m_dwBlockSize)(aSelf.m_dwWord1)(
            aSelf.m_dwWord2)(aSelf.m_OwnerNodeId)(aSelf.m_strOwnerName)(aSelf.m_dwLastWord);
    }
};

// 4097: a shared file, announced by a peer.
class CFTPduShareFileRequest : public CFTPduT<CFTPduShareFileRequest, FT_PDU_SHARE_FILE_REQUEST>,
                               public CFTShareFileInfo {
public:
    CFTPduShareFileRequest() = default;
    CFTPduShareFileRequest(CRtString const& aFilePath, CRtString const& aSecondText, unsigned aFileSize,
                           unsigned aFileHandle, unsigned aBlockSize, unsigned aWord1, unsigned aWord2,
                           COrvoSID const& aOwnerNodeId, CRtString const& aOwnerName, unsigned aLastWord);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFilePath)(aSelf.m_strSecondText);
        CFTShareFileInfo::Fields(aSelf, aCoder);
    }

    CRtString m_strFilePath;
    CRtString m_strSecondText;
};

// 4098: the answer to a share or a search.
class CFTPduShareFileResponse : public CFTPduT<CFTPduShareFileResponse, FT_PDU_SHARE_FILE_RESPONSE> {
public:
    CFTPduShareFileResponse() = default;
    CFTPduShareFileResponse(CRtString const& aFile, unsigned aFileHandle, int aResult,
                            CRtString const& aText);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFile)(aSelf.m_dwFileHandle)(aSelf.m_nResult)(aSelf.m_strText);
    }

    CRtString m_strFile;
    unsigned m_dwFileHandle = 0;
    int m_nResult = 0;
    CRtString m_strText;
};

// 4099: a cancelled transfer or a deleted file.
class CFTPduFileStatus : public CFTPduT<CFTPduFileStatus, FT_PDU_FILE_STATUS> {
public:
    // Upload cancelled or file deleted; download cancelled.
    enum { FILE_STATUS_REMOVED = 3, FILE_STATUS_DOWNLOAD_CANCELLED = 4 };

    CFTPduFileStatus() = default;
    CFTPduFileStatus(CRtString const& aFile, unsigned aFileHandle, int aStatus);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFile)(aSelf.m_dwFileHandle)(aSelf.m_nStatus);
    }

    CRtString m_strFile;
    unsigned m_dwFileHandle = 0;
    int m_nStatus = 0;
};

// 4100: a block notice.
class CFTPduFileBlock : public CFTPduT<CFTPduFileBlock, FT_PDU_FILE_BLOCK> {
public:
    CFTPduFileBlock() = default;
    CFTPduFileBlock(CRtString const& aFile, unsigned aWord, unsigned aBlockNumber);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFile)(aSelf.m_dwWord)(aSelf.m_dwBlockNumber);
    }

    CRtString m_strFile;
    unsigned m_dwWord = 0;
    unsigned m_dwBlockNumber = 0;
};

// 4101: a search for files.
class CFTPduSearchFileRequest : public CFTPduT<CFTPduSearchFileRequest, FT_PDU_SEARCH_FILE_REQUEST> {
public:
    // Pending uploads resumed; the search after re-enrolment.
    enum { SEARCH_RESUME_UPLOADS = 8193, SEARCH_AFTER_REENROLL = 8194 };

    CFTPduSearchFileRequest() = default;
    CFTPduSearchFileRequest(CRtString const& aFile, unsigned aFileHandle, unsigned short aSearchKind);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFile)(aSelf.m_dwFileHandle)(aSelf.m_wSearchKind);
    }

    CRtString m_strFile;
    unsigned m_dwFileHandle = 0;
    unsigned short m_wSearchKind = 0;
};

// 4102: the answer to a search.
class CFTPduSearchFileResponse : public CFTPduT<CFTPduSearchFileResponse, FT_PDU_SEARCH_FILE_RESPONSE> {
public:
    CFTPduSearchFileResponse() = default;
    CFTPduSearchFileResponse(CRtString const& aFile, unsigned aFileHandle, unsigned short aValue1,
                             unsigned short aValue2);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFile)(aSelf.m_dwFileHandle)(aSelf.m_wValue1)(aSelf.m_wValue2);
    }

    CRtString m_strFile;
    unsigned m_dwFileHandle = 0;
    unsigned short m_wValue1 = 0;
    unsigned short m_wValue2 = 0;
};

// 4103: a shared file, as this system announces it (block size 65536, the own node as owner). The
// path is kept as received: the receiver, not the PDU, makes a safe file name of it.
class CFTPduShareFileRequestEx : public CFTPduT<CFTPduShareFileRequestEx, FT_PDU_SHARE_FILE_REQUEST_EX>,
                                 public CFTShareFileInfo {
public:
    enum { DEFAULT_BLOCK_SIZE = 65536 };

    CFTPduShareFileRequestEx() = default;
    CFTPduShareFileRequestEx(CRtString const& aFirstText, CRtString const& aFilePath,
                             CRtString const& aThirdText, unsigned aFileSize, unsigned aFileHandle,
                             unsigned aBlockSize, unsigned aWord1, unsigned aWord2,
                             COrvoSID const& aOwnerNodeId, CRtString const& aOwnerName, unsigned aLastWord);

    template <class SelfT, class CoderT>
    static void Fields(SelfT& aSelf, CoderT& aCoder) {
        aCoder(aSelf.m_strFirstText)(aSelf.m_strFilePath)(aSelf.m_strThirdText);
        CFTShareFileInfo::Fields(aSelf, aCoder);
    }

    CRtString m_strFirstText;
    CRtString m_strFilePath;
    CRtString m_strThirdText;
};
