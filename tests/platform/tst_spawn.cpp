/*
 * Checks SpawnProcess by starting real programs and reading either their output or their /proc
 * entries, then reaping them with waitpid. RunCollect passes SpawnOptions an input pipe that is
 * closed at once and one output pipe shared by standard output and error. It closes the parent's
 * ends of both pipes before reading, then waits for the exit status. ProcField reads single fields
 * of /proc/<pid>/stat for the session and group checks. The tests cover argument passing, the
 * environment, inherited descriptors, signal state, new sessions, the parent death signal and a
 * failed exec.
 */
#include "platform/spawn/Spawn.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// status stays -1 when a pipe cannot be made or the spawn fails, since nothing is waited for then.
struct Ran {
    std::string output;
    int status = -1;
};

// Runs `args` with standard output and error on one pipe, the input on another that is closed
// at once, and collects everything the child wrote.
Ran RunCollect(std::vector<std::string> args, SpawnOptions options = {}) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Both pipes are close-on-exec, so their ends reach the child only as the descriptors named in
    // options; either pipe failing returns an empty Ran.
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        return {};
    options.stdinFd = in[0];
    options.stdoutFd = out[1];
    options.stderrFd = out[1];
    const pid_t pid = SpawnProcess(argv[0], argv.data(), options);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[1]);
    Ran ran;
    char buffer[4096];
    ssize_t n;
    // read returns 0 only once every write end is closed; the parent's out[1] was closed above, so
    // the loop ends when the child has exited or closed its output.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        ran.output.append(buffer, size_t(n));
    ::close(out[0]);
    // A failed spawn gives a pid of zero or less, so nothing is reaped and status keeps -1.
    if (pid > 0)
        ::waitpid(pid, &ran.status, 0);
    return ran;
}

std::string ProcField(pid_t pid, int field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return {};
    char line[1024] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    std::string s(line, n);
    // Fields after the command name in parentheses: 3 state, 4 ppid, 5 pgrp, 6 session.
    size_t at = s.rfind(')') + 2;
    for (int i = 3; i < field; ++i)
        at = s.find(' ', at) + 1;
    return s.substr(at, s.find(' ', at) - at);
}

} // namespace

class TestSpawn : public QObject {
    Q_OBJECT

private slots:
    void passesTheArgumentVectorUnchanged() {
        // sh -c takes "sh" as $0 and the rest as $1 onward; bracketing each shows that spaces, an
        // empty string, globs, $HOME and quotes arrive as single, unexpanded arguments.
        const Ran ran = RunCollect(
            {"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "a b", "", "*", "$HOME", "'\"", ";x"});
        QCOMPARE(QByteArray::fromStdString(ran.output), QByteArray("[a b][][*][$HOME]['\"][;x]"));
        QVERIFY(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0);
    }

    void takesTheEnvironmentGiven() {
        char entry[] = "ONLY=this";
        char* env[] = {entry, nullptr};
        SpawnOptions options;
        options.envp = env;
        const Ran ran = RunCollect({"/usr/bin/env"}, options);
        QCOMPARE(QByteArray::fromStdString(ran.output), QByteArray("ONLY=this\n"));
    }

    void joinsStandardErrorAndKeepsNoOtherDescriptor() {
        // A descriptor the program left inheritable must not reach the tool.
        const int leaked = ::open("/dev/null", O_RDONLY);
        QVERIFY(leaked > 2);
        // No pipeline: the shell holds a pipe's two ends for a moment while it starts one.
        const Ran ran = RunCollect({"/bin/sh", "-c", "echo out; echo err >&2; ls /proc/$$/fd"});
        ::close(leaked);
        QCOMPARE(QByteArray::fromStdString(ran.output), QByteArray("out\nerr\n0\n1\n2\n"));
    }

    void childStartsWithDefaultSignalsUnblocked() {
        std::signal(SIGUSR1, SIG_IGN);
        sigset_t usr2, old;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &usr2, &old);
        // Both masks are hex bitmaps; all zeros means the child ignores no signal and blocks none,
        // although the parent ignored SIGUSR1 and blocked SIGUSR2.
        const Ran ran = RunCollect({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        std::signal(SIGUSR1, SIG_DFL);
        QCOMPARE(QByteArray::fromStdString(ran.output),
                 QByteArray("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"));
    }

    void ownSessionAndGroup() {
        SpawnOptions options;
        options.newSession = true;
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
        const pid_t pid = SpawnProcess(argv[0], argv, options);
        QVERIFY(pid > 0);
        const std::string self = std::to_string(pid);
        // QTRY retries because the child may not have called setsid yet when first read; fields 5
        // and 6 are the process group and session.
        QTRY_COMPARE(ProcField(pid, 5), self); // its own process group
        QCOMPARE(ProcField(pid, 6), self);     // and session
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    void signalledWhenTheStartingThreadEnds() {
        SpawnOptions options;
        options.parentDeathSignal = SIGTERM;
        pid_t pid = -1;
        // The death signal follows the thread that started the child, so ending this thread sends
        // SIGTERM to sleep, which the waitpid below then sees.
        std::thread([&] {
            char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
            pid = SpawnProcess(argv[0], argv, options);
        }).join();
        QVERIFY(pid > 0);
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
    }

    void failedExecIsReportedAndReaped() {
        char* argv[] = {const_cast<char*>("/nonexistent/tool"), nullptr};
        errno = 0;
        // The exec failure must come back from SpawnProcess itself with errno ENOENT, its child
        // already reaped, so waitpid finds no child at all and fails with ECHILD.
        QCOMPARE(SpawnProcess(argv[0], argv, {}), pid_t(-1));
        QCOMPARE(errno, ENOENT);
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), pid_t(-1)); // no child left behind
        QCOMPARE(errno, ECHILD);
    }
};

QTEST_GUILESS_MAIN(TestSpawn)
#include "tst_spawn.moc"
