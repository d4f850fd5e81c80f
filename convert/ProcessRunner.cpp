#include "convert/ProcessRunner.h"

#include "common/Shared.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "platform/spawn/OwnedFile.h"
#include "plugins/ToolAgreement.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <utility>

namespace {

// Tags are unique across runners, so one runner never takes another's end.
std::atomic<quint64> lastTag{0};

struct Message {
    const char* key;
    const char* english;
};

constexpr Message kCannotCreateStdin{"8", "Cannot create STDIN"};
constexpr Message kCannotCreateStdout{"9", "Cannot create STDOUT"};
constexpr Message kCannotCreateProcess{"10", "Cannot create process:"};
constexpr Message kNotStarted{"11", "Server is not started"};
// Key "12" ("Server is already stopped") is never shown: a tick that finds the tool ended
// reads nothing, since the end is on its way to the owner.
constexpr Message kRead{"13", "Read:"};

QString LangText(const Message& m) {
    return FormatText(StringsText(m.key, m.english), QLatin1String(m.english), {});
}

} // namespace

QByteArray NormalizeLineEnds(QByteArray text) {
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    return text;
}

ProcessRunner::ProcessRunner(QObject* owner, QWidget* boxParent, QTimer* timerConv)
    : owner_(owner), boxParent_(boxParent), timerConv_(timerConv) {}

ProcessRunner::ProcessRunner(QWidget* owner, QTimer* timerConv)
    : ProcessRunner(owner, owner, timerConv) {}

ProcessRunner::~ProcessRunner() {
    if (process_)
        process_->ForgetOwner();
    for (const std::unique_ptr<ChildProcess>& p : ending_)
        p->ForgetOwner();
}

void ProcessRunner::SetTimer(bool on) {
    if (!timerConv_)
        return;
    if (on)
        timerConv_->start();
    else
        timerConv_->stop();
}

void ProcessRunner::ReleaseProcess() {
    if (process_ && process_->HasEnded())
        lastExit_ = process_->Exit();
    if (process_) {
        ReadOutput(ChildProcess::kOutputBufferSize);
        lastTail_ = std::exchange(readTail_, {});
    }
    // A tool still ending is kept until it has gone, so that nothing here waits for it.
    std::erase_if(ending_, [](const std::unique_ptr<ChildProcess>& p) { return p->HasEnded(); });
    if (process_ && !process_->HasEnded()) {
        process_->TerminateAsync();
        ending_.push_back(std::move(process_));
    }
    process_.reset();
    running_ = false;
}

bool ProcessRunner::StartProcess(const ToolCommand& command, bool parseProgress,
                                 const OwnedFile* intermediateInput,
                                 const OwnedFile* reservedOutput) {
    ReleaseProcess();
    tag_ = ++lastTag;
    lastExit_ = {};
    lastPid_ = -1;
    lastTail_.clear();

    process_ = std::make_unique<ChildProcess>();
    HandOver(kIntermediateInputVariable, kIntermediateIdentityVariable, intermediateInput);
    HandOver(kReservedOutputVariable, kReservedIdentityVariable, reservedOutput);
    const ChildProcess::StartError error =
        command.IsEmpty() ? ChildProcess::StartError::Spawn
                          : process_->Start(command.program, command.arguments, owner_, tag_);
    if (error != ChildProcess::StartError::None) {
        process_.reset();
        running_ = false;
        switch (error) {
        case ChildProcess::StartError::StdinPipe:
            ShowStartFailure(LangText(kCannotCreateStdin));
            break;
        case ChildProcess::StartError::StdoutPipe:
            ShowStartFailure(LangText(kCannotCreateStdout));
            break;
        default:
            ShowStartFailure(LangText(kCannotCreateProcess) + '\n' + command.text);
            break;
        }
        // The owner learns of the failed start as of any other end, so its run goes on.
        if (owner_)
            QCoreApplication::postEvent(owner_, new ProcessDoneEvent(tag_, ProcessExit{}));
        return false;
    }

    PhasePercent = 0;
    lastPid_ = process_->Pid();
    running_ = true;
    SetTimer(parseProgress);
    return true;
}

