/*
 * Provides the desktop services for Linux and lets tests swap them out. Opening runs xdg-open as a
 * process watched by OpenerRun, while ShowInFolder and PowerOff make asynchronous D-Bus calls
 * whose watchers are parented to the application and delete themselves once finished. TheDesktop
 * returns the replacement installed by SetDesktop, or a static built-in Desktop when none is
 * installed. DesktopRecorder installs a RecorderForward pointing at itself and restores the
 * previous desktop when destroyed, so recorders must be destroyed in the reverse order of their
 * creation. AskToMapNormal edits a window's X11 WM_HINTS directly.
 */
#include "platform/Desktop.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Holds the installed replacement, which it owns; null means the built-in desktop is used.
std::unique_ptr<Desktop>& Current() {
    static std::unique_ptr<Desktop> current;
    return current;
}

// Answers may be empty, so an empty one is skipped.
void Tell(const DesktopAnswer& answer, const DesktopOutcome& outcome) {
    if (answer)
        answer(outcome);
}

// One run of the desktop's opener on one target. It answers once: at its exit, at a failure to
// start, or, when still running after the patience, as opened. It lives until the opener ends
// (or the application does).
class OpenerRun : public QObject {
public:
    // Parenting to the application keeps the run alive after the caller returns. All three
    // standard streams go to the null device.
    OpenerRun(const QString& target, DesktopAnswer answer)
        : QObject(QCoreApplication::instance()), answer_(std::move(answer)) {
        outcome_.opener = DesktopOpener;
        process_.setProgram(DesktopOpener);
        process_.setArguments({target});
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        // Only a normal exit with code 0 counts as opened. For example, xdg-open exiting with 4
        // gives Failed with exitCode 4, and a crash gives Failed with -1.
        connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus how) {
            outcome_.how = how == QProcess::NormalExit && code == 0 ? DesktopOutcome::How::Opened
                                                                    : DesktopOutcome::How::Failed;
            outcome_.exitCode = how == QProcess::NormalExit ? code : -1;
            Finish();
        });
        // A crash still ends in finished with CrashExit, but a failure to start emits no finished,
        // so this is the only place that failure is answered.
        connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            outcome_.how = DesktopOutcome::How::NotStarted;
            Finish();
        });
        patience_.setSingleShot(true);
        patience_.setInterval(kOpenerPatienceMs);
        // The timeout only answers; the run lives on until the process ends, and answered_ stops
        // that later end from answering twice. A browser still running after 3000 ms is reported
        // with the default outcome: Opened, exit code 0.
        connect(&patience_, &QTimer::timeout, this, [this] { Answer(); });
        patience_.start();
        process_.start();
    }

private:
    void Answer() {
        if (answered_)
            return;
        answered_ = true;
        Tell(answer_, outcome_);
    }
    // The timer is stopped so it cannot fire after the answer. deleteLater is used because this
    // runs inside a signal from process_, a member of the object being deleted.
    void Finish() {
        patience_.stop();
        Answer();
        deleteLater();
    }

    QProcess process_;
    QTimer patience_;
    DesktopAnswer answer_;
    DesktopOutcome outcome_;
    bool answered_ = false;
};

void RunOpener(const QString& target, DesktopAnswer answer) {
    new OpenerRun(target, std::move(answer)); // owned by the application, ends itself
}

// A directory is returned as given, and anything else (including a path that doesn't exist) gives
// its absolute parent, e.g. "/music/a.wma" gives "/music".
QString FolderOf(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? path : info.absolutePath();
}

} // namespace

void Desktop::OpenUrl(const QString& url, DesktopAnswer answer) {
    RunOpener(url, std::move(answer));
}

void Desktop::OpenPath(const QString& path, DesktopAnswer answer) {
    RunOpener(path, std::move(answer));
}

// The file manager's D-Bus service selects the file; it answers asynchronously, and without
// one (or when it refuses) the opener shows the folder.
void Desktop::ShowInFolder(const QString& path, DesktopAnswer answer) {
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // isServiceRegistered is a blocking call. With no session bus, or no registered file manager,
    // the opener is run on the folder instead.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(service).value()) {
        OpenPath(FolderOf(path), std::move(answer));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, passed here as an empty string.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The lambda keeps its own copy of path for the fallback. When the call fails, the opener on
    // the folder answers instead; otherwise the default outcome (Opened, with no opener named) is
    // sent.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (w->isError())
                             RunOpener(FolderOf(path), answer);
                         else
                             Tell(answer, DesktopOutcome{});
                     });
}

bool Desktop::MoveToTrash(const QString& path) {
    // Qt's trash lives under the data home, which must exist first.
    QDir().mkpath(DataHomeFolder());
    return QFile::moveToTrash(path);
}

namespace {

// Maps the reply to an outcome: no service or bus gives Missing, a timeout gives NoAnswer, and any
// other error gives Refused. The refusal text is the error's message, or its name when the message
// is empty.
PowerOutcome PowerOutcomeOf(const QDBusPendingCall& call) {
    if (!call.isError())
        return {PowerOutcome::How::Accepted, {}};
    const QDBusError error = call.error();
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
        return {PowerOutcome::How::Missing, {}};
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return {PowerOutcome::How::NoAnswer, {}};
    default:
        return {PowerOutcome::How::Refused,
                error.message().isEmpty() ? error.name() : error.message()};
    }
}

} // namespace

