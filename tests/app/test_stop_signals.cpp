// The headless program's stop signals: SIGINT, SIGTERM and SIGHUP each ask for the shut-down
// and arm a deadline, so that a program whose engine is stuck still ends. Each case runs in a
// child process that takes the signal and then never returns to any event loop.

#include "app/Headless.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvix::app {
namespace {

constexpr int kNoCueExit = 97;  // the child saw no byte on the notify pipe
constexpr int kChildSetupExit = 98;

// Installs the stop signals, waits for the signal, checks that the cue arrived and then blocks
// as a stuck engine would.
[[noreturn]] void runChild(int readyFd, unsigned graceSeconds)
{
    int cue[2];
    if (::pipe(cue) != 0)
        ::_exit(kChildSetupExit);
    if (!installStopSignals(cue[1], graceSeconds))
        ::_exit(kChildSetupExit);
    const char ready = 1;
    if (::write(readyFd, &ready, 1) != 1)
        ::_exit(kChildSetupExit);
    char byte = 0;
    while (::read(cue[0], &byte, 1) != 1) {
    }
    if (byte != 1)
        ::_exit(kNoCueExit);
    for (;;)
        ::pause();  // stuck: only the deadline can end the process now
}

struct Ended {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

// Sends `toSend` to a fresh child and waits (up to a safety net that is not a time limit of
// the behaviour: a child still there after it failed to end at all).
Ended signalChild(std::initializer_list<int> toSend, unsigned graceSeconds)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
        runChild(ready[1], graceSeconds);
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (started)
        for (const int s : toSend)
            ::kill(child, s);
    int status = 0;
    for (int waited = 0; waited < 300; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            Ended e;
            e.exited = WIFEXITED(status);
            e.code = e.exited ? WEXITSTATUS(status) : -1;
            e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return e;
        }
        ::usleep(100 * 1000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return {};  // still running after 30 s: it would never have ended
}

TEST(StopSignals, EachStopSignalCuesTheShutDownAndEndsAStuckProgram)
{
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        const Ended e = signalChild({s}, 1);
        EXPECT_TRUE(e.exited) << "signal " << s << " left the child running or killed it (signal " << e.signal << ")";
        EXPECT_EQ(e.code, kStopDeadlineExitCode) << "signal " << s;
    }
}

TEST(StopSignals, ASecondSignalEndsTheProgramAtOnce)
{
    // The deadline lies beyond the wait here: only the second signal can end the child.
    const Ended e = signalChild({SIGTERM, SIGINT}, 600);
    EXPECT_TRUE(e.exited) << "signal " << e.signal;
    EXPECT_EQ(e.code, kStopDeadlineExitCode);
}

}  // namespace
}  // namespace kelvix::app
