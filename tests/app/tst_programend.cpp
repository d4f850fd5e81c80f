// The program ended from outside in the middle of a run, through the real Plugins tools: told
// to end (SIGTERM, SIGINT, SIGHUP) it ends the run as Stop does; killed outright, its tools end
// with it and clean up after it. Either way no tool runs on, and neither a tool's partial output
// nor the intermediate WAV outlives the program.
#include "AppTestSupport.h"
#include "app/Main.h"
#include "app/ProgramEnd.h"
#include "convert/EngineTestSupport.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

bool Make(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray Hash(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

// Every name in `dir`, hidden ones too.
QStringList Files(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList Hidden(const QString& dir) {
    return QDir(dir).entryList({".~*"}, QDir::Files | QDir::Hidden);
}

// The processes `pid` started, and theirs.
QList<pid_t> Descendants(pid_t pid) {
    QList<pid_t> found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + '/' + task + "/children");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& p : f.readAll().split(' '))
            if (const pid_t child = p.trimmed().toInt(); child > 0)
                found << child << Descendants(child);
    }
    return found;
}

// The guard process that removes the program's registered files when it dies.
bool IsGuard(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "sonivale-guard";
}

// Running: it exists and is no zombie.
bool Alive(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

// Waits until none of `pids` runs, up to `msecs`; the ones still running.
QList<pid_t> StillRunning(const QList<pid_t>& pids, int msecs) {
    QDeadlineTimer limit(msecs);
    QList<pid_t> running;
    do {
        running.clear();
        for (pid_t pid : pids)
            if (Alive(pid))
                running << pid;
        if (running.isEmpty())
            break;
        QTest::qWait(20);
    } while (!limit.hasExpired());
    return running;
}

// Waits until `ready` holds, up to `msecs`, serving events meanwhile.
bool WaitFor(const std::function<bool()>& ready, int msecs) {
    QDeadlineTimer limit(msecs);
    while (!ready() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return ready();
}

// Sends `signal` to this process once `dialog` has been shown, after `delayMs`.
class SignalWhenShown : public QObject {
public:
    SignalWhenShown(QWidget* dialog, int signal, int delayMs)
        : dialog_(dialog), signal_(signal), delayMs_(delayMs) {
        dialog_->installEventFilter(this);
    }
    ~SignalWhenShown() override { dialog_->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && ++shown == 1)
            QTimer::singleShot(delayMs_, [signal = signal_] { ::kill(::getpid(), signal); });
        return false;
    }

private:
    QWidget* dialog_;
    int signal_;
    int delayMs_;
};

} // namespace

class TestProgramEnd : public EngineTest {
    Q_OBJECT

    QTemporaryDir sources;
    QString longFlac; // four minutes: each pass lasts long enough to be caught in the middle
    QString longWav;

    // Runs the real program's hidden hand-over of `source` to `format` into `out`, with the
    // system's temporary folder `tmp`.
    static void StartHiddenRun(QProcess& program, const QString& home, const QString& source,
                               const QString& format, const QString& out, const QString& tmp) {
        const QString dataFolder = home + "/data/Quillfern/";
        QVERIFY(QDir().mkpath(dataFolder));
        QFile list(dataFolder + "convertlist.lst");
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(("3,2\r\n0,0,#\r\n1,0,File Name\r\n2,0,File Folder\r\n0,1,1.\r\n1,1," +
                    QFileInfo(source).fileName() + "\r\n2,1," + QFileInfo(source).path() + "/\r\n")
                       .toUtf8());
        list.close();
        IniFile ini(home + "/config/Sonivale/Sonivale.ini");
        ini.BeginUpdate();
        ini.WriteString("", "QVConvertFromLarkspire", "1");
        ini.WriteString("", "QVConvertHidden", "1");
        ini.WriteString("", "QVConvertOutputFormat", format);
        ini.WriteString("", "QVConvertOutputDir", out);
        ini.WriteString("", "QVConvertListFileName", "");
        QVERIFY(ini.EndUpdate());
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        StartProgramInHome(program, home);
        qputenv("TMPDIR", oldTmp);
        QVERIFY(program.waitForStarted());
    }

