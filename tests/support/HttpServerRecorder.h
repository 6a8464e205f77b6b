// CHttpServerRecorder: the user of HTTP server channels in tests. It keeps every channel an
// acceptor hands it, opens it with itself as sink, records each request (method, target, body,
// the file of one form field) and the ends, and answers through a hook run inside OnReceive.
// Header only: the test support library does not see the network headers.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "RtChannelHttpServerInterface.h"
#include "RtMessageBlock.h"

namespace rttest {

class CHttpServerRecorder : public IRtChannelServerSink, public IRtTransportSink {
public:
    struct CRequest {
        IRtChannelHttpServer* m_pChannel;
        std::string m_Method;
        std::string m_Path;
        std::string m_Body;
        // GetUploadFileInfo of the form field m_UploadField, when one is set.
        int m_nUploadResult = -1;
        std::string m_FileName;
        std::string m_FileData;
    };

    // Runs inside OnReceive after the request was recorded, on the channel's thread.
    std::function<void(IRtChannelHttpServer*, CRequest const&)> m_OnRequest;
    std::string m_UploadField;

    void OnServerCreation(IRtChannelHttpServer* aServer) override {
        aServer->AddReference();
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Channels.push_back(aServer);
            ++m_nCreated;
            m_Waiter.Notify();
        }
        aServer->OpenWithSink(this);
    }

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter*) override {
        IRtChannelHttpServer* pChannel = static_cast<IRtChannelHttpServer*>(aTransport);
        CRequest request;
        request.m_pChannel = pChannel;
        CRtString text;
        if (RT_SUCCEEDED(pChannel->GetRequestMethod(text))) request.m_Method = text;
        if (RT_SUCCEEDED(pChannel->GetRequestPath(text))) request.m_Path = text;
        request.m_Body = aData.FlattenChained();
        if (!m_UploadField.empty()) {
            CRtString name;
            CRtString data;
            request.m_nUploadResult = pChannel->GetUploadFileInfo(aData, m_UploadField, name, data);
            request.m_FileName = name;
            request.m_FileData = data;
        }
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_Requests.push_back(request);
            m_Waiter.Notify();
        }
        if (m_OnRequest) m_OnRequest(pChannel, request);
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int aReason, IRtTransport*) override {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Disconnects.push_back(aReason);
        m_Waiter.Notify();
    }

    // On the channels' thread: closes and releases every channel kept.
    void ReleaseAll() {
        std::vector<IRtChannelHttpServer*> channels;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            channels.swap(m_Channels);
        }
        for (IRtChannelHttpServer* pChannel : channels) {
            pChannel->Disconnect(RT_OK);
            pChannel->ReleaseReference();
        }
    }

    std::vector<CRequest> Requests() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Requests;
    }
    std::vector<int> Disconnects() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_Disconnects;
    }
    int Created() {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_nCreated;
    }
    bool WaitDisconnects(size_t aCount) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Waiter.WaitFor(lock, [&] { return m_Disconnects.size() >= aCount; });
    }

private:
    std::mutex m_Mutex;
    CFakeWaiter m_Waiter;
    std::vector<IRtChannelHttpServer*> m_Channels;
    int m_nCreated = 0;
    std::vector<CRequest> m_Requests;
    std::vector<int> m_Disconnects;
};

}  // namespace rttest
