/*
 * Tests the socket wrappers against real kernel sockets: switching flags, opening, binding,
 * reading addresses and receiving datagrams. Helpers read state from the descriptor or from
 * /proc/self/fd, so the tests notice descriptors left open and not just wrong return values.
 * Parameterised suites run the same checks over address families and over stream and datagram
 * sockets. Comparing descriptor counts works only if nothing else in the process opens or closes
 * one in between.
 */
#include "RtSocket.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <functional>
#include <ostream>
#include <string>

#include "RtDefines.h"

namespace {

// Asks the kernel directly, so the result does not depend on the wrapper's own view of the flags.
int StatusFlags(RT_IPC_SAP const& aSap) {
    return ::fcntl(aSap.GetHandle(), F_GETFL, 0);
}

int ReuseAddrOf(CRtSocketBase const& aSocket) {
    int value = -1;
    int size = sizeof(value);
    EXPECT_EQ(0, aSocket.GetOption(SOL_SOCKET, SO_REUSEADDR, &value, &size));
    return value;
}

// Counts directory entries, which include "." and ".." and the descriptor that opendir itself
// holds. These extras are the same in each call, so only the difference between two results has a
// meaning. Gives 0 if the directory cannot be opened.
size_t OpenDescriptorCount() {
    size_t count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 0;
    while (::readdir(dir)) ++count;
    ::closedir(dir);
    return count;
}

// Port 0 lets the kernel pick a free port, so the tests do not collide with ports in use. The
// chosen port is read back with GetLocalAddr.
CRtInetAddr const kLoopbackAnyPort("127.0.0.1", 0);

TEST(RtIpcSapTest, NonBlockSwitchesOnlyTheNonBlockFlag) {
    CRtSocketStream socket;
    ASSERT_EQ(0, socket.Open(0));
    int before = StatusFlags(socket);
    // If the flag were already set, the comparison below could not show that Enable set it.
    ASSERT_FALSE(before & O_NONBLOCK);

    EXPECT_EQ(0, socket.Enable(RT_IPC_SAP::NON_BLOCK));
    // Comparing the whole flag word also catches a switch that overwrites the other status flags.
    EXPECT_EQ(before | O_NONBLOCK, StatusFlags(socket));
    EXPECT_EQ(0, socket.Disable(RT_IPC_SAP::NON_BLOCK));
    EXPECT_EQ(before, StatusFlags(socket));
    socket.Close();
}

TEST(RtIpcSapTest, OtherSwitchesAreRefusedWithoutTouchingTheDescriptor) {
    CRtSocketStream socket;
    ASSERT_EQ(0, socket.Open(0));
    int handle = socket.GetHandle();
    int before = StatusFlags(socket);

    EXPECT_EQ(-1, socket.Enable(1));
    EXPECT_EQ(-1, socket.Disable(1));
    EXPECT_EQ(handle, socket.GetHandle());
    EXPECT_EQ(before, StatusFlags(socket));
    socket.Close();
}

TEST(RtIpcSapTest, SwitchOnAMissingDescriptorFails) {
    RT_IPC_SAP sap;
    EXPECT_EQ(-1, sap.GetHandle());
    EXPECT_EQ(-1, sap.Enable(RT_IPC_SAP::NON_BLOCK));
    EXPECT_EQ(-1, sap.Disable(RT_IPC_SAP::NON_BLOCK));
}

// One row opens a stream socket of the family with the reuse argument and says whether
// SO_REUSEADDR should end up set. LocalReuse asks for reuse on AF_UNIX and expects 0.
struct ReuseCase {
    char const* name;
    int family;
    int reuse;
    int expected;
};
// Lets gtest print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& aOut, ReuseCase const& aCase) {
    return aOut << aCase.name;
}

class RtSocketReuseTest : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(RtSocketReuseTest, AddressReuseIsSetOnlyOnNetworkFamilies) {
    CRtSocketBase socket;
    ASSERT_EQ(0, socket.Open(GetParam().family, SOCK_STREAM, 0, GetParam().reuse));
    // Compared as booleans, because an enabled option may be reported as any non-zero value.
    EXPECT_EQ(GetParam().expected != 0, ReuseAddrOf(socket) != 0);
    EXPECT_EQ(0, socket.Close());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Families, RtSocketReuseTest,
                         ::testing::Values(ReuseCase{"InetReuse", AF_INET, 1, 1},
                                           ReuseCase{"InetNoReuse", AF_INET, 0, 0},
                                           ReuseCase{"LocalReuse", AF_UNIX, 1, 0}),
                         [](::testing::TestParamInfo<ReuseCase> const& aInfo) { return aInfo.param.name; });

