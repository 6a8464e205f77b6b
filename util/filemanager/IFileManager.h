// The block store as the share-data group sees it: the process-wide file manager (IFileManager),
// its cached files (IFMFile) and blocks (IFMBlock), and the sink of an asynchronous block read.
#pragma once

#include <vector>

#include "ISDUser.h"
#include "RtAutoPtr.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "SDFileID.h"
#include "sdrecords.h"

class IFMBlock;
class IFMFile;

// A pending request of a node for a block.
struct tagFMRetrieve {
    CRtAutoPtr<ISDUser> m_userNode;
    SDDataPriority m_priority = SDDATA_PRIORITY_NORMAL;
};

class IFMBlockSink {
public:
    virtual void OnDataReady(IFMBlock* aBlock, int aResult) = 0;

protected:
    virtual ~IFMBlockSink() = default;
};

class IFMBlock : public IRtReferenceControl {
public:
    // What GetRetrieveType advises for a pending request.
    enum { RETRIEVE_WAIT = 0, RETRIEVE_SEND = 1, RETRIEVE_REDIRECT = 2, RETRIEVE_REFUSE = 3 };

    virtual int WriteData(unsigned aTotalLen, unsigned aDataPos, CRtMessageBlock& aData) = 0;
    // The caller owns the returned chain and destroys it (DestroyChained).
    virtual int ReadData(unsigned aReadPos, unsigned aReadLen, CRtMessageBlock*& aData) = 0;
    virtual int ReadData(IFMBlockSink* aSink) = 0;
    virtual int CancelReadData(IFMBlockSink* aSink) = 0;
    virtual IFMFile* GetIFMFile() = 0;
    virtual GUID const& GetFileHandle() const = 0;
    virtual unsigned GetBlockID() const = 0;
    virtual unsigned GetBlockLen() const = 0;
    virtual unsigned GetBlockPos() const = 0;
    virtual CRtMessageBlock* GetWholeData() = 0;
    virtual bool IsComplete() const = 0;
    virtual bool IsInMemory() const = 0;
    virtual bool IsVaild() const = 0;
    virtual int SetOwner(ISDUser* aUser, int aOwn) = 0;
    virtual bool HasOwner() const = 0;
    virtual ISDUser* GetOwner() = 0;
    // aCount: in, the room in aItems; out, the entries filled.
    virtual int GetRedirectAddrs(tagFMRetrieve const& aRetrieve, unsigned short& aCount, SDDataAddressItem* aItems) = 0;
    virtual int AddRetrieve(ISDUser* aUser, SDDataPriority aPriority) = 0;
    // 1 when an entry was removed, else 0.
    virtual int CancelRetrieve(ISDUser* aUser) = 0;
    virtual std::vector<tagFMRetrieve>& GetRetrieves() = 0;
    virtual int GetRetrieveType(tagFMRetrieve const& aRetrieve) = 0;
    // Frees idle data; whether data is still in memory.
    virtual bool FreeMemory() = 0;

protected:
    ~IFMBlock() override = default;
};

class IFMFile : public IRtReferenceControl {
public:
    virtual int GetBlock(IFMBlock*& aBlock, unsigned aBlockID, int aCreate) = 0;
    virtual int RemoveBlock(unsigned aBlockID, IFMBlock*& aBlock) = 0;
    // Slot k holds block blockBeg + k, or null.
    virtual std::vector<IFMBlock*> const& GetBlocks() = 0;
    virtual int CancelRetrieve(ISDUser* aUser, int aAlsoOwner) = 0;
    virtual tagFileInfo const& GetFileInfo() = 0;
    virtual int UpdateFileInfo(tagFileInfo const& aInfo) = 0;

protected:
    ~IFMFile() override = default;
};

class IFileManager {
public:
    static IFileManager* Instance();

    virtual int Initialize(CRtString const& aDataDir, unsigned short aClearDays, int aIsServer) = 0;
    virtual int UnInitialize() = 0;
    virtual int CreateFile(IFMFile*& aFile, tagFileInfo const& aInfo) = 0;
    virtual int GetFile(IFMFile*& aFile, GUID const& aFileID, int aLoad) = 0;
    virtual int GetFileBlock(IFMBlock*& aBlock, GUID const& aFileID, unsigned aBlockID, int aCreate) = 0;
    virtual int AttachFile(GUID const& aFileID) = 0;
    virtual int DetachFile(GUID const& aFileID) = 0;

protected:
    virtual ~IFileManager() = default;
};
