/*
 * Helpers shared by the test programs. ProgramUnderTest builds the application windows and tears
 * them down again. The environment helpers give this process, or a started program, a home of its
 * own. The /proc readers let a test watch the started program's children and their states.
 */
#include "support/TestSupport.h"

#include "app/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

// Shared state must exist before the windows are created, so InitMainModule runs first.
ProgramUnderTest::ProgramUnderTest() {
    InitMainModule();
    CreateApplicationWindows();
}

ProgramUnderTest::~ProgramUnderTest() {
    DestroyApplicationWindows();
}

QString SourceDir() {
    return qEnvironmentVariable("SONIVALE_SOURCE_DIR");
}

QString BuildDir() {
    return qEnvironmentVariable("SONIVALE_BUILD_DIR");
}

void UsePrivateHome(const QString& home) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void RunAsNobody(const char* function, const QString& home) {
    RunRowAsNobody(QString::fromLatin1(function), {}, home);
}

void StartProgramInHome(QProcess& program, const QString& home, const ProgramStart& start) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A named display selects the xcb platform and is passed on as DISPLAY; otherwise the program
    // runs offscreen.
    env.insert("QT_QPA_PLATFORM", start.display.isEmpty() ? "offscreen" : "xcb");
    if (!start.display.isEmpty())
        env.insert("DISPLAY", start.display);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.remove("APPDATA");
    env.insert("SONIVALE_CLOSE_HANDOVER_OPTIONS", "1");
    program.setProcessEnvironment(env);
    // Forwarded channels put the program's output into the test's own output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(BuildDir() + '/' + start.executable, start.arguments);
}

bool HiddenFileWritten(const QString& dir) {
    // QDir::Hidden is needed because names starting with a dot are hidden files. An empty file
    // does not count as written.
    const QFileInfoList files = QDir(dir).entryInfoList({".~*"}, QDir::Files | QDir::Hidden);
    return std::any_of(files.begin(), files.end(), [](const QFileInfo& f) { return f.size() > 0; });
}

QList<pid_t> ChildProcesses(pid_t pid) {
    QList<pid_t> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // A /proc children file lists only the children of one thread, so the file of every thread
    // under task is read and the lists are joined.
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + '/' + task + "/children");
        // The list is split on spaces. The trailing newline is trimmed, and empty or non-numeric
        // tokens convert to 0 and are skipped.
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& child : f.readAll().split(' '))
                if (const pid_t number = child.trimmed().toInt(); number > 0)
                    children << number;
    }
    return children;
}

char ProcessState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')'); // the name may hold anything
    // In "pid (name) S ...", the state letter sits two characters after the last ')'. A missing or
    // truncated stat gives 0.
    return end >= 0 && end + 2 < text.size() ? text[end + 2] : 0;
}
