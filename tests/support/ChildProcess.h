// CChildProcess: a helper program started by a test (a real peer such as a web server) and
// stopped, with its whole process group, when the test is done; and waiting for its TCP port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rttest {

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess() { Stop(); }
    CChildProcess(CChildProcess const&) = delete;
    CChildProcess& operator=(CChildProcess const&) = delete;

    // Runs aArgv (searched in PATH) in its own process group; its stdout goes to aStdout when
    // given (a file path), stderr to aStderr. False when it could not be started.
    bool Start(std::vector<std::string> const& aArgv, std::string const& aStdout = std::string(),
               std::string const& aStderr = std::string());
    // SIGTERM, then SIGKILL after a grace period; waits for it.
    void Stop();
    // False once it has ended (it is then collected, so Stop has nothing to wait for).
    bool IsRunning();
    // Waits for it to end: its exit status, -1 when it was not started or ended by a signal.
    int Wait();
    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
};

// Runs aArgv to its end with stdout and stderr in the given files: its exit status, -1 when it
// could not run or ended by a signal.
int RunToExit(std::vector<std::string> const& aArgv, std::string const& aStdout, std::string const& aStderr);

// A command line that starts one of this build's own programs: on a cross build through the
// emulator that runs the tests (RT_TEST_EMULATOR), else as it is.
std::vector<std::string> OwnProgram(std::vector<std::string> aArgv);
// True on a cross build, whose library code runs emulated beside the host's tools: their floating-
// point results (codec rate control, float decoders) need not match the target's bit for bit.
bool UnderEmulator();

// Polls until 127.0.0.1:aPort accepts a connection, up to aMsec.
bool WaitTcpListening(unsigned short aPort, int aMsec = 10000);

}  // namespace rttest