    // Copies the long source (FLAC, or WAV when `wav`) into `folder`.
    QString CopySource(const QString& folder, bool wav = false) const {
        const QString source = folder + (wav ? "/song.wav" : "/song.flac");
        if (!QFile::copy(wav ? longWav : longFlac, source))
            return {};
        return source;
    }

    QString out; // the output folder of a window run

    // The program's windows in this process, listing the long source in `dir`; the output
    // folder `out`.
    void StartWindowProgram() {
        StartProgram(BuildDir() + "/Plugins/");
        QVERIFY(StartScratch());
        out = dir + "out";
        QVERIFY(QDir().mkpath(out));
        QVERIFY(!CopySource(dir).isEmpty());
        FillList({{dir, "song.flac", true}});
    }

private slots:
    void cleanup() {
        if (program) {
            EndScratch();
            EndProgram();
        }
    }

    void initTestCase() {
        QVERIFY(sources.isValid());
        // Qt keeps its runtime files in the system's temporary folder when this one is missing.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty()) {
            QVERIFY(QDir().mkpath(runtime));
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        longWav = sources.filePath("long.wav");
        longFlac = sources.filePath("long.flac");
        QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", longWav, "synth", "240",
                             "pinknoise"}));
        QVERIFY(Make("flac", {"--silent", "-0", longWav, "-o", longFlac}));
    }

    // The real program in a hidden run. FLAC to MP3: the decoder writes the intermediate WAV
    // beside the source, then the encoder reads it and writes the output into its folder. To
    // WMA the program encodes itself, under a hidden name in the output folder, from the WAV
    // source or from the intermediate WAV: no tool is left then to remove either, the guard
    // process does.
    void endsWithNothingLeft_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("wavSource");
        QTest::addColumn<bool>("duringDecode");
        QTest::addColumn<int>("toolsRunning"); // in the pass caught: a Plugins tool and its own
        QTest::newRow("SIGTERM during the encode") << SIGTERM << "mp3" << false << false << 2;
        QTest::newRow("SIGINT during the encode") << SIGINT << "mp3" << false << false << 2;
        QTest::newRow("SIGHUP during the encode") << SIGHUP << "mp3" << false << false << 2;
        QTest::newRow("SIGKILL during the decode") << SIGKILL << "mp3" << false << true << 2;
        QTest::newRow("SIGKILL during the encode") << SIGKILL << "mp3" << false << false << 2;
        QTest::newRow("SIGKILL during an in-process WMA pass")
            << SIGKILL << "wma" << true << false << 0;
        QTest::newRow("SIGKILL during an in-process WMA pass after a decode")
            << SIGKILL << "wma" << false << false << 0;
    }
    void endsWithNothingLeft() {
        QFETCH(int, signal);
        QFETCH(QString, format);
        QFETCH(bool, wavSource);
        QFETCH(bool, duringDecode);
        QFETCH(int, toolsRunning);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString in = home.filePath("in");
        const QString outDir = home.filePath("outDir");
        const QString tmp = home.filePath("tmp");
        for (const QString& folder : {in, outDir, tmp})
            QVERIFY(QDir().mkpath(folder));
        const QString source = CopySource(in, wavSource);
        QVERIFY(!source.isEmpty());
        const QByteArray before = Hash(source);

        QProcess program;
        StartHiddenRun(program, home.path(), source, format, outDir, tmp);
        const pid_t pid = pid_t(program.processId());
        // The pass is caught once its files are there and its tools run.
        const QString intermediate = in + "/song1.wav";
        QList<pid_t> tools;
        const bool caught = WaitFor(
            [&] {
                if (program.state() != QProcess::Running)
                    return true;
                const bool inPass = duringDecode ? !Hidden(in).isEmpty()
                                                 : (wavSource || QFileInfo::exists(intermediate)) &&
                                                       !Hidden(outDir).isEmpty();
                tools = Descendants(pid);
                // The guard, started on the program's first registration, is named once it runs.
                const auto guards = std::count_if(tools.begin(), tools.end(), IsGuard);
                return inPass && guards > 0 && tools.size() - guards >= toolsRunning;
            },
            120000);
        QVERIFY2(caught && program.state() == QProcess::Running,
                 qPrintable(Files(in).join(' ') + " | " + Files(outDir).join(' ')));
        // The files of the pass are registered with the guard.
        QVERIFY(std::any_of(tools.begin(), tools.end(), IsGuard));
        ::kill(pid, signal);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(),
                 signal == SIGKILL ? QProcess::CrashExit : QProcess::NormalExit);

        QCOMPARE(StillRunning(tools, 5000), QList<pid_t>{});
        QVERIFY2(Files(in) == QStringList{QFileInfo(source).fileName()},
                 qPrintable(Files(in).join(' ')));
        QVERIFY2(Files(outDir).isEmpty(), qPrintable(Files(outDir).join(' ')));
        QVERIFY2(Files(tmp).isEmpty(), qPrintable(Files(tmp).join(" ")));
        QCOMPARE(Hash(source), before);
    }

    // A window run of the program, ended by the end of its terminal while the encoder works.
    void hangUpEndsAWindowRunAsStop() {
        StartWindowProgram();
        if (QTest::currentTestFailed())
            return;
        ApplyRunSetup({.outFormat = fmtMP3, .outDir = out});
        const ProgramEnd end(EndRunsForExit);
        QList<pid_t> tools;
        // As in the program, the signal is taken by the event loop, which it ends.
        QTimer::singleShot(0, [&] {
            RunConversion([&] {
                tools = Descendants(::getpid());
                if (!QFileInfo::exists(dir + "song1.wav") || Hidden(out).isEmpty() ||
                    tools.size() < 2)
                    return false;
                ::kill(::getpid(), SIGHUP);
                return true;
            });
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        QVERIFY(!tools.isEmpty());
        QVERIFY(!frmProgress->Run()->Running());
        QCOMPARE(StillRunning(tools, 5000), QList<pid_t>{});
        QCOMPARE(Files(dir), (QStringList{"out", "song.flac"}));
        QCOMPARE(Files(out), QStringList{});
    }

    // Told to end while it asks what to do with an existing output: the question is answered
    // as Stop answers it, and the row goes no further (no pass starts, nothing is written).
    void endWhileAskedAboutAnExistingOutput() {
        StartWindowProgram();
        if (QTest::currentTestFailed())
            return;
        WriteFile(out + "/song.mp3", 1000);
        const QByteArray old = Hash(out + "/song.mp3");
        int passes = 0;
        connect(frmProgress->Run(), &ConversionRun::PassStarted, this, [&] { ++passes; });
        for (int attempt = 0; attempt < 10; ++attempt) {
            ApplyRunSetup({.outFormat = fmtMP3, .outDir = out, .outputExists = oePolicyAsk});
            const ProgramEnd end(EndRunsForExit);
            // The signal comes at a different moment of the open question each time.
            SignalWhenShown signal(frmNewFileName, SIGTERM, attempt * 3);
            QTimer::singleShot(0, [] {
                RunConversion();
                QCoreApplication::quit();
            });
            QCoreApplication::exec();
            QCOMPARE(signal.shown, 1);
            QVERIFY(!frmProgress->Run()->Running());
            QCOMPARE(passes, 0);
            QCOMPARE(Descendants(::getpid()), QList<pid_t>{});
            QCOMPARE(Files(dir), (QStringList{"out", "song.flac"}));
            QCOMPARE(Files(out), QStringList{"song.mp3"});
            QCOMPARE(Hash(out + "/song.mp3"), old);
            // The program's end put the real boxes back.
            boxes = std::make_unique<MessageBoxRecorder>();
        }
    }
};

QTEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
