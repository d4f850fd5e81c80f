// The guard process through its client: what it removes when the program dies (only the very
// files registered, in their very folders), that it removes nothing when the program ends in
// order, and that a guard that dies is replaced.
#include "platform/spawn/LeftoverGuard.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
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

// The guard once its program runs (the start returns before the exec is complete), other than
// `not`; -1 when none comes within five seconds.
pid_t RunningGuard(LeftoverGuard& guard, pid_t other = -1) {
    for (int i = 0; i < 5000; ++i, ::usleep(1000)) {
        const pid_t pid = guard.GuardPid();
        if (pid > 0 && pid != other && Ignores(pid, {SIGHUP, SIGINT, SIGTERM}))
            return pid;
    }
    return -1;
}

void Reap() {
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

// Runs `body` as a program with the guard `program` that is killed at its end (its guard never
// told of an orderly end), and waits for it and its guards.
void DieAfter(const std::string& program, const std::function<void(LeftoverGuard&)>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        LeftoverGuard* guard = new LeftoverGuard(program);
        body(*guard);
        ::raise(SIGKILL);
    }
    QVERIFY(pid > 0);
    Reap(); // the program, then its guards once they are done
}

} // namespace

class TestLeftoverGuard : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    const std::string program =
        qEnvironmentVariable("SONIVALE_BUILD_DIR").toStdString() + "/sonivale-guard";

    std::string Path(const QString& name) const { return dir.filePath(name).toStdString(); }
    static void Write(const QString& path, const QByteArray& bytes = "RIFF") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    QStringList Files(const QString& folder = {}) const {
        QStringList names =
            QDir(dir.filePath(folder))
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

    void init() {
        for (const QString& name : Files())
            QVERIFY(QFileInfo(dir.filePath(name)).isDir() &&
                            !QFileInfo(dir.filePath(name)).isSymLink()
                        ? QDir(dir.filePath(name)).removeRecursively()
                        : QFile::remove(dir.filePath(name)));
    }

    // The program dies, killed outright while the end of its session signals the guard: what is
    // still registered goes while its name holds that very file; nothing else is touched.
    void deathRemovesWhatIsStillRegistered() {
        Write(dir.filePath("target.wav"));
        DieAfter(program, [&](LeftoverGuard& guard) {
            std::vector<OwnedFile> files;
            files.reserve(16);
            const auto make = [&](const char* name) -> OwnedFile& {
                return files.emplace_back(OwnedFile::Create(Path(name)));
            };
            guard.Register(make("left.wav"));
            guard.Unregister(guard.Register(make("kept.wav")));
            // Each registration counts on its own.
            OwnedFile& twice = make("twice.wav");
            guard.Register(twice);
            guard.Unregister(guard.Register(twice));
            guard.Register(make("new\nline.wav"));
            // Replaced after the registration: by a link to another file, by a folder, by
            // another file moved over the name.
            guard.Register(make("link.wav"));
            ::unlink(Path("link.wav").c_str());
            ::symlink(Path("target.wav").c_str(), Path("link.wav").c_str());
            guard.Register(make("folder"));
            ::unlink(Path("folder").c_str());
            ::mkdir(Path("folder").c_str(), 0700);
            guard.Register(make("moved.wav"));
            Write(dir.filePath("other.wav"), "not the program's");
            ::rename(Path("other.wav").c_str(), Path("moved.wav").c_str());
            // Deleted, and a new file made under the name, which the disk gives the same inode
            // number (as ext4 does at once).
            guard.Register(make("anew.wav"));
            files.pop_back(); // held open, its inode number would not be free
            ::unlink(Path("anew.wav").c_str());
            Write(dir.filePath("anew.wav"), "the user's");
            // No file, no registration.
            if (guard.Register(OwnedFile::Create(Path("no folder/never.wav"))) != 0)
                return;
            if (::chdir(dir.path().toLocal8Bit().constData()) == 0)
                guard.Register(make("relative.wav"));
            const pid_t pid = RunningGuard(guard);
            for (const int s : {SIGHUP, SIGINT, SIGTERM})
                ::kill(pid, s);
        });
        QCOMPARE(Files(), (QStringList{"anew.wav", "folder", "kept.wav", "link.wav", "moved.wav",
                                       "target.wav"}));
        QCOMPARE(Read(dir.filePath("anew.wav")), QByteArray("the user's"));
        QVERIFY(QFileInfo(dir.filePath("link.wav")).isSymLink());
        QCOMPARE(Read(dir.filePath("moved.wav")), QByteArray("not the program's"));
        QCOMPARE(Read(dir.filePath("target.wav")), QByteArray("RIFF"));
    }

    // The folder of a registered file is renamed and a link to another folder, which holds a
    // file of the same name, put in its place: the guard removes the program's own file from the
    // renamed folder and nothing from the other.
    void aSwappedFolderIsNeverReached() {
        QVERIFY(QDir(dir.path()).mkpath("in") && QDir(dir.path()).mkpath("precious"));
        Write(dir.filePath("precious/a1.wav"), "precious");
        DieAfter(program, [&](LeftoverGuard& guard) {
            const OwnedFile own = OwnedFile::Create(Path("in/a1.wav"));
            guard.Register(own);
            ::rename(Path("in").c_str(), Path("in.old").c_str());
            ::symlink(Path("precious").c_str(), Path("in").c_str());
            RunningGuard(guard);
        });
        QCOMPARE(Read(dir.filePath("precious/a1.wav")), QByteArray("precious"));
        QCOMPARE(Files("in.old"), QStringList{});
    }

    // A tool wrote its output over the file made for it: the guard is told what the file now is.
    void anUpdateFollowsTheFile() {
        DieAfter(program, [&](LeftoverGuard& guard) {
            OwnedFile reserved = OwnedFile::Create(Path("a1.wav"));
            const std::uint64_t id = guard.Register(reserved);
            Write(dir.filePath(".~1~a1.wav"), "decoded");
            ::rename(Path(".~1~a1.wav").c_str(), Path("a1.wav").c_str());
            reserved.Adopt();
            guard.Update(id, reserved);
            RunningGuard(guard);
        });
        QCOMPARE(Files(), QStringList{});
    }

    // A name is registered with the file it is about to hold, before a rename gives it that
    // file: should the program die on either side of the rename, the file goes, and another
    // file under the name stays.
    void aNameRegisteredBeforeTheRename_data() {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("before the rename") << false;
        QTest::newRow("after the rename") << true;
    }
    void aNameRegisteredBeforeTheRename() {
        QFETCH(bool, renamed);
        Write(dir.filePath("b.wav"), "not the program's");
        DieAfter(program, [&](LeftoverGuard& guard) {
            const OwnedFile made = OwnedFile::Create(Path(".~1~a.wav"));
            guard.Register(made);
            for (const char* name : {"a.wav", "b.wav"})
                guard.Register(OwnedFile::Expected(made.Folder().Duplicate(), name, made.Key()));
            if (renamed)
                ::rename(Path(".~1~a.wav").c_str(), Path("a.wav").c_str());
            RunningGuard(guard);
        });
        QCOMPARE(Files(), QStringList{"b.wav"});
        QCOMPARE(Read(dir.filePath("b.wav")), QByteArray("not the program's"));
    }

    // The guard dies: a new one starts and is told every file still registered; files
    // registered after that go to the new one.
    void aGuardThatDiesIsReplaced() {
        DieAfter(program, [&](LeftoverGuard& guard) {
            const OwnedFile before = OwnedFile::Create(Path("before.wav"));
            guard.Register(before);
            const pid_t first = RunningGuard(guard);
            ::kill(first, SIGKILL);
            if (RunningGuard(guard, first) < 0)
                return;
            const OwnedFile after = OwnedFile::Create(Path("after.wav"));
            guard.Register(after);
        });
        QCOMPARE(Files(), QStringList{});
    }

    // The end in order removes nothing, and the guard is gone with it; meanwhile it held no
    // descriptor of the program's but its input and the folder of each file, and no terminal.
    void orderlyEndRemovesNothing() {
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        {
            LeftoverGuard guard(program);
            const OwnedFile done = OwnedFile::Create(Path("sub/done.wav"));
            guard.Register(done);
            const pid_t pid = RunningGuard(guard);
            QVERIFY(pid > 0);
            const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
            const auto heldNow = [&] {
                return QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            };
            // The guard takes the folder's descriptor when it reads the registration.
            QTRY_COMPARE(heldNow().size(), 4);
            QStringList held = heldNow();
            QCOMPARE(QFile::symLinkTarget(fds + "/1"), QStringLiteral("/dev/null"));
            QCOMPARE(QFile::symLinkTarget(fds + "/2"), QStringLiteral("/dev/null"));
            for (const char* name : {"0", "1", "2"})
                held.removeOne(QLatin1String(name));
            QCOMPARE(QFile::symLinkTarget(fds + '/' + held.value(0)),
                     QFileInfo(dir.filePath("sub")).canonicalFilePath());
            QCOMPARE(::getsid(pid), pid);
            guard.End();
            QCOMPARE(guard.GuardPid(), -1);
            QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
            // Nothing starts again after the end.
            QCOMPARE(guard.Register(done), std::uint64_t(0));
            QCOMPARE(guard.GuardPid(), -1);
        }
        QVERIFY(QFileInfo(dir.filePath("sub/done.wav")).isFile());
    }

    // A guard that cannot start changes nothing.
    void aGuardThatCannotStartChangesNothing() {
        LeftoverGuard guard(program + "-missing");
        const OwnedFile plain = OwnedFile::Create(Path("plain.wav"));
        guard.Unregister(guard.Register(plain));
        QCOMPARE(guard.GuardPid(), -1);
        QVERIFY(QFileInfo(dir.filePath("plain.wav")).isFile());
    }
};

QTEST_GUILESS_MAIN(TestLeftoverGuard)
#include "tst_leftoverguard.moc"
