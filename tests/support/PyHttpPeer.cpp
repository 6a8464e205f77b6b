/*
 * Runs a Python HTTP server as a child process and talks to it through files in one temporary
 * directory. Start writes the program and learns the port from its redirected stdout; Script
 * rewrites routes.json, which the server loads at each GET or POST; Requests and Closed parse
 * requests.log, which the server appends to. Scripted routes take precedence over the built-in
 * paths, and only they are logged, so a request to an unscripted /echo never shows up in Requests.
 */
#include "PyHttpPeer.h"

#include <stdio.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "AcceptorPeers.h"
#include "MediaTools.h"

namespace rttest {

// The Python program holds its own copies as USER and PASSWORD; change both places together.
char const* const CPyHttpPeer::s_pszUser = "user";
char const* const CPyHttpPeer::s_pszPassword = "pass";

namespace {

// Each connection has its own thread, so a delayed route does not hold up others. Binding to port
// 0 lets the system choose, and the port must be the first line on stdout, flushed because output
// to a file is buffered. scripted() looks the path up without its query, and a missing or
// unreadable routes.json just leaves the built-in paths. It logs the request before the delay.
// Chunked answers use one-byte chunks, and "chunked" wins over "framing". The wait peeks at the
// socket, so bytes of a next request are not lost.
char const kScript[] = R"PY(
import base64, hashlib, json, os, select, socket, sys, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

USER, PASSWORD, REALM, NONCE = "user", "pass", "test", "dcbdc0a96b4eb3b8587296442b31dbc51e"

def md5(text):
    return hashlib.md5(text.encode()).hexdigest()

def digest_params(header):
    params = {}
    for part in header[len("Digest "):].split(","):
        if "=" in part:
            name, value = part.strip().split("=", 1)
            params[name] = value.strip('"')
    return params

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        sys.stderr.write("%s %s\n" % (self.requestline, self.headers.get("Authorization", "")))

    def send_raw(self, data, one_byte=False):
        if not one_byte:
            self.wfile.write(data)
            return
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for i in range(len(data)):
            self.wfile.write(data[i:i + 1])
            time.sleep(0.002)

    def reply(self, status, body=b"", headers=()):
        head = "HTTP/1.1 %d %s\r\n" % (status, self.responses.get(status, ("X",))[0])
        for name, value in headers:
            head += "%s: %s\r\n" % (name, value)
        head += "Content-Length: %d\r\n\r\n" % len(body)
        self.send_raw(head.encode() + body)

    def log_request_record(self, body):
        with open(os.path.join(HOME, "requests.log"), "a") as log:
            log.write("%s\t%s\t%s\n" % (self.requestline, self.headers.get("Content-Type", ""), body.hex()))

