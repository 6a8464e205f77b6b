/*
 * Runs a real Apache process out of a temporary directory. Start writes the Digest password file
 * and the configuration there, launches the server and waits for its port; AddFile puts documents
 * into the served tree, and ErrorLog collects what the server logged. The realm, the port and the
 * directory each appear in several places and have to agree, so they come from one variable each.
 */
#include "ApachePeer.h"

#include <stdio.h>
#include <sys/stat.h>

#include "AcceptorPeers.h"
#include "MediaTools.h"
#include "RtMd5.h"

namespace rttest {

char const* const CApachePeer::s_pszRealm = "private area";

namespace {

// Absolute, since Apache resolves a relative module path against ServerRoot, which is the
// temporary directory here.
char const kModules[] = "/usr/lib/apache2/modules";

std::string Md5Hex(std::string const& aText) {
    unsigned char digest[16];
    RtMD5(reinterpret_cast<unsigned char const*>(aText.data()), aText.size(), digest);
    char hex[33];
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands on
    // hex[32], hence 33 bytes. A digest byte 0x0a at i = 1 puts "0a" at hex[2].
    for (int i = 0; i < 16; ++i) ::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

std::string LoadModule(char const* aName, char const* aFile) {
    return std::string("LoadModule ") + aName + " " + kModules + "/" + aFile + "\n";
}

}  // namespace

bool CApachePeer::IsInstalled() {
    return HaveTool("apache2");
}

bool CApachePeer::Start(std::string const& aUser, std::string const& aPassword) {
    // Apache started as root serves requests as the configured user nobody, so the directory and
    // www get 0755 to be reachable for it.
    std::string const dir = m_Dir.Path();
    ::chmod(dir.c_str(), 0755);
    ::mkdir((dir + "/www").c_str(), 0755);
    // Chosen before the configuration is built, because the Listen line carries it.
    m_wPort = FreeTcpPort();
    // The htdigest format, user:realm:MD5(user:realm:password). The realm is part of the hash, so
    // it must equal AuthName below or no password matches.
    WriteFile(dir + "/digest.pw",
              aUser + ":" + s_pszRealm + ":" + Md5Hex(aUser + ":" + s_pszRealm + ":" + aPassword) + "\n");
    // The pid file, logs and mutex stay inside the directory, away from a system Apache. Of the
    // modules, auth_digest checks the credentials, authn_file reads the password file and
    // authz_user supplies "Require valid-user".
    std::string const conf = "ServerRoot " + dir +
                             "\n"
                             "Listen 127.0.0.1:" +
                             std::to_string(m_wPort) +
                             "\n"
                             "ServerName 127.0.0.1\n"
                             "PidFile " +
                             dir +
                             "/httpd.pid\n"
                             "ErrorLog " +
                             dir +
                             "/error.log\n"
                             "Mutex file:" +
                             dir +
                             " default\n"
                             "User nobody\nGroup nogroup\n" +
                             LoadModule("mpm_prefork_module", "mod_mpm_prefork.so") +
                             LoadModule("authn_core_module", "mod_authn_core.so") +
                             LoadModule("authn_file_module", "mod_authn_file.so") +
                             LoadModule("authz_core_module", "mod_authz_core.so") +
                             LoadModule("authz_user_module", "mod_authz_user.so") +
                             LoadModule("auth_digest_module", "mod_auth_digest.so") + "DocumentRoot " + dir +
                             "/www\n"
                             "KeepAlive On\n"
                             "<Location /private/>\n"
                             "  AuthType Digest\n"
                             "  AuthName \"" +
                             s_pszRealm +
                             "\"\n"
                             "  AuthDigestProvider file\n"
                             "  AuthUserFile " +
                             dir +
                             "/digest.pw\n"
                             "  Require valid-user\n"
                             "</Location>\n";
    WriteFile(dir + "/httpd.conf", conf);
    ::chmod((dir + "/digest.pw").c_str(), 0644);
    // With -X Apache runs as a single process that does not detach, so m_Process holds the server
    // itself and stopping it ends the server.
    if (!m_Process.Start({"apache2", "-X", "-f", dir + "/httpd.conf", "-DFOREGROUND"}, dir + "/stdout.log",
                         dir + "/stderr.log"))
        return false;
    return WaitTcpListening(m_wPort);
}

void CApachePeer::AddFile(std::string const& aName, std::string const& aContent) {
    // For "private/a.txt" the chmod below opens www/private. Without a slash rfind gives npos,
    // substr returns the whole name, and the file itself gets the mode.
    WriteFile(m_Dir.Path() + "/www/" + aName, aContent);
    ::chmod((m_Dir.Path() + "/www/" + aName.substr(0, aName.rfind('/'))).c_str(), 0755);
}

std::string CApachePeer::ErrorLog() const {
    // stderr.log catches what Apache prints before error.log is open, such as configuration
    // errors.
    return ReadFile(m_Dir.Path() + "/error.log") + ReadFile(m_Dir.Path() + "/stderr.log");
}

}  // namespace rttest
