#include "app/ProgramEnd.h"

#include "cd/RipProgress.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "convert/RunReport.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end for the handler: a signal handler reaches nothing else.
volatile sig_atomic_t signalFd = -1;

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (signalFd >= 0 && ::write(signalFd, &byte, 1) < 0) {
        // A full socket already holds a wake-up.
    }
    errno = saved;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The answer of a box closed without a choice: nobody is left to give another.
int CloseBoxAnswer(const MessageBoxRequest& box) {
    for (const int button : {MsgCancel, MsgNo})
        if (box.buttons & button)
            return button;
    return int(MsgOk);
}

// A report nobody is left to read, as the program ends: it goes where a log would.
void ReportOnStandardError(const RunReportRequest& request) {
    const QString text = request.title + QStringLiteral(": ") + RunReportText(request.report);
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

// Qt's message handler reaches the program's end through these: one ProgramEnd at a time.
ProgramEnd* current = nullptr;
QtMessageHandler previousHandler = nullptr;

} // namespace

void ProgramEnd::OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
    if (current && type == QtWarningMsg && SaysDisplayLost(message))
        current->DisplayLost();
}

bool ProgramEnd::SaysDisplayLost(const QString& message) {
    // Both of Qt's X11 connection ends (its own and the Xlib handler's) say this.
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

ProgramEnd::ProgramEnd(std::function<void()> endRuns, std::function<void()> displayLost,
                       QObject* parent)
    : QObject(parent), endRuns_(std::move(endRuns)), displayLost_(std::move(displayLost)) {
    if (displayLost_) {
        current = this;
        previousHandler = qInstallMessageHandler(OnQtMessage);
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0)
        return;
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ProgramEnd::SignalArrived);
    signalFd = fds_[0];
    for (const int signal : kEndSignals)
        Handle(signal, OnSignal);
    // The session ends: the program may be killed at any moment after this.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &ProgramEnd::EndRuns);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ProgramEnd::EndRuns);
}

ProgramEnd::~ProgramEnd() {
    if (ending_) {
        SetRunReportHandler(std::move(reportsBefore_));
        SetMessageBoxHandler({});
    }
    if (current == this) {
        qInstallMessageHandler(previousHandler);
        current = nullptr;
        previousHandler = nullptr;
    }
    if (notifier_) {
        for (const int signal : kEndSignals)
            Handle(signal, SIG_DFL);
        signalFd = -1;
    }
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

void ProgramEnd::SignalArrived() {
    char bytes[16];
    while (::read(fds_[1], bytes, sizeof bytes) > 0) {
    }
    EndRuns();
    // What a run still shows on its way out (a run that ended just as the signal came shows its
    // report next) must not keep the program from ending: nobody is left to answer.
    ending_ = true;
    SetMessageBoxHandler(CloseBoxAnswer);
    reportsBefore_ = SetRunReportHandler(ReportOnStandardError);
    QCoreApplication::quit();
}

void ProgramEnd::EndRuns() {
    if (endRuns_)
        endRuns_();
}

// Once, and only in the program's own thread. Qt would call exit() right after its message,
// whose destructors of static objects tear the windows down after Qt itself: the program ends
// here instead, with Qt's status, once the runs have stopped. What they could not remove yet (a
// track being read) is the guard's.
void ProgramEnd::DisplayLost() {
    if (!displayLost_ || QThread::currentThread() != thread())
        return;
    const std::function<void()> displayLost = std::exchange(displayLost_, {});
    displayLost();
    std::_Exit(1);
}

namespace {

// A stopped extraction ends at its next block and then deletes its file: unless `wait` is false,
// that is waited for, with a bound for a drive that hangs.
void StopRipJob(bool wait) {
    RipJob* rip = frmRipProgress ? frmRipProgress->Job() : nullptr;
    if (!rip || !rip->Running())
        return;
    frmRipProgress->btnStopClick();
    if (!rip->Running() || !wait)
        return;
    QEventLoop loop;
    QObject::connect(rip, &RipJob::Stopped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The question about an existing output is answered "Skip", every box as its close box answers
// it. Their callers go on once the event loop is back, and find the run stopped.
void AnswerOpenQuestions() {
    if (frmNewFileName && frmNewFileName->isVisible()) {
        frmNewFileName->rbSkip->setChecked(true);
        frmNewFileName->done(QDialog::Rejected);
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            box->done(QMessageBox::NoButton);
}

void EndRuns(bool waitForRip) {
    const bool running =
        (frmProgress && frmProgress->Run()->Running()) ||
        (frmRipProgress && frmRipProgress->Job() && frmRipProgress->Job()->Running());
    if (!running)
        return;
    // Nobody may be left to answer a box: while the runs stop, each takes the answer of a box
    // closed without a choice.
    SetMessageBoxHandler(CloseBoxAnswer);
    AnswerOpenQuestions();
    if (frmProgress && frmProgress->Run()->Running()) {
        frmProgress->Run()->StopForExit();
        frmProgress->btnStopClick();
    }
    StopRipJob(waitForRip);
    // A session end that was called off leaves a program that shows its boxes again.
    SetMessageBoxHandler({});
}

} // namespace

void EndRunsForExit() {
    EndRuns(true);
}

void EndRunsOnDisplayLoss() {
    EndRuns(false);
}
