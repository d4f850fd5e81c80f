#pragma once

#include "platform/TerminalTitle.h"

#include <QByteArray>
#include <QEvent>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>

class QObject;

// The end of an outside process, posted to its owner.
inline constexpr QEvent::Type WM_PROCESS_DONE = static_cast<QEvent::Type>(QEvent::User + 100);

// How a process ended.
struct ProcessExit {
    enum class How { NotStarted, Exited, Killed };
    How how = How::NotStarted;
    int code = 0;   // exit code, when it exited
    int signal = 0; // the signal, when it was killed

    bool Succeeded() const { return how == How::Exited && code == 0; }
};

// Carries the tag given to ChildProcess::Start, so that an owner can tell the end of the
// process it runs now from the end of one it stopped earlier.
class ProcessDoneEvent : public QEvent {
public:
    ProcessDoneEvent(quint64 tag, ProcessExit exit)
        : QEvent(WM_PROCESS_DONE), tag(tag), exit(exit) {}
    const quint64 tag;
    const ProcessExit exit;
};

// One outside tool, started from an argument vector (no shell) in a session of its own with no
// terminal, standard input and output on pipes and standard error joined to the output. It gets
// SIGHUP when the program dies, however it dies (a Plugins tool then ends as on Stop). A thread of
// its own drains the output all the time into a bounded buffer (the oldest bytes give way), so the
// tool never blocks on a full pipe; the same thread reaps the tool and posts one ProcessDoneEvent
// to the owner. The newest terminal title sequence (ESC ] 0 ; text BEL) seen in the output is kept
// as the tool's console title.
//
// The owner must outlive this object, or be forgotten first; the destructor ends the tool and
// everything it started when it still runs, and waits for the thread (which still posts the end).
class ChildProcess {
public:
    enum class StartError { None, StdinPipe, StdoutPipe, Spawn };

    static constexpr qint64 kOutputBufferSize = 64 * 1024;

    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (a path; no search) with `arguments`. On success the end will be posted to
    // `owner` (when not null) as ProcessDoneEvent(tag). On failure nothing is posted and
    // `error` (when given) receives the system's text. Once per object.
    StartError Start(const QString& program, const QStringList& arguments, QObject* owner,
                     quint64 tag, QString* error = nullptr);
    // Sets `name` to `value` in the tool's environment (the program's otherwise); before Start.
    void SetEnvironment(const QString& name, const QString& value);

    // Bytes of output waiting in the buffer.
    qint64 BytesWaiting() const;
    // Takes up to `maxBytes` of the oldest waiting output.
    QByteArray Read(qint64 maxBytes);
    // The newest terminal title the tool printed, or empty.
    QByteArray Title() const;

    // Writes all of `data` to the tool's input without blocking; false when it could not.
    bool Write(const QByteArray& data);

    bool HasEnded() const;
    // The tool's process id once started (-1 before); kept after its end to name what it left.
    pid_t Pid() const { return startedPid_; }
    ProcessExit Exit() const; // valid once HasEnded()
    // Waits up to `msecs` for the end; true when the process has ended.
    bool WaitForEnd(int msecs);
    // Ends the tool and every process of its group, unless it has already ended: SIGTERM, then
    // SIGKILL for whatever is still running after a short grace.
    void Terminate();
    // The same without waiting: SIGTERM now, SIGKILL from the drain thread once the grace has
    // passed. The end is posted to the owner as usual.
    void TerminateAsync();
    // Posts no end to the owner from now on (the owner is going away).
    void ForgetOwner();
    // Runs `action` once the tool has ended, whenever that is: from the thread that watches it,
    // before its process id is given up (so that names made from it are still the tool's), or
    // at once when it has ended already or never started. One action; a later one replaces it.
    void WhenGone(std::function<void()> action);

    // Longer than the Plugins tools' own grace for their Debian tool, so they can clean up.
    static constexpr int kTerminateGraceMs = 3000;

private:
    bool Signal(int signal);
    void Drain();
    void ReadAvailable();
    void RunWhenGone();
    void Append(const char* data, qint64 size);
    void ScanTitle(const char* data, qint64 size);
    void CloseFds();

    QStringList environment_; // "NAME=value" entries that differ from the program's
    pid_t pid_ = -1;
    pid_t startedPid_ = -1;
    int inWrite_ = -1;
    int outRead_ = -1;
    int pidFd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable ended_cv_;
    QObject* owner_ = nullptr;
    quint64 tag_ = 0;
    bool ended_ = false; // reaped; the pid is gone
    bool gone_ = false;  // ended, the action taken (or none started)
    std::function<void()> whenGone_;
    std::atomic<long long> killAtMs_{0}; // steady-clock time for SIGKILL; 0: none asked
    ProcessExit exit_;
    QByteArray buffer_;
    QByteArray title_;

    TerminalTitleScanner titleScanner_; // drain thread only
};
