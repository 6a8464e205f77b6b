// CPyHttpPeer: a small Python http.server peer for the HTTP cases a stock web server does not
// produce. Paths: /close (no length, the body ends with the connection), /split and
// /split-chunked (responses sent one byte per segment), /basic and /digest (401 challenges,
// answered with 200 for user "user", password "pass"), /echo (the request head as the body),
// /status/<n> (an empty response with that status). Scripted mode: Script(path, answer) answers
// that path (query ignored, GET or POST) as told, and every scripted request is recorded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace rttest {

// One scripted answer.
struct CPyHttpAnswer {
    int m_nStatus = 200;
    std::vector<std::pair<std::string, std::string>> m_Headers;
    // Bytes, sent as they are.
    std::string m_strBody;
    bool m_bChunked = false;       // one byte per chunk
    bool m_bCloseFramed = false;   // no length: the body ends with the connection
    bool m_bOneByte = false;       // one byte per TCP segment
    bool m_bNoAnswer = false;      // closes the connection without answering
    double m_dDelaySeconds = 0;    // before answering; a client closing meanwhile is recorded
    // CAS mode: the "password" parameter is URL- and Base64-decoded and deciphered with AES in OFB
    // mode (key text, IV in hex); success is answered when it and the "userName" match.
    bool m_bCas = false;
    std::string m_strCasKey, m_strCasIvHex, m_strCasUser, m_strCasPassword, m_strCasSuccess, m_strCasFailure;

    static CPyHttpAnswer Body(std::string aBody, int aStatus = 200) {
        CPyHttpAnswer answer;
        answer.m_strBody = std::move(aBody);
        answer.m_nStatus = aStatus;
        return answer;
    }
    static CPyHttpAnswer Redirect(std::string const& aLocation) {
        CPyHttpAnswer answer;
        answer.m_nStatus = 302;
        answer.m_Headers.push_back({"Location", aLocation});
        return answer;
    }
};

// One scripted request as the peer saw it.
struct CPyHttpRequest {
    std::string m_strLine;         // "GET /path?query HTTP/1.1"
    std::string m_strContentType;
    std::string m_strBody;
    // The request target: path and query.
    std::string Target() const;
};

class CPyHttpPeer {
public:
    static bool IsInstalled();

    CPyHttpPeer() = default;
    ~CPyHttpPeer() { Stop(); }

    // False when the peer did not come up.
    bool Start();
    void Stop() { m_Process.Stop(); }
    unsigned short Port() const { return m_wPort; }
    // The peer's output, for failure messages.
    std::string Log() const;

    // Replaces the answer of aPath (its leading "/" included); may be called while running.
    void Script(std::string const& aPath, CPyHttpAnswer const& aAnswer);
    // Scripted requests in arrival order.
    std::vector<CPyHttpRequest> Requests() const;
    // Waits (at most aMs) until that many scripted requests came.
    bool WaitRequests(size_t aCount, int aMs = 10000) const;
    // Paths of delayed requests whose client closed the connection before the answer.
    std::vector<std::string> Closed() const;
    bool WaitClosed(size_t aCount, int aMs = 10000) const;
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_wPort) + "/"; }

    static char const* const s_pszUser;
    static char const* const s_pszPassword;

private:
    CTempDir m_Dir;
    CChildProcess m_Process;
    unsigned short m_wPort = 0;
    std::vector<std::pair<std::string, std::string>> m_Routes;
};

}  // namespace rttest
