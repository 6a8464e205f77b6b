// The peers of the conference-management and IM scenarios of the Java harness, in a process of their
// own: the scripted site and its CAS (Python), a fake controller and conference server for the join,
// and a fake IM controller and IM server. It writes the site key into the settings of the log home,
// prints "site <url> cas <url> controller <ip:port> imcontroller <ip:port>" and then serves one
// command a line on its standard input until it closes (at most five minutes):
//   script <path> <body>     the site (or, for a path under /cas/, the CAS) answers that path so
//   requests                 the site's request targets so far, one a line, then "end"
//   joins                    "joins <n>": the join requests the conference server got
//   chats                    each chat message the IM server got, in hex, one a line, then "end"
//   imsend chat|presence     the IM server sends a 6-byte chat text "abc" or a presence change
//   imclose                  the IM server closes its connections
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>

#include <iostream>
#include <string>

#include "../../conference/WebAccess/WebTestKit.h"
#include "../../util/confcli/ConfTestKit.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "FakeImServer.h"
#include "ImWire.h"
#include "PyHttpPeer.h"

namespace {

using rttest::CPyHttpAnswer;
using rttest::CServerAction;
namespace imwire = rttest::imwire;

// The user the CAS lets in, the identity it answers and the presence change the IM server sends.
char const kUser[] = "alice";
char const kPassword[] = "S3cret pass";
uint32_t const kSite = 7;
uint32_t const kUserId = 5;
uint32_t const kPeerUser = 31;
unsigned const kPresence = 2;

std::string Hex(std::string const& aBytes) {
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : aBytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string CasSuccess() {
    return "<cas:serviceResponse><cas:authenticationSuccess><cas:ticket>TICKET-1</cas:ticket><cas:siteId>" +
           std::to_string(kSite) + "</cas:siteId><cas:userid>" + std::to_string(kUserId) +
           "</cas:userid><cas:siteName>site</cas:siteName><cas:userName>alice</cas:userName><cas:roles>"
           "meeting.role.init.host;</cas:roles></cas:authenticationSuccess></cas:serviceResponse>";
}

void WriteSiteKey() {
    char const* home = getenv("QXNOR_RT_HOME");
    std::string const dir = std::string(home ? home : ".") + "/conf";
    std::string const make = "mkdir -p '" + dir + "'";
    if (system(make.c_str()) != 0) return;
    rttest::WriteFile(dir + "/qxnor.ini", std::string("[WEB]\nSITE_AES_KEY=") + webtest::kTestKey + "\n");
}

}  // namespace

int main() {
    WriteSiteKey();
    rttest::CPyHttpPeer site, cas;
    rttest::CFakeController controller, imController;
    rttest::CFakeConfServer server;
    rttest::CFakeImServer imServer;
    if (!site.Start() || !cas.Start() || !controller.IsListening() || !server.IsListening() ||
        !imController.IsListening() || !imServer.IsListening())
        return 2;
    cas.Script("/cas/auth2", webtest::CasAnswer(kUser, kPassword, CasSuccess(),
                                                 "<cas:serviceResponse><cas:authenticationFailure/></cas:serviceResponse>"));
    controller.Then(CServerAction::Reply({conftest::ConfPingAnswer(0, {server.Address()}, 42)}));
    server.On(101, CServerAction::Reply({conftest::JoinAnswer(0)}));
    server.On(106, CServerAction::Reply({conftest::EnrollAnswer(0, 1)}));
    server.On(103, CServerAction::Reply({conftest::LeaveAnswer()}));
    imController.Then(CServerAction::Reply({imwire::PingAnswer(0, "127.0.0.1", imServer.Port())}));
    imServer.On(287, CServerAction::Reply({imwire::Wrap(imwire::WRAP_CONTROL, imwire::LoginAnswer(0))}));
    std::cout << "site http://127.0.0.1:" << site.Port() << " cas http://127.0.0.1:" << cas.Port() << " controller "
              << controller.Text() << " imcontroller " << imController.Text() << std::endl;
    pollfd input = {0, POLLIN, 0};
    std::string line;
    while (poll(&input, 1, 300000) > 0 && std::getline(std::cin, line)) {
        std::string const command = line.substr(0, line.find(' '));
        if (command == "script") {
            size_t const space = line.find(' ', 7);
            std::string const path = line.substr(7, space - 7);
            std::string const body = space == std::string::npos ? "" : line.substr(space + 1);
            (path.rfind("/cas/", 0) == 0 ? cas : site).Script(path, CPyHttpAnswer::Body(body));
            std::cout << "ok" << std::endl;
        } else if (command == "requests") {
            for (rttest::CPyHttpRequest const& request : site.Requests()) std::cout << request.Target() << "\n";
            std::cout << "end" << std::endl;
        } else if (command == "joins") {
            std::cout << "joins " << server.RequestsOf(101).size() << std::endl;
        } else if (command == "chats") {
            for (std::string const& chat : imServer.RequestsOf(529)) std::cout << Hex(chat) << "\n";
            std::cout << "end" << std::endl;
        } else if (line == "imsend chat") {
            imServer.SendToAll(imwire::Wrap(imwire::WRAP_CHAT, imwire::Chat(kSite, kPeerUser, "bob", kSite, kUserId,
                                                                            std::string("a\0b\0c\0", 6))));
            std::cout << "ok" << std::endl;
        } else if (line == "imsend presence") {
            imServer.SendToAll(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Status(kSite, kPeerUser, kPresence)));
            std::cout << "ok" << std::endl;
        } else if (command == "imclose") {
            imServer.CloseLinks();
            std::cout << "ok" << std::endl;
        }
    }
    return 0;
}
