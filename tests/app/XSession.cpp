/*
 * Runs a private Xvfb display with the openbox window manager for tests of real windows. Start
 * launches the server, reads the display number the server writes to its standard output, then
 * starts openbox on that display and polls with xprop until the manager has announced itself. Run
 * and ProgramEnvironment pass the display on to the clients a test starts. The destructor stops
 * the manager first and then the server.
 */
#include "XSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Bounds every single wait. In Start, one deadline of this length covers both reading the display
// number and the manager check.
constexpr int kWaitMs = 30000;

} // namespace

XSession::~XSession() {
    // Manager first, then server. A process that is not running, such as a server already taken
    // down by KillServer, is skipped.
    for (QProcess* p : {&wm_, &server_}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        // When SIGTERM is not answered within kWaitMs, the process is killed. The second wait then
        // reaps it, using Qt's default timeout.
        if (!p->waitForFinished(kWaitMs))
            p->kill();
        p->waitForFinished();
    }
}

QString XSession::MissingTool(const QStringList& more) {
    // Xvfb and openbox are always checked before `more`, so with both missing the answer is "Xvfb"
    // whatever `more` holds.
    for (const QString& tool : QStringList{"Xvfb", "openbox"} + more)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    return {};
}

bool XSession::Start(const QString& home) {
    // The server picks a free display and names it on the descriptor given.
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted(kWaitMs))
        return false;
    // Time spent waiting for the display number is taken from the manager check further down.
    QDeadlineTimer deadline(kWaitMs);
    while (!server_.canReadLine() && !deadline.hasExpired())
        server_.waitForReadyRead(200);
    if (!server_.canReadLine())
        return false;
    // A server that writes "99" gives the display ":99".
    display_ = ':' + QString::fromLatin1(server_.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    wm_.setProcessEnvironment(env);
    wm_.start("openbox", {});
    if (!wm_.waitForStarted(kWaitMs))
        return false;
    while (!deadline.hasExpired()) {
        // An EWMH manager sets this property on the root window once it is up, and xprop then
        // prints a line with "window id".
        if (Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void XSession::KillServer() {
    server_.kill();
    // Reaping the process here lets the destructor see it as NotRunning and skip it.
    server_.waitForFinished(kWaitMs);
}

QString XSession::Run(const QString& program, const QStringList& args, int* exitCode) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(kWaitMs);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QProcessEnvironment XSession::ProgramEnvironment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.remove("APPDATA");
    // Qt wants a private runtime folder of its own.
    const QString runtime = home + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}