TEST(RtSocketBaseTest, OpenAgainClosesThePreviousDescriptor) {
    CRtSocketBase socket;
    size_t before = OpenDescriptorCount();
    // Three opens on one object may add only one descriptor in total, so each later open has to
    // close the one before it.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, socket.Open(AF_INET, SOCK_DGRAM, 0, 0));
    EXPECT_EQ(before + 1, OpenDescriptorCount());

    EXPECT_EQ(0, socket.Close());
    EXPECT_EQ(-1, socket.GetHandle());
    EXPECT_EQ(before, OpenDescriptorCount());
    // Closing a socket that is already closed still gives 0.
    EXPECT_EQ(0, socket.Close());
}

TEST(RtSocketBaseTest, FailedOpenLeavesNoDescriptorAndKeepsErrno) {
    CRtSocketBase socket;
    // Starts from an open socket, so that the count can show what the failed open does with the
    // old descriptor.
    ASSERT_EQ(0, socket.Open(AF_INET, SOCK_DGRAM, 0, 0));
    size_t before = OpenDescriptorCount();

    errno = 0;
    // TCP does not run over a datagram socket, so the kernel refuses this combination before any
    // descriptor exists.
    EXPECT_EQ(-1, socket.Open(AF_INET, SOCK_DGRAM, IPPROTO_TCP, 1));
    EXPECT_EQ(EPROTONOSUPPORT, errno);
    EXPECT_EQ(-1, socket.GetHandle());
    // The old descriptor was part of the earlier count. It is closed and no new one replaces it,
    // hence one less.
    EXPECT_EQ(before - 1, OpenDescriptorCount());
}

struct BindCase {
    char const* name;
    // The stream and datagram Open calls take different arguments; wrapping them gives both cases
    // one signature.
    std::function<int(CRtSocketBase&, CRtInetAddr const&)> open;
    int type;
};
std::ostream& operator<<(std::ostream& aOut, BindCase const& aCase) {
    return aOut << aCase.name;
}

class RtSocketBindTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(RtSocketBindTest, BindsToTheGivenLocalAddress) {
    CRtSocketBase socket;
    ASSERT_EQ(0, GetParam().open(socket, kLoopbackAnyPort));
    // The type is read back from the kernel to prove that the right kind of socket was opened.
    int type = 0;
    int size = sizeof(type);
    EXPECT_EQ(0, socket.GetOption(SOL_SOCKET, SO_TYPE, &type, &size));
    EXPECT_EQ(GetParam().type, type);

    CRtInetAddr local;
    ASSERT_EQ(0, socket.GetLocalAddr(local));
    EXPECT_EQ("127.0.0.1", local.GetIpDisplayName());
    // The kernel replaces port 0 with a real port when it binds.
    EXPECT_NE(0, local.GetPort());
    socket.Close();
}

TEST_P(RtSocketBindTest, FailingBindClosesAndKeepsErrno) {
    CRtSocketBase first;
    // The first socket stays open and keeps its port, so a second bind to the same address must
    // clash.
    ASSERT_EQ(0, GetParam().open(first, kLoopbackAnyPort));
    CRtInetAddr taken;
    ASSERT_EQ(0, first.GetLocalAddr(taken));
    size_t before = OpenDescriptorCount();

    CRtSocketBase second;
    errno = 0;
    EXPECT_EQ(-1, GetParam().open(second, taken));
    EXPECT_EQ(EADDRINUSE, errno);
    EXPECT_EQ(-1, second.GetHandle());
    // The earlier count already includes the first socket, so equality means that the second one's
    // descriptor was closed after the bind failed.
    EXPECT_EQ(before, OpenDescriptorCount());
    first.Close();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RtSocketBindTest,
                         ::testing::Values(BindCase{"Stream",
                                                    [](CRtSocketBase& aSocket, CRtInetAddr const& aLocal) {
                                                        return static_cast<CRtSocketStream&>(aSocket).Open(
                                                            0, aLocal);
                                                    },
                                                    SOCK_STREAM},
                                           BindCase{"Dgram",
                                                    [](CRtSocketBase& aSocket, CRtInetAddr const& aLocal) {
                                                        return static_cast<CRtSocketDgram&>(aSocket).Open(
                                                            aLocal);
                                                    },
                                                    SOCK_DGRAM}),
                         [](::testing::TestParamInfo<BindCase> const& aInfo) { return aInfo.param.name; });

