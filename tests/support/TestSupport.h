#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