// The call is asynchronous: the windows go on answering while the service takes its time.
void Desktop::PowerOff(bool reboot, PowerAnswer answer) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // With no system bus the default outcome, Missing, is sent from the event loop instead of
    // during this call, so the caller is never answered before PowerOff returns.
    if (!bus.isConnected()) {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [answer = std::move(answer)] { answer(PowerOutcome{}); });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"),
        reboot ? QStringLiteral("Reboot") : QStringLiteral("PowerOff"));
    call << false; // not interactive: no password prompt
    // After kPowerServiceWaitMs without a reply, QtDBus reports the call as an error, which
    // PowerOutcomeOf turns into NoAnswer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPowerServiceWaitMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         answer(PowerOutcomeOf(*w));
                     });
}

void Desktop::FlashWindow(QWidget* window) {
    if (window)
        QApplication::alert(window);
}

void Desktop::Beep() {
    QApplication::beep();
}

void AskToMapNormal(QWidget* window) {
    // Not running under X11, or having no native window yet, means nothing to change.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || !window->windowHandle())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    // WM_HINTS: nine 32-bit fields; the third is the initial state (1 normal, 3 minimised), in
    // force when the first (the flags) holds StateHint (2).
    constexpr uint32_t kStateHint = 2, kNormal = 1, kIconic = 3;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
            nullptr),
        &std::free);
    // A window with no WM_HINTS property gives a format of 0 and is left alone.
    if (!reply || reply->format != 32)
        return;
    std::array<uint32_t, 9> hints{};
    // At most 36 bytes are copied, and at least 12 (three fields) are needed to reach the initial
    // state. For example, a full 36-byte property is written back as 9 fields.
    const int bytes = std::min<int>(xcb_get_property_value_length(reply.get()), sizeof hints);
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()), bytes);
    if (bytes < 12 || !(hints[0] & kStateHint) || hints[2] != kIconic)
        return;
    hints[2] = kNormal;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, bytes / 4, hints.data());
    // The flush sends the change now instead of leaving it queued with later requests.
    xcb_flush(connection);
}

Desktop& TheDesktop() {
    static Desktop builtIn;
    // Without an installed replacement, a static Desktop runs the real implementations.
    return Current() ? *Current() : builtIn;
}

std::unique_ptr<Desktop> SetDesktop(std::unique_ptr<Desktop> desktop) {
    std::unique_ptr<Desktop> old = std::move(Current());
    Current() = std::move(desktop);
    return old;
}

namespace {

// Forwards to a recorder owned elsewhere, so the recorder can install itself.
class RecorderForward : public Desktop {
public:
    // Doesn't own target; the Current() slot owns this forwarder, while the recorder stays owned
    // by whoever created it.
    explicit RecorderForward(Desktop* target) : target_(target) {}
    void OpenUrl(const QString& url, DesktopAnswer answer) override {
        target_->OpenUrl(url, std::move(answer));
    }
    void OpenPath(const QString& path, DesktopAnswer answer) override {
        target_->OpenPath(path, std::move(answer));
    }
    void ShowInFolder(const QString& path, DesktopAnswer answer) override {
        target_->ShowInFolder(path, std::move(answer));
    }
    bool MoveToTrash(const QString& path) override { return target_->MoveToTrash(path); }
    void PowerOff(bool reboot, PowerAnswer answer) override {
        target_->PowerOff(reboot, std::move(answer));
    }
    void FlashWindow(QWidget* window) override { target_->FlashWindow(window); }
    void Beep() override { target_->Beep(); }

private:
    Desktop* target_;
};

} // namespace

DesktopRecorder::DesktopRecorder() {
    // previous_ keeps whatever was installed before (null for the built-in desktop) so the
    // destructor can put it back.
    previous_ = SetDesktop(std::make_unique<RecorderForward>(this));
}

DesktopRecorder::~DesktopRecorder() {
    // Reinstalling previous_ destroys the forwarder that pointed at this recorder.
    SetDesktop(std::move(previous_));
}

// Answers at once through Tell, so an empty `done` is allowed. The default outcome is Opened with
// exit code 0, while `answer` false gives Failed with exit code 1.
void DesktopRecorder::Answer(const DesktopAnswer& done) const {
    DesktopOutcome outcome;
    outcome.opener = DesktopOpener;
    if (!answer) {
        outcome.how = DesktopOutcome::How::Failed;
        outcome.exitCode = 1;
    }
    Tell(done, outcome);
}

void DesktopRecorder::OpenUrl(const QString& url, DesktopAnswer done) {
    calls << "OpenUrl " + url;
    Answer(done);
}

void DesktopRecorder::OpenPath(const QString& path, DesktopAnswer done) {
    calls << "OpenPath " + path;
    Answer(done);
}

void DesktopRecorder::ShowInFolder(const QString& path, DesktopAnswer done) {
    calls << "ShowInFolder " + path;
    Answer(done);
}

bool DesktopRecorder::MoveToTrash(const QString& path) {
    calls << "MoveToTrash " + path;
    // With realTrash false nothing is moved and the result is simply `answer`.
    return realTrash ? Desktop::MoveToTrash(path) : answer;
}

void DesktopRecorder::PowerOff(bool reboot, PowerAnswer done) {
    calls << QStringLiteral("PowerOff %1").arg(reboot ? 1 : 0);
    // Unlike the real PowerOff, the answer comes synchronously, before this call returns.
    done(answer ? PowerOutcome{PowerOutcome::How::Accepted, {}}
                : PowerOutcome{PowerOutcome::How::Refused, powerRefusal});
}

void DesktopRecorder::FlashWindow(QWidget*) {
    calls << QStringLiteral("FlashWindow");
}

void DesktopRecorder::Beep() {
    calls << QStringLiteral("Beep");
}
