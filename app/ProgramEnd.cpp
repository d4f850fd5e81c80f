#include "app/ProgramEnd.h"

#include "cd/RipProgress.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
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

} // namespace

ProgramEnd::ProgramEnd(std::function<void()> endRuns, QObject* parent)
    : QObject(parent), endRuns_(std::move(endRuns)) {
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
    QCoreApplication::quit();
}

void ProgramEnd::EndRuns() {
    if (endRuns_)
        endRuns_();
}

namespace {

void StopRipJob() {
    RipJob* rip = frmRipProgress ? frmRipProgress->Job() : nullptr;
    if (!rip || !rip->Running())
        return;
    frmRipProgress->btnStopClick();
    if (!rip->Running())
        return;
    // An extraction ends at its next block and then deletes its file; waited for, with a bound
    // for a drive that hangs.
    QEventLoop wait;
    QObject::connect(rip, &RipJob::Stopped, &wait, &QEventLoop::quit);
    QTimer::singleShot(10000, &wait, &QEventLoop::quit);
    wait.exec();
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

} // namespace

void EndRunsForExit() {
    const bool running =
        (frmProgress && frmProgress->Run()->Running()) ||
        (frmRipProgress && frmRipProgress->Job() && frmRipProgress->Job()->Running());
    if (!running)
        return;
    // Nobody may be left to answer a box: while the runs stop, each takes the answer of a box
    // closed without a choice.
    SetMessageBoxHandler([](const MessageBoxRequest& box) {
        for (const int button : {MsgCancel, MsgNo})
            if (box.buttons & button)
                return button;
        return int(MsgOk);
    });
    AnswerOpenQuestions();
    if (frmProgress && frmProgress->Run()->Running()) {
        frmProgress->Run()->StopForExit();
        frmProgress->btnStopClick();
    }
    StopRipJob();
    // A session end that was called off leaves a program that shows its boxes again.
    SetMessageBoxHandler({});
}
