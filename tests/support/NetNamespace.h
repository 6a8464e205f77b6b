// Runs a test inside a network namespace of its own ("unshare -rn", or "unshare -n" where no user
// namespace can be made, as root in a chroot), where fixed ports
// such as 443 or 9000 on 127.0.0.1 are free whatever else the machine runs.
#pragma once

#include <string>
#include <vector>

namespace rttest {

// Exit status of "unshare" running aArgs in such a namespace, -1 when it could not run.
int RunUnshared(std::vector<std::string> aArgs);
// Brings up the loopback of a new network namespace (it starts down).
bool LoopbackUp();

// In a test body: inside the namespace already, brings the loopback up and returns INSIDE (the
// test goes on); otherwise runs this one test of this program again inside a namespace and returns
// RAN with its exit status in aStatus, or UNAVAILABLE when no namespace can be made here.
enum ENetNamespaceRun { NETNS_INSIDE, NETNS_RAN, NETNS_UNAVAILABLE };
ENetNamespaceRun RunCurrentTestInNetNamespace(int& aStatus);

}  // namespace rttest

// Opens a test body that must run in a namespace of its own: the outer run skips when none can be
// made, or runs the test inside and ends with its status; the inner run goes on past it.
#define RT_TEST_IN_NET_NAMESPACE()                                           \
    do {                                                                     \
        int rtNetnsStatus = -1;                                              \
        switch (rttest::RunCurrentTestInNetNamespace(rtNetnsStatus)) {       \
            case rttest::NETNS_UNAVAILABLE:                                  \
                GTEST_SKIP() << "unshare failed: no network namespace here"; \
            case rttest::NETNS_RAN:                                          \
                EXPECT_EQ(0, rtNetnsStatus);                                 \
                return;                                                      \
            case rttest::NETNS_INSIDE:                                       \
                ASSERT_EQ(0, rtNetnsStatus);                                 \
        }                                                                    \
    } while (0)
