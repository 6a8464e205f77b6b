// The peers of a join for the Java harness, in a process of their own: a fake controller that
// points at a fake conference server, which answers the join, the enrolment and the leave. Prints
// "controller <ip:port>" and runs until its standard input closes (at most a minute).
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include "../../util/confcli/ConfTestKit.h"
#include "FakeConfServer.h"
#include "FakeController.h"

int main() {
    using rttest::CServerAction;
    rttest::CFakeController controller;
    rttest::CFakeConfServer server;
    if (!controller.IsListening() || !server.IsListening()) return 2;
    controller.Then(CServerAction::Reply({conftest::ConfPingAnswer(0, {server.Address()}, 42)}));
    server.On(101, CServerAction::Reply({conftest::JoinAnswer(0)}));
    server.On(106, CServerAction::Reply({conftest::EnrollAnswer(0, 1)}));
    server.On(103, CServerAction::Reply({conftest::LeaveAnswer()}));
    printf("controller %s\n", controller.Text().c_str());
    fflush(stdout);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    char byte;
    while (poll(&input, 1, 60000) > 0 && read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