TEST(RtSocketStreamTest, BothEndsSeeEachOthersAddresses) {
    CRtSocketStream listener;
    ASSERT_EQ(0, listener.Open(1, kLoopbackAnyPort));
    ASSERT_EQ(0, ::listen(listener.GetHandle(), 1));
    CRtInetAddr listening;
    ASSERT_EQ(0, listener.GetLocalAddr(listening));

    CRtSocketStream client;
    ASSERT_EQ(0, client.Open(0));
    // The kernel completes the handshake into the listen backlog, so a blocking connect returns
    // before accept is called and one thread can play both ends.
    ASSERT_EQ(0, ::connect(client.GetHandle(), listening.GetPtr(), listening.GetSize()));
    CRtSocketStream accepted;
    // A failed accept gives -1, which the next check catches through the handle.
    accepted.SetHandle(::accept(listener.GetHandle(), nullptr, nullptr));
    ASSERT_NE(-1, accepted.GetHandle());

    CRtInetAddr clientLocal, clientRemote, acceptedRemote;
    ASSERT_EQ(0, client.GetLocalAddr(clientLocal));
    ASSERT_EQ(0, client.GetRemoteAddr(clientRemote));
    ASSERT_EQ(0, accepted.GetRemoteAddr(acceptedRemote));
    EXPECT_EQ(listening, clientRemote);
    EXPECT_EQ(clientLocal, acceptedRemote);

    CRtInetAddr none;
    // A listening socket has no peer, so asking for its remote address has to fail.
    EXPECT_EQ(-1, listener.GetRemoteAddr(none));
    EXPECT_EQ(ENOTCONN, errno);
    accepted.Close();
    client.Close();
    listener.Close();
}

TEST(RtSocketDgramTest, RecvReportsWouldBlockThenTheDatagram) {
    CRtSocketDgram receiver;
    ASSERT_EQ(0, receiver.Open(kLoopbackAnyPort));
    ASSERT_EQ(0, receiver.Enable(RT_IPC_SAP::NON_BLOCK));
    char buffer[16];
    errno = 0;
    // Nothing has been sent yet; without NON_BLOCK this call would wait for ever.
    EXPECT_EQ(-1, receiver.Recv(buffer, sizeof(buffer)));
    EXPECT_EQ(EAGAIN, errno);

    CRtInetAddr target;
    ASSERT_EQ(0, receiver.GetLocalAddr(target));
    CRtSocketDgram sender;
    ASSERT_EQ(0, sender.Open(kLoopbackAnyPort));
    ASSERT_EQ(5, ::sendto(sender.GetHandle(), "hello", 5, 0, target.GetPtr(), target.GetSize()));

    // Loopback delivers at once: the datagram is queued when sendto returns.
    int pending = 0;
    EXPECT_EQ(0, receiver.Control(FIONREAD, &pending));
    EXPECT_EQ(5, pending);
    // MSG_PEEK copies three bytes but leaves the datagram queued, so the next call still gets all
    // five. A plain short read would throw the remaining two away.
    EXPECT_EQ(3, receiver.Recv(buffer, 3, MSG_PEEK));
    EXPECT_EQ(5, receiver.Recv(buffer, sizeof(buffer)));
    EXPECT_EQ("hello", std::string(buffer, 5));
    sender.Close();
    receiver.Close();
}

TEST(RtGetLocalIPTest, GivesAnAddressOrZero) {
    // The host name may have no IPv4 address here; either answer is fine, a crash is not.
    unsigned int ip = RtGetLocalIP();
    SUCCEED() << CRtInetAddr::IpAddr4BytesToString(ip);
}

}  // namespace
