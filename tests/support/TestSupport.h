#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sys/types.h>

class QProcess;

// Starts the program's windows the way the program does (shared state first, then the seven
// windows in start-up order) and tears them down again at the end of the scope.
class ProgramUnderTest {
public:
    ProgramUnderTest();
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;
};

// The source and build folders of the project (from the test's environment).
QString SourceDir();
QString BuildDir();

// Points HOME and the XDG folders of this process into `home`, so that its settings and data
// never touch the user's; windows go offscreen unless a platform is named. Call it before the
// application object exists.
void UsePrivateHome(const QString& home);

// Runs the test function `function` of this test program again, in a child process as the user
// "nobody" (root ignores the permissions of files and folders), with `home` (a folder nobody may
// write) as its home and temporary folder; fails the calling test unless it passed there.
void RunAsNobody(const char* function, const QString& home);

// As RunAsNobody, for the row `dataTag` of the function's table (empty: every row). Header-only,
// so that tests of the plain C++ code can use it without the program's libraries.
inline void RunRowAsNobody(const QString& function, const QString& dataTag, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TMPDIR", home);
    env.remove("XDG_RUNTIME_DIR");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString test = dataTag.isEmpty() ? function : function + ':' + dataTag;
    child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                            QCoreApplication::applicationFilePath(), test});
    QVERIFY2(child.waitForFinished(120000), "the child run did not end");
    const QString output = QString::fromUtf8(child.readAll());
    const QRegularExpression passed(
        QStringLiteral("PASS   : \\w+::%1\\(%2\\)")
            .arg(QRegularExpression::escape(function), QRegularExpression::escape(dataTag)));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 output.contains(passed),
             qPrintable(output));
}

// The current row of the current test function again as "nobody", in a home of its own that
// the user "nobody" may write.
inline void RunCurrentRowAsNobody() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::WriteOther | QFile::ExeOther));
    RunRowAsNobody(QString::fromLatin1(QTest::currentTestFunction()),
                   QString::fromUtf8(QTest::currentDataTag()), home.path());
}

// How StartProgramInHome starts a program: on an X display rather than offscreen, and another
// program of the build beside `sonivale`.
struct ProgramStart {
    QString display = {}; // empty: offscreen
    QString executable = QStringLiteral("sonivale");
    QStringList arguments = {};
};

// Starts the real program (`sonivale` of the build) offscreen with its settings and data in
// `home`, as the sibling program's hidden hand-over starts it: its options dialog closes as soon
// as it shows.
void StartProgramInHome(QProcess& program, const QString& home, const ProgramStart& start = {});

// A hidden file of the program or of a Plugins tool (".~<pid>~...") in `dir` holds data: an
// encoder is writing an output there (the file the program makes for an output stays empty
// until then).
bool HiddenFileWritten(const QString& dir);

// The processes `pid` started that have not been reaped, from all its threads.
QList<pid_t> ChildProcesses(pid_t pid);

// The state letter of a process ('T' stopped, 'Z' ended, not yet reaped), 0 when it is gone.
char ProcessState(pid_t pid);
