/*
 * Runs the current gtest program a second time under unshare, filtered to one test, with an
 * environment variable telling the inner run from the outer one. The outer call sets the variable,
 * blocks until the child has ended and clears it again. The inner call finds it set and just
 * raises the loopback.
 */
#include "NetNamespace.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ChildProcess.h"

extern char** environ;

namespace rttest {

namespace {
char const kInNamespace[] = "RT_TEST_IN_NETNS";

// Takes the strings by value because argv points into them: they must stay put and writable until
// the spawn.
int Spawn(std::vector<std::string> aArgs) {
    std::vector<char*> argv;
    for (std::string& arg : aArgs) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child killed by a signal also gives -1, so it can't pass for an exit status.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A user namespace cannot be made inside a chroot; root there still makes a network namespace alone.
char const* UnshareOption() {
    // Static, so the probe runs once per process.
    static char const* option = Spawn({"unshare", "-rn", "true"}) == 0 ? "-rn" : "-n";
    return option;
}
}  // namespace

int RunUnshared(std::vector<std::string> aArgs) {
    aArgs.insert(aArgs.begin(), {"unshare", UnshareOption()});
    return Spawn(aArgs);
}

bool LoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req = ifreq();
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd != -1 && ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    if (fd != -1) ::close(fd);
    return up;
}

ENetNamespaceRun RunCurrentTestInNetNamespace(int& aStatus) {
    aStatus = -1;
    if (::getenv(kInNamespace)) {
        aStatus = LoopbackUp() ? 0 : -1;
        return NETNS_INSIDE;
    }
    // A trial with "true" first, so that a refused namespace is not taken for a failing test.
    if (RunUnshared({"true"}) != 0) return NETNS_UNAVAILABLE;
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the spare byte supply it.
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return NETNS_UNAVAILABLE;
    ::testing::TestInfo const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ::setenv(kInNamespace, "1", 1);
    aStatus = RunUnshared(
        OwnProgram({self, std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()}));
    ::unsetenv(kInNamespace);
    return NETNS_RAN;
}

}  // namespace rttest
