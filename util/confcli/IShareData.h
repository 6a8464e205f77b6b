// IShareData: the file-block sharing of a share-data session (file transfer, document sharing,
// polling, media play); IShareDataSink: its confirmations, implemented by the component.
#pragma once

#include "RtString.h"

class IShareDataSink {
public:
    virtual void OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) = 0;
    // The bytes are lent for the call.
    virtual void OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                            unsigned char* aData) = 0;
    virtual ~IShareDataSink() = default;
};

class IShareData {
public:
    // Urgency of a retrieve; 1 asks for the share-data layer's default (a new retrieve).
    enum RetrivePriviledge {
        RETRIVE_PRIVILEDGE_FIRST = 0,
        RETRIVE_PRIVILEDGE_NORMAL = 1,
        RETRIVE_PRIVILEDGE_DEFAULT = 2,
        RETRIVE_PRIVILEDGE_LOW = 3,
    };

    virtual int OpenWithShareSink(IShareDataSink* aSink) = 0;
    virtual int AllocFileHandle(unsigned& aFileHandle, CRtString const& aFileName, unsigned aBegBlockId,
                                unsigned aBlockNum) = 0;
    virtual int SendShareData(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength, unsigned char* aData,
                              int aForce2Server) = 0;
    virtual int ResendShareData(unsigned aFileHandle, unsigned aBlockHandle) = 0;
    virtual int SetFirstShareData(unsigned aFileHandle, unsigned aBlockHandle) = 0;
    virtual int CancelShareData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock) = 0;
    virtual int CancelAllShareData(unsigned aFileHandle) = 0;
    virtual int RetrieveShareData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock,
                                  RetrivePriviledge aPriviledge, int aFlag) = 0;
    virtual int CancelRetriveData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock,
                                  int aFlag) = 0;
    virtual int CancelAllRetriveData(unsigned aFileHandle, int aRemoveCache) = 0;
    virtual ~IShareData() = default;
};