// Names `file` and what it is in the environment of the tool about to start.
void ProcessRunner::HandOver(const char* pathVariable, const char* identityVariable,
                             const OwnedFile* file) {
    if (!file || !file->Valid())
        return;
    process_->SetEnvironment(pathVariable, QFile::decodeName(file->Path().c_str()));
    process_->SetEnvironment(identityVariable, QString::fromStdString(file->IdentityText()));
}

void ProcessRunner::ShowStartFailure(const QString& text) {
    ShowMessageBox(boxParent_, text, AppCaption, MsgIcon::Error);
}

QByteArray ProcessRunner::NewestChunk(int outFormat) {
    const qint64 waiting = process_->BytesWaiting();
    if (waiting == 0)
        return {};
    if (waiting <= kChunkSize || outFormat == fmtOGG || outFormat == fmtTTA)
        return ReadOutput(kChunkSize);
    // Only what was waiting at the start is read, however fast the tool writes meanwhile.
    QByteArray chunk;
    qint64 taken = 0;
    do {
        chunk = ReadOutput(kChunkSize);
        taken += chunk.size();
    } while (chunk.size() == kChunkSize && taken < waiting && process_->BytesWaiting() > 0);
    return chunk;
}

// A tool's reason for failing is often its last line, and a progress tick between its printing
// and the tool's end takes it: every read keeps the newest output for the report.
QByteArray ProcessRunner::ReadOutput(qint64 maxBytes) {
    const QByteArray chunk = process_->Read(maxBytes);
    readTail_ = (readTail_ + chunk).right(kTailSize);
    return chunk;
}

QString ProcessRunner::ReadProcessOutput(int outFormat) {
    if (!running_ || !process_) {
        const QString failure = LangText(kNotStarted);
        StopProcess();
        SetTimer(false);
        ShowMessageBox(boxParent_, LangText(kRead) + ' ' + failure, AppCaption, MsgIcon::Warning);
        return {};
    }
    if (process_->HasEnded())
        return {};
    const QByteArray chunk = NewestChunk(outFormat);
    if (chunk.isEmpty())
        return {};
    return QString::fromUtf8(NormalizeLineEnds(chunk));
}

std::optional<int> ProcessRunner::ReadProgress(int outFormat) {
    switch (ProgressSourceOf(outFormat)) {
    case ProgressSource::ConsoleOutput:
        return ProgressFromText(outFormat, ReadProcessOutput(outFormat));
    case ProgressSource::ConsoleTitle:
        return ProgressFromText(outFormat, ConsoleWindowTitle());
    case ProgressSource::None:
        break;
    }
    return std::nullopt;
}

bool ProcessRunner::WriteProcessInput(const QByteArray& line) {
    if (line.isEmpty())
        return true;
    if (!process_ || line.size() > kInputBlockSize - 2)
        return false;
    QByteArray block(kInputBlockSize, '\0');
    const QByteArray text = line + "\r\n";
    std::copy(text.begin(), text.end(), block.begin());
    return process_->Write(block);
}

void ProcessRunner::StopProcess() {
    if (!process_)
        return;
    WriteProcessInput(QByteArray(kStopLine.data(), qsizetype(kStopLine.size())));
    ReleaseProcess();
    SetTimer(false);
}

void ProcessRunner::TerminateProcess() {
    if (process_)
        process_->TerminateAsync();
}

void ProcessRunner::WhenToolGone(std::function<void()> action) {
    // A stopped tool waits among the ending ones; one that ended by itself is released.
    ChildProcess* newest = process_.get();
    if (!newest && !ending_.empty() && ending_.back()->Pid() == lastPid_)
        newest = ending_.back().get();
    if (newest)
        newest->WhenGone(std::move(action));
    else
        action();
}

bool ProcessRunner::TakeProcessDone(const QEvent* event) {
    if (!event || event->type() != WM_PROCESS_DONE)
        return false;
    const auto* done = static_cast<const ProcessDoneEvent*>(event);
    if (done->tag != tag_)
        return false;
    ReleaseProcess();
    lastExit_ = done->exit;
    SetTimer(false);
    return true;
}

QString ProcessRunner::ConsoleWindowTitle() const {
    if (!process_)
        return {};
    return QString::fromUtf8(process_->Title()).left(63);
}

qint64 ProcessRunner::BytesWaiting() const {
    return process_ ? process_->BytesWaiting() : 0;
}
