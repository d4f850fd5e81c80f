#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A private X server with the openbox window manager, for tests of the real program's windows
// as a desktop treats them.
class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The programs a test needs besides the server and the window manager: the first of all of
    // them that is not installed, or an empty text.
    static QString MissingTool(const QStringList& more);

    // Starts the server on a free display and the window manager on it, with `home` as their
    // home; false when either did not come up.
    bool Start(const QString& home);
    const QString& Display() const { return display_; }
    // Kills the server outright, as a display is lost, and waits for it.
    void KillServer();

    // Runs an X client to its end and gives its output.
    QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) const;

    // The environment of a program shown on this display, with its settings and data in `home`.
    QProcessEnvironment ProgramEnvironment(const QString& home) const;

private:
    QProcess server_;
    QProcess wm_;
    QString display_;
};