    def peer_closed(self):
        readable, _, _ = select.select([self.connection], [], [], 0)
        if not readable:
            return False
        try:
            return self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    # Sleeps, watching for the client going away; True when it did.
    def wait(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if self.peer_closed():
                with open(os.path.join(HOME, "requests.log"), "a") as log:
                    log.write("CLOSED %s\n" % self.path)
                return True
            time.sleep(0.01)
        return False

    def scripted(self):
        try:
            with open(os.path.join(HOME, "routes.json")) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            return False
        route = routes.get(self.path.split("?", 1)[0])
        if route is None:
            return False
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        self.log_request_record(body)
        if self.wait(route.get("delay", 0)):
            self.close_connection = True
            return True
        if route.get("close"):
            self.close_connection = True
            return True
        if "cas" in route:
            answer = cas_answer(route["cas"], self.path)
        else:
            answer = route.get("body", "").encode("latin-1")
        status = route.get("status", 200)
        head = "HTTP/1.1 %d %s\r\n" % (status, self.responses.get(status, ("X",))[0])
        for name, value in route.get("headers", []):
            head += "%s: %s\r\n" % (name, value)
        if route.get("chunked"):
            head += "Transfer-Encoding: chunked\r\n\r\n"
            data = b"".join(b"%x\r\n%s\r\n" % (1, answer[i:i + 1]) for i in range(len(answer))) + b"0\r\n\r\n"
        elif route.get("framing") == "close":
            self.close_connection = True
            head += "Connection: close\r\n\r\n"
            data = answer
        else:
            head += "Content-Length: %d\r\n\r\n" % len(answer)
            data = answer
        self.send_raw(head.encode() + data, route.get("one_byte", False))
        return True

    def do_POST(self):
        if not self.scripted():
            self.reply(404, b"no such path")

    def do_GET(self):
        if self.scripted():
            return
        path = self.path
        if path == "/close":
            self.close_connection = True
            self.send_raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n")
            for i in range(20):
                self.send_raw(b"piece %02d;" % i)
                time.sleep(0.001)
        elif path == "/split":
            self.send_raw(b"HTTP/1.1 200 OK\r\nContent-Length: 11\r\nX-Split: yes\r\n\r\nsplit bytes", True)
        elif path == "/split-chunked":
            self.send_raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          b"5\r\nsplit\r\n7\r\n chunks\r\n0\r\n\r\n", True)
        elif path.startswith("/basic"):
            expected = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, b"welcome basic")
            else:
                self.reply(401, b"", [("WWW-Authenticate", 'Basic realm="%s"' % REALM)])
        elif path.startswith("/digest"):
            auth = self.headers.get("Authorization", "")
            if auth.startswith("Digest "):
                p = digest_params(auth)
                ha1 = md5("%s:%s:%s" % (USER, REALM, PASSWORD))
                ha2 = md5("GET:%s" % p.get("uri", ""))
                good = md5("%s:%s:%s:%s:%s:%s" % (ha1, NONCE, p.get("nc", ""), p.get("cnonce", ""), "auth", ha2))
                if p.get("response") == good and p.get("uri") == path and p.get("username") == USER:
                    self.reply(200, b"welcome digest")
                    return
            self.reply(401, b"", [("WWW-Authenticate",
                                   'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, NONCE)),
                                  ("WWW-Authenticate", 'Basic realm="%s"' % REALM)])
        elif path.startswith("/echo"):
            head = self.requestline + "\r\n" + str(self.headers)
            self.reply(200, head.encode())
        elif path.startswith("/status/"):
            self.reply(int(path[len("/status/"):]))
        else:
            self.reply(404, b"no such path")

def cas_answer(cas, path):
    # The password parameter deciphered as the site does: URL and Base64 decoding, AES in OFB mode.
    from urllib.parse import parse_qs, urlsplit
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    query = parse_qs(urlsplit(path).query)
    sent = base64.b64decode(query.get("password", [""])[0])
    decryptor = Cipher(algorithms.AES(cas["key"].encode()), modes.OFB(bytes.fromhex(cas["iv"]))).decryptor()
    plain = decryptor.update(sent) + decryptor.finalize()
    good = plain == cas["password"].encode() and query.get("userName", [""])[0] == cas.get("user", "")
    return (cas["success"] if good else cas["failure"]).encode("latin-1")

HOME = os.path.dirname(os.path.abspath(__file__))
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

}  // namespace

bool CPyHttpPeer::IsInstalled() {
    // Covers the interpreter alone. The cryptography package is a further need of routes with a
    // "cas" entry, imported when such a route is answered.
    return HaveTool("python3");
}

bool CPyHttpPeer::Start() {
    std::string const dir = m_Dir.Path();
    WriteFile(dir + "/peer.py", kScript);
    // The child's stdout is the file "port", so anything else the program printed there would be
    // read as the port.
    if (!m_Process.Start({"python3", dir + "/peer.py"}, dir + "/port", dir + "/stderr.log")) return false;
    // Up to about 10 s in steps of 20 ms; m_wPort still 0 afterwards means the program never
    // reported.
    for (int waited = 0; waited < 10000 && m_wPort == 0; waited += 20) {
        std::string const port = ReadFile(dir + "/port");
        // The newline proves the number complete: with "431" of "43127" written so far, stoi would
        // accept a wrong port, and on an empty file it would throw.
        if (port.find('\n') != std::string::npos) m_wPort = static_cast<unsigned short>(std::stoi(port));
        if (m_wPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_wPort != 0 && WaitTcpListening(m_wPort);
}

namespace {

// A JSON string of bytes read back by Python as Latin-1 text.
std::string JsonText(std::string const& aBytes) {
    std::string text = "\"";
    // Unsigned, as a plain char may be negative: 0xE9 would then fall below 0x20 and print as
    // ffffffe9.
    for (unsigned char const c : aBytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

std::string Json(CPyHttpAnswer const& aAnswer) {
    std::ostringstream out;
    // The key names are those scripted() looks up, so both sides change together. Note that
    // "close" carries m_bNoAnswer: the server drops the connection without a reply.
    out << "{\"status\": " << aAnswer.m_nStatus << ", \"body\": " << JsonText(aAnswer.m_strBody)
        << ", \"chunked\": " << (aAnswer.m_bChunked ? "true" : "false")
        << ", \"one_byte\": " << (aAnswer.m_bOneByte ? "true" : "false")
        << ", \"close\": " << (aAnswer.m_bNoAnswer ? "true" : "false") << ", \"delay\": " << aAnswer.m_dDelaySeconds;
    // Unlike "close" above, this sends a full answer whose end is marked by closing the
    // connection. The server ignores it when "chunked" is true.
    if (aAnswer.m_bCloseFramed) out << ", \"framing\": \"close\"";
    out << ", \"headers\": [";
    // An array of pairs, not an object, keeps the order and allows the same header name twice.
    for (size_t i = 0; i < aAnswer.m_Headers.size(); ++i) {
        out << (i ? ", " : "") << "[" << JsonText(aAnswer.m_Headers[i].first) << ", "
            << JsonText(aAnswer.m_Headers[i].second) << "]";
    }
    out << "]";
    // Written only when wanted, since the server tests for the key's presence; once there, it
    // replaces "body" with the success or failure text. The key travels as text, the IV as hex
    // digits.
    if (aAnswer.m_bCas) {
        out << ", \"cas\": {\"key\": " << JsonText(aAnswer.m_strCasKey) << ", \"iv\": " << JsonText(aAnswer.m_strCasIvHex)
            << ", \"user\": " << JsonText(aAnswer.m_strCasUser) << ", \"password\": " << JsonText(aAnswer.m_strCasPassword)
            << ", \"success\": " << JsonText(aAnswer.m_strCasSuccess)
            << ", \"failure\": " << JsonText(aAnswer.m_strCasFailure) << "}";
    }
    out << "}";
    return out.str();
}

std::string FromHex(std::string const& aHex) {
    std::string bytes;
    // Two digits make a byte: "6869" gives "hi". The log's bodies come from Python's hex(), so
    // stoi meets only hex digits; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < aHex.size(); i += 2) bytes += static_cast<char>(std::stoi(aHex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

std::string CPyHttpRequest::Target() const {
    // The target lies between the first and the last space, so one containing spaces stays whole.
    // In "GET /a?b=1 HTTP/1.1" these are at 3 and 10, giving the 6 characters from 4 on. With one
    // space or none the result is empty.
    size_t const begin = m_strLine.find(' ');
    size_t const end = m_strLine.rfind(' ');
    return begin == std::string::npos || end <= begin ? std::string() : m_strLine.substr(begin + 1, end - begin - 1);
}

void CPyHttpPeer::Script(std::string const& aPath, CPyHttpAnswer const& aAnswer) {
    std::string const json = Json(aAnswer);
    bool replaced = false;
    // A path has at most one route: scripting it again replaces the answer from the next request
    // on. aPath must carry no query, because the server cuts that off before its lookup.
    for (auto& route : m_Routes) {
        if (route.first == aPath) {
            route.second = json;
            replaced = true;
        }
    }
    if (!replaced) m_Routes.push_back({aPath, json});
    // The file is rebuilt from all routes each time, so earlier ones stay in force.
    std::string text = "{";
    for (size_t i = 0; i < m_Routes.size(); ++i) {
        text += (i ? ", " : "") + JsonText(m_Routes[i].first) + ": " + m_Routes[i].second;
    }
    text += "}";
    // Whole or not at all: the peer reads the file at every request.
    std::string const dir = m_Dir.Path();
    // The temporary file sits beside the real one because rename replaces in a single step only
    // within one file system.
    WriteFile(dir + "/routes.tmp", text);
    ::rename((dir + "/routes.tmp").c_str(), (dir + "/routes.json").c_str());
}

std::vector<CPyHttpRequest> CPyHttpPeer::Requests() const {
    std::vector<CPyHttpRequest> requests;
    // The whole log is read anew at each call, so the result covers everything since Start.
    std::istringstream lines(ReadFile(m_Dir.Path() + "/requests.log"));
    std::string line;
    while (std::getline(lines, line)) {
        // Both kinds of record share the log; these belong to Closed.
        if (line.compare(0, 7, "CLOSED ") == 0) continue;
        size_t const first = line.find('\t');
        // The test for npos matters: npos + 1 is 0, and the search would start over at the line's
        // beginning.
        size_t const second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) continue;
        // The fields are request line, content type and body in hex, which keeps tabs and newlines
        // of the body out of the record. A request without a content type has two tabs in a row
        // and gives an empty string.
        requests.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                            FromHex(line.substr(second + 1))});
    }
    return requests;
}

bool CPyHttpPeer::WaitRequests(size_t aCount, int aMs) const {
    // Only the sleeps are counted, so with slow reads of the log the real wait is longer than aMs.
    // As requests are logged before their delay, this can return while the answer is still held
    // back.
    for (int waited = 0; waited < aMs; waited += 10) {
        if (Requests().size() >= aCount) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the last sleep; with aMs 0 it is the only one.
    return Requests().size() >= aCount;
}

std::vector<std::string> CPyHttpPeer::Closed() const {
    std::vector<std::string> closed;
    std::istringstream lines(ReadFile(m_Dir.Path() + "/requests.log"));
    std::string line;
    while (std::getline(lines, line)) {
        // Drops the 7 characters of the mark: "CLOSED /slow?x=1" gives "/slow?x=1". The query is
        // kept here, unlike in the route lookup.
        if (line.compare(0, 7, "CLOSED ") == 0) closed.push_back(line.substr(7));
    }
    return closed;
}

bool CPyHttpPeer::WaitClosed(size_t aCount, int aMs) const {
    // The server watches for a closed connection only during a route's delay, so the route needs a
    // delay long enough for the client to leave within it.
    for (int waited = 0; waited < aMs; waited += 10) {
        if (Closed().size() >= aCount) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Closed().size() >= aCount;
}

std::string CPyHttpPeer::Log() const {
    // Python writes its tracebacks to stderr, so a failing handler or a missing module shows here.
    return ReadFile(m_Dir.Path() + "/stderr.log");
}

}  // namespace rttest
