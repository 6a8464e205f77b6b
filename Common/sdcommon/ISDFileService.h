// ISDFileService: the block service of a share-data group as its sessions use it (file handles,
// sharing and fetching blocks), and ISDFileServiceSink, where it confirms both. The client group
// gives the operations their bodies.
#pragma once

#include "OrvoSID.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "SDFileID.h"
#include "sdrecords.h"

// Declared ahead because the sink's callbacks take the service and the service's Register takes
// the sink.
class ISDFileService;

class ISDFileServiceSink {
public:
    virtual void OnShareBlockConfirm(ISDFileService* aService, COrvoSID const& aSession, unsigned aFileHandle,
                                     unsigned aBlockID, int aResult) = 0;
    // Carries no result code, unlike the share confirm; the block is described by its data and
    // length alone.
    virtual void OnRetrieveBlockConfirm(ISDFileService* aService, COrvoSID const& aSession, unsigned aFileHandle,
                                        unsigned aBlockID, unsigned aLength, unsigned char* aData) = 0;

protected:
    // Being protected, it keeps the service from deleting a sink through this interface. The
    // sink's lifetime stays with its implementer.
    virtual ~ISDFileServiceSink() = default;
};

class ISDFileService : public IRtReferenceControl {
public:
    virtual int Register(ISDFileServiceSink* aSink) = 0;
    // Takes no argument, so it cannot single out one sink among several.
    virtual void Unregister() = 0;
    virtual unsigned GetFileID4FM(GUID const& aFileID) = 0;
    virtual unsigned GetNewFileID(CRtString const& aName, unsigned aFirstBlockID, unsigned aBlockCount) = 0;
    virtual int ShareBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID, unsigned aLength,
                           unsigned char* aData, SDDataPriority aPriority, int aToServer) = 0;
    virtual int ShareBlockFirst(unsigned aFileHandle, unsigned aBlockID) = 0;
    virtual void CancelShare(unsigned aFileHandle, unsigned aBlockID) = 0;
    // Covers a whole file, where the overload above it names a single block. The CancelRetrieve
    // pair is split the same way.
    virtual void CancelShare(unsigned aFileHandle) = 0;
    virtual int RetrieveBlock(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                              SDDataPriority aPriority) = 0;
    virtual void CancelRetrieve(COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                                int aRemoveCache) = 0;
    virtual void CancelRetrieve(COrvoSID const& aSession, unsigned aFileHandle, int aRemoveCache) = 0;
    // Goes from handle to GUID, the reverse of GetFileID4FM. The result is a reference, so copy it
    // if it must outlast the service's own entry.
    virtual GUID const& GetFMFileID(unsigned aFileHandle) = 0;
    virtual void SnapshotFile(unsigned aFileHandle, GUID const& aFileID) = 0;

protected:
    ~ISDFileService() override = default;
};
