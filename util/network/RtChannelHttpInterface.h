// HTTP channels as their users see them: IRtChannel (a transport opened to a URL), its sink, the
// client channel's request and response operations, and the option numbers of the channels.
#pragma once

#include "RtString.h"
#include "RtTransportInterface.h"

class CRtHttpUrl;
class IRtChannelSink;

enum {
    RT_OPT_CHANNEL_SEND_QUEUE_LIMIT = 132,         // Get/Set u32: bytes queued before sends get 10013
    RT_OPT_CHANNEL_HTTP_LENGTH_BY_CALLER = 311,    // Get/Set int: the channel writes no Content-Length
    RT_OPT_CHANNEL_HTTP_NO_BODY = 312,             // Get/Set int: every received body is empty
    RT_OPT_CHANNEL_HTTP_SINGLE_HEAD = 313,         // Get/Set int: only the next send carries a head
    RT_OPT_CHANNEL_HTTP_MAX_CONTENT_LENGTH = 314,  // Get/Set int (server): largest POST body
};

// Answers of RT_OPT_TRANSPORT_TRAN_TYPE for channels.
enum {
    RT_TRANSPORT_TYPE_HTTP = 0x30,
    RT_TRANSPORT_TYPE_HTTPS = 0xC0,
};

class IRtChannel : public IRtTransport {
public:
    // Connects; the outcome reaches aSink as OnConnect.
    virtual int AsyncOpen(IRtChannelSink* aSink) = 0;
    // One reference for the caller.
    virtual int GetUrl(CRtHttpUrl*& aUrl) = 0;
};

class IRtChannelSink : public IRtTransportSink {
public:
    virtual void OnConnect(int aReason, IRtChannel* aChannel) = 0;
};

class IRtChannelHttpClient : public IRtChannel {
public:
    // An empty value removes the header.
    virtual int SetOrAddRequestHeader(CRtString const& aName, CRtString const& aValue) = 0;
    // One of the ten request methods, any letter case.
    virtual int SetRequestMethod(CRtString const& aMethod) = 0;
    // The request target, as given.
    virtual int SetPath(CRtString const& aPath) = 0;
    virtual int GetRequestMethod(CRtString& aMethod) = 0;
    // 10001 while no status line has been read.
    virtual int GetResponseStatus(int& aStatus) = 0;
    virtual int GetResponseHeader(CRtString const& aName, CRtString& aValue) = 0;
};
