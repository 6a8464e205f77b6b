/*
 * Runs helper programs through fork and exec, each leading its own process group, so a signal sent
 * to the negated pid also reaches the descendants that stayed in the group. m_Pid holds the state:
 * -1 means there is no child to collect, and Stop, Wait and IsRunning put it back once the child
 * has ended, after which Start works again. RunToExit chains Start and Wait, while
 * WaitTcpListening needs no child object and just tries connections.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "AcceptorPeers.h"

namespace rttest {

namespace {

void Redirect(std::string const& aPath, int aFd) {
    if (aPath.empty()) return;
    int fd = ::open(aPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd == -1) return;
    ::dup2(fd, aFd);
    ::close(fd);
}

// Polls because waitpid has no timeout: 3000 ms gives up to 300 tries. True means the child is
// already collected, so the caller must not wait for it again.
bool WaitExit(pid_t aPid, int aMsec) {
    for (int waited = 0; waited < aMsec; waited += 10) {
        if (::waitpid(aPid, nullptr, WNOHANG) == aPid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

bool CChildProcess::Start(std::vector<std::string> const& aArgv, std::string const& aStdout,
                          std::string const& aStderr) {
    if (aArgv.empty() || m_Pid != -1) return false;
    std::vector<char*> argv;
    for (std::string const& arg : aArgv) argv.push_back(const_cast<char*>(arg.c_str()));
    // execvp needs the closing null; the other pointers borrow the strings of aArgv.
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == -1) return false;
    // Parent and child both call setpgid, so the group exists whichever runs first.
    if (pid == 0) {
        ::setpgid(0, 0);
        Redirect(aStdout, STDOUT_FILENO);
        Redirect(aStderr, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    m_Pid = pid;
    return true;
}

bool CChildProcess::IsRunning() {
    if (m_Pid == -1) return false;
    // 0 means still running; the pid or an error both count as ended.
    if (::waitpid(m_Pid, nullptr, WNOHANG) == 0) return true;
    // Whatever it left behind in its group goes with it.
    ::kill(-m_Pid, SIGKILL);
    m_Pid = -1;
    return false;
}

int CChildProcess::Wait() {
    if (m_Pid == -1) return -1;
    int status = 0;
    pid_t const waited = ::waitpid(m_Pid, &status, 0);
    ::kill(-m_Pid, SIGKILL);
    m_Pid = -1;
    // 127 can also mean that execvp failed, as Start has already returned true by then.
    return waited != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunToExit(std::vector<std::string> const& aArgv, std::string const& aStdout, std::string const& aStderr) {
    CChildProcess child;
    if (!child.Start(aArgv, aStdout, aStderr)) return -1;
    return child.Wait();
}

std::vector<std::string> OwnProgram(std::vector<std::string> aArgv) {
    if (UnderEmulator()) aArgv.insert(aArgv.begin(), RT_TEST_EMULATOR);
    return aArgv;
}

bool UnderEmulator() {
    return RT_TEST_EMULATOR[0] != '\0';
}

void CChildProcess::Stop() {
    if (m_Pid == -1) return;
    ::kill(-m_Pid, SIGTERM);
    if (!WaitExit(m_Pid, 3000)) {
        ::kill(-m_Pid, SIGKILL);
        ::waitpid(m_Pid, nullptr, 0);
    }
    m_Pid = -1;
}

bool WaitTcpListening(unsigned short aPort, int aMsec) {
    for (int waited = 0; waited < aMsec; waited += 20) {
        int fd = ConnectTcp(aPort);
        if (fd != -1) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace rttest
