/*
 * Generates an nginx configuration, runs nginx on it as a child process and waits for its port.
 * Start also creates the document root that AddFile writes into, and the pid, temporary and log
 * paths lie under the same temporary directory.
 */
#include "NginxPeer.h"

#include <sys/stat.h>

#include "AcceptorPeers.h"
#include "MediaTools.h"

namespace rttest {

bool CNginxPeer::IsInstalled() {
    return HaveTool("nginx");
}

bool CNginxPeer::Start(std::string const& aServerLines) {
    std::string const dir = m_Dir.Path();
    ::mkdir(Root().c_str(), 0755);
    ::chmod(dir.c_str(), 0755);
    m_wPort = FreeTcpPort();
    // aServerLines goes in verbatim after the root directive, so each directive in it must bring
    // its own semicolon.
    std::string const conf =
        "worker_processes 1;\n"
        "master_process off;\n"
        "error_log " +
        dir +
        "/error.log info;\n"
        "pid " +
        dir +
        "/nginx.pid;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log off;\n"
        "  client_body_temp_path " +
        dir +
        "/body;\n"
        "  proxy_temp_path " +
        dir +
        "/proxy;\n"
        "  fastcgi_temp_path " +
        dir +
        "/fastcgi;\n"
        "  uwsgi_temp_path " +
        dir +
        "/uwsgi;\n"
        "  scgi_temp_path " +
        dir +
        "/scgi;\n"
        "  keepalive_requests 100000;\n"
        "  default_type text/plain;\n"
        "  server {\n"
        "    listen 127.0.0.1:" +
        std::to_string(m_wPort) +
        ";\n"
        "    root " +
        Root() + ";\n" + aServerLines +
        "  }\n"
        "}\n";
    WriteFile(dir + "/nginx.conf", conf);
    // "daemon off" keeps nginx as the very process m_Process started; a daemon would detach and
    // Stop would miss it.
    if (!m_Process.Start({"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-g", "daemon off;"},
                         dir + "/stdout.log", dir + "/stderr.log"))
        return false;
    return WaitTcpListening(m_wPort);
}

void CNginxPeer::AddFile(std::string const& aName, std::string const& aContent) {
    WriteFile(Root() + "/" + aName, aContent);
}

std::string CNginxPeer::ErrorLog() const {
    // Errors met before nginx opens its error log appear on stderr alone.
    return ReadFile(m_Dir.Path() + "/error.log") + ReadFile(m_Dir.Path() + "/stderr.log");
}

}  // namespace rttest
