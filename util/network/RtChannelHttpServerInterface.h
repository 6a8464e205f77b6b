// The server side of the HTTP channels as their users see them: the acceptor that listens for
// HTTP connections, its sink, and the server channel that reads requests and writes responses.
#pragma once

#include "RtString.h"
#include "RtTransportInterface.h"

class CRtInetAddr;
class CRtMessageBlock;
class IRtChannelHttpServer;

class IRtChannelServerSink {
public:
    // A new connection. The sink adds a reference to keep aServer beyond this call.
    virtual void OnServerCreation(IRtChannelHttpServer* aServer) = 0;

    virtual ~IRtChannelServerSink() = default;
};

class IRtChannelServerAcceptor : public IRtReferenceControl {
public:
    // Every accepted connection reaches aSink as a server channel. 0, or the failure of listening.
    virtual int StartListen(IRtChannelServerSink* aSink, CRtInetAddr const& aAddr) = 0;
    virtual int StopListen(int aReason) = 0;
};

// Requests arrive at the transport sink's OnReceive as their bodies (an empty block for none).
class IRtChannelHttpServer : public IRtTransport {
public:
    virtual int SetOrAddResponseHeader(CRtString const& aName, CRtString const& aValue) = 0;
    virtual int SetResponseStatus(unsigned aStatus, CRtString const& aReason) = 0;
    virtual int GetRequestMethod(CRtString& aMethod) = 0;
    virtual int GetRequestHeader(CRtString const& aName, CRtString& aValue) = 0;
    // The request target, query included.
    virtual int GetRequestPath(CRtString& aPath) = 0;
    // The file uploaded in the form field aField of a multipart/form-data body: 0 or 10001.
    virtual int GetUploadFileInfo(CRtMessageBlock& aBody, CRtString const& aField, CRtString& aFileName,
                                  CRtString& aFileData) = 0;
    virtual IRtTransport* GetTcpTransport() = 0;
    // Adds a copy of aBody to the body that Response sends.
    virtual int PrepareResponse(CRtMessageBlock& aBody) = 0;
    // Sends the prepared body (or the head alone) as one response.
    virtual int Response() = 0;
};
