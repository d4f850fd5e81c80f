#pragma once

#include "convert/Commands.h"
#include "platform/Process.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QObject;
class QTimer;
class QWidget;
class OwnedFile;

// Runs one outside tool at a time for its owner window (the conversion window and the rip job
// window own one each). The end of every StartProcess reaches the owner exactly once, as a
// ProcessDoneEvent (WM_PROCESS_DONE) posted to it, also when the tool could not be started; the
// owner hands each such event to TakeProcessDone, which tells the end of the newest process
// from the late end of an earlier one.
//
// Hold it as a member of the owner (it must be destroyed before the owner's QObject part): its
// destructor ends a tool still running and everything the tool started.
class ProcessRunner {
public:
    // `timerConv` is the owner's progress timer, switched on and off here; it may be null.
    // `boxParent` is the window over which failures are shown; it may be null.
    ProcessRunner(QObject* owner, QWidget* boxParent, QTimer* timerConv);
    // A window owner shows the failures over itself.
    ProcessRunner(QWidget* owner, QTimer* timerConv);
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // Starts `command`. A tool that cannot be started is reported in a message box and its end
    // is posted at once with ProcessExit::How::NotStarted. Switches the timer on exactly when
    // `parseProgress`. `intermediateInput`, when given, is the tool's input file that the
    // program made and removes itself: the tool removes it when the program dies first, while
    // it is still that very file. `reservedOutput`, when given, is the tool's output file that
    // the program made for it: the tool writes into that very file. Returns whether the tool
    // runs.
    bool StartProcess(const ToolCommand& command, bool parseProgress,
                      const OwnedFile* intermediateInput = nullptr,
                      const OwnedFile* reservedOutput = nullptr);

    // The newest chunk of the tool's output (at most 1023 bytes; for OGG and TTA output the
    // oldest waiting chunk, one a tick), with CR LF line ends; empty when nothing is waiting or
    // the tool has just ended.
    QString ReadProcessOutput(int outFormat);

    // The file-bar position the percentage rule of `outFormat` reads from the tool's newest
    // output or, for WV, its console title; empty when the bar stays (or the format has no rule).
    std::optional<int> ReadProgress(int outFormat);

    // Sends `line` and CR LF in a zero-padded block of 1024 bytes. An empty line sends nothing.
    bool WriteProcessInput(const QByteArray& line);

    // Asks the tool to quit ("exit"), has it ended without waiting (SIGTERM, then SIGKILL after
    // the grace), releases it and switches the timer off. Its late end is not reported.
    // Does nothing while no process is held.
    void StopProcess();

    // Ends the tool and everything it started without waiting (Stop and Skip): SIGTERM now,
    // SIGKILL after the grace. Its end is reported as usual.
    void TerminateProcess();

    // Runs `action` once the newest tool has ended, whenever that is (a stopped tool may take
    // until its grace is over): from the thread that watches the tool, or at once when it has
    // ended already. `action` must be safe to run on another thread.
    void WhenToolGone(std::function<void()> action);

    // For the owner's WM_PROCESS_DONE handler: true when `event` is the end of the newest
    // process this runner started (the process is then released and its status kept); false
    // for any other event, such as the late end of a process replaced since.
    bool TakeProcessDone(const QEvent* event);

    bool ProcessRunning() const { return running_; }
    // The exit status of the newest process that ended.
    ProcessExit LastExit() const { return lastExit_; }
    // The process id of the newest tool started (-1 when none started).
    long LastPid() const { return lastPid_; }
    // The newest tool's last output when it ended (its last lines), also what the progress
    // reads took of it.
    QByteArray LastOutputTail() const { return lastTail_; }
    // The tool's console title (WavPack's progress), at most 63 characters.
    QString ConsoleWindowTitle() const;
    // Output bytes waiting to be read.
    qint64 BytesWaiting() const;

    static constexpr int kChunkSize = 1023;
    static constexpr int kInputBlockSize = 1024;
    static constexpr int kTailSize = 2048;

private:
    void ReleaseProcess();
    void HandOver(const char* pathVariable, const char* identityVariable, const OwnedFile* file);
    void SetTimer(bool on);
    void ShowStartFailure(const QString& text);
    QByteArray NewestChunk(int outFormat);
    QByteArray ReadOutput(qint64 maxBytes);

    QObject* owner_;
    QWidget* boxParent_;
    QTimer* timerConv_;
    std::unique_ptr<ChildProcess> process_;
    std::vector<std::unique_ptr<ChildProcess>> ending_; // stopped, not yet gone
    quint64 tag_ = 0;                                   // of the newest StartProcess
    bool running_ = false;
    ProcessExit lastExit_;
    long lastPid_ = -1;
    QByteArray readTail_; // the newest output read from the running tool
    QByteArray lastTail_;
};

// Turns every CR LF into LF, then every LF into CR LF (a lone CR stays).
QByteArray NormalizeLineEnds(QByteArray text);
