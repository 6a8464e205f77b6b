// The peers of a join for the Java harness, in a process of their own: a fake controller that
// points at a fake conference server, which answers the join, the enrolment and the leave, creates
// and enrols the chat session (key 4, 0) of conference control's session requests. Prints
// "controller <ip:port>" and then serves one command a line on its standard input until it closes
// (at most a minute):
//   chats <n>    once the server got n session data messages (10 s at most), each in hex, one a
//                line, then "end"
//   chat         the server sends the chat session's user a public chat from kPeerNode's user 3:
//                "hi" in UTF-16LE and an empty second text; "ok"
#include <poll.h>

#include <iostream>
#include <string>

#include "../../util/confcli/MediaTestKit.h"
#include "CryptoHex.h"
#include "FakeConfServer.h"
#include "FakeController.h"

namespace {

using rttest::CServerAction;
using rttest::CWireBytes;

unsigned const kChatType = 4;
unsigned const kChatId = 0;
unsigned const kSessionData = 209;
unsigned const kChatDataFlag = 2;

}  // namespace

int main() {
    rttest::CFakeController controller;
    rttest::CFakeConfServer server;
    if (!controller.IsListening() || !server.IsListening()) return 2;
    controller.Then(CServerAction::Reply({conftest::ConfPingAnswer(0, {server.Address()}, 42)}));
    server.On(101, CServerAction::Reply({conftest::JoinAnswer(0)}));
    server.On(106, CServerAction::Reply({conftest::EnrollAnswer(0, 1)}));
    server.On(103, CServerAction::Reply({conftest::LeaveAnswer()}));
    // Conference control asks for its sessions in a fixed order: application sharing, then chat,
    // then the others, which stay unanswered.
    server.On(120, CServerAction::Silent());
    server.On(120, CServerAction::Reply({conftest::SessionCreateAnswer(kChatType, kChatId),
                                         conftest::SessionCreateNotice(kChatType, kChatId)}));
    server.On(120, CServerAction::Silent());
    server.On(201, CServerAction::Reply({conftest::SessionEnrollAnswer(kChatType, kChatId)}));
    std::cout << "controller " << controller.Text() << std::endl;
    pollfd input = {0, POLLIN, 0};
    std::string line;
    while (poll(&input, 1, 60000) > 0 && std::getline(std::cin, line)) {
        if (line.rfind("chats ", 0) == 0) {
            server.WaitRequestsOf(kSessionData, std::stoul(line.substr(6)));
            for (std::string const& data : server.RequestsOf(kSessionData)) std::cout << rttest::ToHex(data) << "\n";
            std::cout << "end" << std::endl;
        } else if (line == "chat") {
            std::string const chat = CWireBytes().U8(1).Str(std::string("h\0i\0", 4)).Str("").U8(0).Str("");
            server.SendToAll(conftest::AppData(conftest::SessUser(kChatId), conftest::kPeerNode | 3, kChatDataFlag, chat));
            std::cout << "ok" << std::endl;
        }
    }
    return 0;
}
