#include "PyHttpPeer.h"

#include <chrono>
#include <thread>

#include "AcceptorPeers.h"
#include "MediaTools.h"

namespace rttest {

char const* const CPyHttpPeer::s_pszUser = "user";
char const* const CPyHttpPeer::s_pszPassword = "pass";

namespace {

char const kScript[] = R"PY(
import base64, hashlib, socket, sys, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

USER, PASSWORD, REALM, NONCE = "user", "pass", "test", "dcd98b7102dd2f0e8b11d0f600bfb0c093"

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

    def do_GET(self):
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

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

}  // namespace

bool CPyHttpPeer::IsInstalled() {
    return HaveTool("python3");
}

bool CPyHttpPeer::Start() {
    std::string const dir = m_Dir.Path();
    WriteFile(dir + "/peer.py", kScript);
    if (!m_Process.Start({"python3", dir + "/peer.py"}, dir + "/port", dir + "/stderr.log")) return false;
    for (int waited = 0; waited < 10000 && m_wPort == 0; waited += 20) {
        std::string const port = ReadFile(dir + "/port");
        if (port.find('\n') != std::string::npos) m_wPort = static_cast<unsigned short>(std::stoi(port));
        if (m_wPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_wPort != 0 && WaitTcpListening(m_wPort);
}

std::string CPyHttpPeer::Log() const {
    return ReadFile(m_Dir.Path() + "/stderr.log");
}

}  // namespace rttest
