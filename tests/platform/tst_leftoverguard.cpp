// The guard process through its client: what it removes when the program dies, and that it
// removes nothing when the program ends in order.
#include "platform/spawn/LeftoverGuard.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The guard: the only child this process started.
pid_t GuardPid() {
    const std::string pid = std::to_string(::getpid());
    return pid_t(std::atoi(ReadAll("/proc/" + pid + "/task/" + pid + "/children").c_str()));
}

// The signals `pid` ignores, as /proc shows them.
unsigned long long IgnoredSignals(pid_t pid) {
    const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigIgn:");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7), nullptr, 16);
}

bool Ignores(pid_t pid, std::initializer_list<int> wanted) {
    const unsigned long long mask = IgnoredSignals(pid);
    for (const int s : wanted)
        if (!(mask & (1ULL << (s - 1))))
            return false;
    return true;
}

// The guard once its program runs: the start returns before the exec is complete.
pid_t RunningGuard() {
    const pid_t pid = GuardPid();
    while (pid > 0 && !Ignores(pid, {SIGHUP, SIGINT, SIGTERM}))
        ::usleep(1000);
    return pid;
}

void Reap() {
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

} // namespace

class TestLeftoverGuard : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    const std::string program =
        qEnvironmentVariable("SONIVALE_BUILD_DIR").toStdString() + "/sonivale-guard";

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    void Write(const char* name) const {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    QStringList Files() const {
        QStringList names =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QFileInfo(QString::fromStdString(program)).isExecutable());
        // A guard whose program died comes to this process, which waits for it.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    // The program dies, killed outright while the end of its session signals the guard: what is
    // still registered goes if it is a regular file; nothing else is touched.
    void deathRemovesWhatIsStillRegistered() {
        for (const char* name : {"kept.wav", "left.wav", "twice.wav", "relative.wav", "target.wav",
                                 "other.wav", "new\nline.wav"})
            Write(name);
        QVERIFY(QFile::link(dir.filePath("target.wav"), dir.filePath("link.wav")));
        QVERIFY(QDir(dir.path()).mkdir("folder"));

        const pid_t program = ::fork();
        if (program == 0) {
            LeftoverGuard guard(this->program);
            guard.Register(Path("kept.wav"));
            guard.Register(Path("left.wav"));
            guard.Register(Path("twice.wav"));
            guard.Register(Path("twice.wav"));
            guard.Register(Path("link.wav"));
            guard.Register(Path("folder"));
            guard.Register(Path("new\nline.wav"));
            guard.Register(Path("never.wav"));
            if (::chdir(dir.path().toLocal8Bit().constData()) == 0)
                guard.Register("relative.wav");
            guard.Unregister(Path("kept.wav"));
            guard.Unregister(Path("twice.wav"));
            const pid_t pid = RunningGuard();
            for (const int s : {SIGHUP, SIGINT, SIGTERM})
                ::kill(pid, s);
            ::raise(SIGKILL);
        }
        QVERIFY(program > 0);
        Reap(); // the program, then its guard once it is done
        QCOMPARE(Files(), (QStringList{"folder", "kept.wav", "link.wav", "new\nline.wav",
                                       "other.wav", "target.wav"}));
        QVERIFY(QFileInfo(dir.filePath("link.wav")).isSymLink());
    }

    // The end in order removes nothing, and the guard is gone with it; meanwhile it held no
    // descriptor of the program's but its input, and no terminal.
    void orderlyEndRemovesNothing() {
        Write("done.wav");
        {
            LeftoverGuard guard(program);
            guard.Register(Path("done.wav"));
            const pid_t pid = RunningGuard();
            QVERIFY(pid > 0);
            const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
            QCOMPARE(QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                     (QStringList{"0", "1", "2"}));
            QCOMPARE(QFile::symLinkTarget(fds + "/1"), QStringLiteral("/dev/null"));
            QCOMPARE(QFile::symLinkTarget(fds + "/2"), QStringLiteral("/dev/null"));
            QCOMPARE(::getsid(pid), pid);
            guard.End();
            QCOMPARE(GuardPid(), 0);
            // Nothing starts again after the end.
            guard.Register(Path("done.wav"));
            QCOMPARE(GuardPid(), 0);
        }
        QVERIFY(QFileInfo(dir.filePath("done.wav")).isFile());
    }

    // A guard that cannot start changes nothing.
    void aGuardThatCannotStartChangesNothing() {
        Write("plain.wav");
        LeftoverGuard guard(program + "-missing");
        guard.Register(Path("plain.wav"));
        guard.Unregister(Path("plain.wav"));
        QCOMPARE(GuardPid(), 0);
        QVERIFY(QFileInfo(dir.filePath("plain.wav")).isFile());
    }
};

QTEST_GUILESS_MAIN(TestLeftoverGuard)
#include "tst_leftoverguard.moc"
