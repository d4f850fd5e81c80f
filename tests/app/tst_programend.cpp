// The program ended from outside in the middle of a run, through the real Plugins tools: told
// to end (SIGTERM, SIGINT, SIGHUP) it ends the run as Stop does; killed outright, its tools end
// with it and clean up after it. Either way no tool runs on, and neither a tool's partial output
// nor the intermediate WAV outlives the program.
#include "AppTestSupport.h"
#include "XSession.h"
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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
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

// The files and folders `pid` holds open.
QStringList OpenFiles(pid_t pid) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    QStringList files;
    for (const QString& fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        files << QFile::symLinkTarget(fds + '/' + fd);
    return files;
}

// One of `pids` (a guard, when `guards`) holds `path` open.
bool Holds(const QList<pid_t>& pids, const QString& path, bool guards = false) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return std::any_of(pids.begin(), pids.end(), [&](pid_t pid) {
        return (!guards || IsGuard(pid)) && OpenFiles(pid).contains(canonical);
    });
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

// The frequency of the tone `path` holds, counted from the zero crossings of all but its first
// and last second as FFmpeg decodes it; 0 when there is no such tone.
double ToneOf(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-i", path, "-ac", "1", "-ar", "44100", "-f", "s16le", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return 0;
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype from = 44100;
    const qsizetype to = pcm.size() / 2 - 44100;
    if (to - from < 44100)
        return 0;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    return crossings / 2.0 / (double(to - from) / 44100);
}

// A disc image in `folder` of one audio track of `seconds`: its cue sheet.
QString MakeDiscImage(const QString& folder, int seconds) {
    if (!Make("sox",
              {"-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
               folder + "/disc.bin", "synth", QString::number(seconds), "sine", "440"}))
        return {};
    QFile cue(folder + "/disc.cue");
    if (!cue.open(QIODevice::WriteOnly))
        return {};
    cue.write("FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    return cue.fileName();
}

// Tells of the files made (or linked, or moved) in a folder under names that match, as they come.
class CreationWatch {
public:
    CreationWatch(const QString& dir, QRegularExpression names)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), names_(std::move(names)) {
        ::inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~CreationWatch() { ::close(fd_); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    // The first name that matches, as soon as it comes; empty when none comes within `msecs` or
    // while `going` holds.
    QString Wait(int msecs, const std::function<bool()>& going) const {
        QDeadlineTimer limit(msecs);
        alignas(inotify_event) char buffer[4096];
        while (!limit.hasExpired() && going()) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString name = QFile::decodeName(event->len > 0 ? event->name : "");
                if (names_.match(name).hasMatch())
                    return name;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return {};
    }

private:
    int fd_;
    QRegularExpression names_;
};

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

    // Writes the hand-over of `source` to `format` into `out` for the program in `home`.
    static void PrepareHiddenRun(const QString& home, const QString& source, const QString& format,
                                 const QString& out) {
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
    }

    // Starts a program of the build in `home` as StartProgramInHome does, with the system's
    // temporary folder `tmp`.
    static void StartInHome(QProcess& program, const QString& home, const QString& tmp,
                            const ProgramStart& start = {}) {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        StartProgramInHome(program, home, start);
        qputenv("TMPDIR", oldTmp);
        QVERIFY(program.waitForStarted());
    }

    // Runs the real program's hidden hand-over of `source` to `format` into `out`, with the
    // system's temporary folder `tmp`, offscreen or on the X display `display`.
    static void StartHiddenRun(QProcess& program, const QString& home, const QString& source,
                               const QString& format, const QString& out, const QString& tmp,
                               const QString& display = {}) {
        PrepareHiddenRun(home, source, format, out);
        if (!QTest::currentTestFailed())
            StartInHome(program, home, tmp, {.display = display});
    }

    // Waits until the pass of the program `pid` is caught: `inPass` holds, its guard runs and
    // at least `toolsRunning` tools beside it, and the guard has been told of files in each of
    // `registered` (it holds their folders); gives every process it started meanwhile.
    static QList<pid_t> CatchPass(QProcess& program, const std::function<bool()>& inPass,
                                  int toolsRunning, const QStringList& registered) {
        const pid_t pid = pid_t(program.processId());
        QList<pid_t> tools;
        WaitFor(
            [&] {
                if (program.state() != QProcess::Running)
                    return true;
                tools = Descendants(pid);
                // The guard, started on the program's first registration, is named once it runs.
                const auto guards = std::count_if(tools.begin(), tools.end(), IsGuard);
                return inPass() && guards > 0 && tools.size() - guards >= toolsRunning &&
                       std::all_of(registered.begin(), registered.end(),
                                   [&](const QString& f) { return Holds(tools, f, true); });
            },
            120000);
        return tools;
    }

    // Kills the guard among `tools` and waits for the program `pid` to start a new one, which
    // is added to `tools`, and to tell it of files in each of `registered`.
    static void ReplaceGuard(pid_t pid, QList<pid_t>& tools, const QStringList& registered) {
        const auto old = std::find_if(tools.begin(), tools.end(), IsGuard);
        QVERIFY(old != tools.end());
        const pid_t killed = *old;
        ::kill(killed, SIGKILL);
        pid_t replacement = 0;
        QVERIFY(WaitFor(
            [&] {
                for (const pid_t p : Descendants(pid))
                    if (p != killed && IsGuard(p))
                        replacement = p;
                return replacement != 0 &&
                       std::all_of(registered.begin(), registered.end(),
                                   [&](const QString& f) { return Holds({replacement}, f); });
            },
            10000));
        tools << replacement;
    }

    // Copies the long source (FLAC, or WAV when `wav`) into `folder`.
    QString CopySource(const QString& folder, bool wav = false) const {
        const QString source = folder + (wav ? "/song.wav" : "/song.flac");
        if (!QFile::copy(wav ? longWav : longFlac, source))
            return {};
        return source;
    }

    // The folders of a hidden run in `home`: the sources', the outputs' and the system's
    // temporary folder.
    struct RunFolders {
        QString in, outDir, tmp;
    };
    static RunFolders MakeRunFolders(const QTemporaryDir& home) {
        const RunFolders folders{home.filePath("in"), home.filePath("outDir"),
                                 home.filePath("tmp")};
        for (const QString& folder : {folders.in, folders.outDir, folders.tmp})
            QDir().mkpath(folder);
        return folders;
    }

    // The tones of the two sources of one name, "a.flac" and "a.wv".
    static constexpr int kTones[] = {440, 1200};
    static const inline QStringList kToneSources = {"a.flac", "a.wv"};

    // Makes the two sources of kToneSources in `folder`, `seconds` long, each of its own tone.
    static bool MakeToneSources(const QString& folder, int seconds) {
        for (int i = 0; i < 2; ++i) {
            const QString wav = folder + QStringLiteral("/tone%1.wav").arg(i);
            const QString source = folder + '/' + kToneSources[i];
            const bool made = Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                           QString::number(seconds), "sine",
                                           QString::number(kTones[i]), "vol", "0.5"}) &&
                              (i == 0 ? Make("flac", {"--silent", "-0", wav, "-o", source})
                                      : Make("wavpack", {"-q", wav, "-o", source}));
            if (!made || !QFile::remove(wav))
                return false;
        }
        return true;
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
        // The guard is killed in the pass, before the program.
        QTest::addColumn<bool>("guardKilled");
        // The program is frozen in the pass, its tools finish, and then it gets the signal:
        // it never took their end.
        QTest::addColumn<bool>("toolsFinished");
        QTest::newRow("SIGTERM during the encode")
            << SIGTERM << "mp3" << false << false << 2 << false << false;
        QTest::newRow("SIGINT during the encode")
            << SIGINT << "mp3" << false << false << 2 << false << false;
        QTest::newRow("SIGHUP during the encode")
            << SIGHUP << "mp3" << false << false << 2 << false << false;
        QTest::newRow("SIGKILL during the decode")
            << SIGKILL << "mp3" << false << true << 2 << false << false;
        QTest::newRow("SIGKILL just after the decode")
            << SIGKILL << "mp3" << false << true << 2 << false << true;
        QTest::newRow("SIGKILL during the encode")
            << SIGKILL << "mp3" << false << false << 2 << false << false;
        QTest::newRow("SIGKILL just after the encode")
            << SIGKILL << "mp3" << true << false << 2 << false << true;
        QTest::newRow("SIGKILL during an in-process WMA pass")
            << SIGKILL << "wma" << true << false << 0 << false << false;
        QTest::newRow("SIGKILL during an in-process WMA pass after a decode")
            << SIGKILL << "wma" << false << false << 0 << false << false;
        // A guard that dies is replaced, and the new one is told every file still open.
        QTest::newRow("SIGKILL during an in-process WMA pass after a decode, the guard killed")
            << SIGKILL << "wma" << false << false << 0 << true << false;
    }
    void endsWithNothingLeft() {
        QFETCH(int, signal);
        QFETCH(QString, format);
        QFETCH(bool, wavSource);
        QFETCH(bool, duringDecode);
        QFETCH(int, toolsRunning);
        QFETCH(bool, guardKilled);
        QFETCH(bool, toolsFinished);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto [in, outDir, tmp] = MakeRunFolders(home);
        const QString source = CopySource(in, wavSource);
        QVERIFY(!source.isEmpty());
        const QByteArray before = Hash(source);

        QProcess program;
        StartHiddenRun(program, home.path(), source, format, outDir, tmp);
        const pid_t pid = pid_t(program.processId());
        // The pass is caught once its files are there and its tools run.
        const QString intermediate = in + "/song1.wav";
        QStringList registered; // the folders of the files the program registers
        if (!wavSource)
            registered << in;
        if (format == "wma")
            registered << outDir;
        QList<pid_t> tools = CatchPass(
            program,
            [&] {
                // flac -d writes straight into the intermediate made for it.
                return duringDecode ? QFileInfo(intermediate).size() > 0
                                    : (wavSource || QFileInfo::exists(intermediate)) &&
                                          HiddenFileWritten(outDir);
            },
            toolsRunning, registered);
        QVERIFY2(program.state() == QProcess::Running,
                 qPrintable(Files(in).join(' ') + " | " + Files(outDir).join(' ')));
        // The files of the pass are registered with the guard.
        QVERIFY(std::any_of(tools.begin(), tools.end(), IsGuard));
        if (guardKilled)
            ReplaceGuard(pid, tools, registered);
        if (toolsFinished) {
            ::kill(pid, SIGSTOP);
            QList<pid_t> pass = tools;
            pass.removeIf(IsGuard);
            QCOMPARE(StillRunning(pass, 60000), QList<pid_t>{});
            // The pass is done, and nothing else started meanwhile.
            if (!wavSource) {
                QVERIFY(QFileInfo(intermediate).size() > 1000000);
                QVERIFY(Hidden(in).isEmpty());
            }
            QList<pid_t> after = Descendants(pid);
            after.removeIf([](pid_t p) { return IsGuard(p) || !Alive(p); });
            QCOMPARE(after, QList<pid_t>{});
        }
        ::kill(pid, QTest::currentTestFailed() ? SIGKILL : signal);
        if (QTest::currentTestFailed())
            return;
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

    // The folder of the intermediate WAV is renamed, and a link to another folder that holds a
    // file of the same name put in its place, while the encoder reads the intermediate. However
    // the program ends (at the end of its run, killed, killed after its guard was killed), the
    // other folder's file stays and the program's own intermediate goes.
    void aSwappedFolderIsNeverReached_data() {
        QTest::addColumn<int>("signal"); // 0: the run ends by itself
        QTest::addColumn<bool>("guardKilled");
        QTest::newRow("at the end of the run") << 0 << false;
        QTest::newRow("killed") << int(SIGKILL) << false;
        QTest::newRow("killed after its guard was killed") << int(SIGKILL) << true;
    }
    void aSwappedFolderIsNeverReached() {
        QFETCH(int, signal);
        QFETCH(bool, guardKilled);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString in = home.filePath("in");
        const QString precious = home.filePath("precious");
        const QString outDir = home.filePath("outDir");
        const QString tmp = home.filePath("tmp");
        for (const QString& folder : {in, precious, outDir, tmp})
            QVERIFY(QDir().mkpath(folder));
        WriteFile(precious + "/song1.wav", 1000);
        const QByteArray preciousBytes = Hash(precious + "/song1.wav");
        const QString source = CopySource(in);
        QVERIFY(!source.isEmpty());

        QProcess program;
        StartHiddenRun(program, home.path(), source, "mpc", outDir, tmp);
        const pid_t pid = pid_t(program.processId());
        // Caught while the encoder reads the intermediate (the decode, which writes into it,
        // holds it too, but writes nothing in the output folder).
        QList<pid_t> tools = CatchPass(
            program,
            [&] { return HiddenFileWritten(outDir) && Holds(Descendants(pid), in + "/song1.wav"); },
            2, {in});
        QVERIFY2(program.state() == QProcess::Running,
                 qPrintable(Files(in).join(' ') + " | " + Files(outDir).join(' ')));
        if (guardKilled)
            ReplaceGuard(pid, tools, {in});
        const bool swapped = QDir(home.path()).rename("in", "in.old") && QFile::link(precious, in);
        ::kill(pid, QTest::currentTestFailed() || !swapped ? SIGKILL : signal);
        QVERIFY(swapped);
        QVERIFY(program.waitForFinished(120000));
        if (signal == 0) {
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
        }

        QCOMPARE(StillRunning(tools, 5000), QList<pid_t>{});
        QCOMPARE(Files(precious).join(' '), QStringLiteral("song1.wav"));
        QCOMPARE(Hash(precious + "/song1.wav"), preciousBytes);
        QCOMPARE(Files(home.filePath("in.old")).join(' '), QStringLiteral("song.flac"));
        QCOMPARE(Files(outDir).join(' '), signal == 0 ? QStringLiteral("song.mpc") : QString());
        QCOMPARE(Files(tmp).join(' '), QString());
    }

    // Two programs convert the FLAC and the WavPack file of one name in one folder at once:
    // each gets an intermediate WAV of its own, and each output holds its own source's tone.
    void twoProgramsNeverShareAnIntermediate() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString in = home.filePath("in");
        QVERIFY(QDir().mkpath(in));
        const QStringList sources = {in + '/' + kToneSources[0], in + '/' + kToneSources[1]};
        const auto& tones = kTones;
        QVERIFY(MakeToneSources(in, 240));
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess programs[2];
            QStringList outs;
            for (int i = 0; i < 2; ++i) {
                const QString own = home.filePath(QStringLiteral("run%1-%2").arg(attempt).arg(i));
                outs << own + "/out";
                for (const QString& folder : {outs[i], own + "/tmp"})
                    QVERIFY(QDir().mkpath(folder));
                PrepareHiddenRun(own, sources[i], "mp3", outs[i]);
            }
            for (int i = 0; i < 2; ++i) {
                const QString own = home.filePath(QStringLiteral("run%1-%2").arg(attempt).arg(i));
                StartInHome(programs[i], own, own + "/tmp");
            }
            for (int i = 0; i < 2; ++i) {
                QVERIFY(programs[i].waitForFinished(120000));
                QCOMPARE(programs[i].exitCode(), 0);
            }
            for (int i = 0; i < 2; ++i) {
                const double tone = ToneOf(outs[i] + "/a.mp3");
                QVERIFY2(qAbs(tone - tones[i]) < tones[i] * 0.02,
                         qPrintable(QStringLiteral("run %1: %2 holds %3 Hz, not %4 Hz")
                                        .arg(attempt)
                                        .arg(outs[i])
                                        .arg(tone)
                                        .arg(tones[i])));
            }
            QCOMPARE(Files(in), (QStringList{"a.flac", "a.wv"}));
        }
    }

    // Two programs convert the FLAC and the WavPack file of one name in one folder at once into
    // one output folder, with Rename and "delete the source": each output takes a name of its
    // own, holding its own source's tone, and no source goes without its output.
    void twoProgramsNeverShareAnOutput() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString in = home.filePath("in");
        const QString out = home.filePath("out");
        const QString made = home.filePath("made");
        for (const QString& folder : {in, out, made})
            QVERIFY(QDir().mkpath(folder));
        const QStringList& names = kToneSources;
        const auto& tones = kTones;
        QVERIFY(MakeToneSources(made, 60));
        for (int round = 0; round < 5; ++round) {
            for (const QString& name : Files(out))
                QVERIFY(QFile::remove(out + '/' + name));
            QProcess programs[2];
            for (int i = 0; i < 2; ++i) {
                QFile::remove(in + '/' + names[i]);
                QVERIFY(QFile::copy(made + '/' + names[i], in + '/' + names[i]));
                const QString own = home.filePath(QStringLiteral("run%1-%2").arg(round).arg(i));
                QVERIFY(QDir().mkpath(own + "/tmp"));
                PrepareHiddenRun(own, in + '/' + names[i], "mpc", out);
                IniFile ini(own + "/config/Sonivale/Sonivale.ini");
                ini.BeginUpdate();
                ini.WriteString("General", "DestExist", QString::number(oePolicyRename));
                ini.WriteString("General", "DelSource", "1");
                QVERIFY(ini.EndUpdate());
            }
            for (int i = 0; i < 2; ++i) {
                const QString own = home.filePath(QStringLiteral("run%1-%2").arg(round).arg(i));
                StartInHome(programs[i], own, own + "/tmp");
            }
            // The program whose output took a numbered name says so in its run-end report,
            // which waits for a user: it is told to end once the work of both is done.
            QVERIFY(WaitFor(
                [&] {
                    return (Files(in).isEmpty() && Files(out).size() == 2) ||
                           std::all_of(
                               std::begin(programs), std::end(programs),
                               [](const QProcess& p) { return p.state() == QProcess::NotRunning; });
                },
                120000));
            for (QProcess& program : programs) {
                // Told again should the report come up only after the first word.
                for (int told = 0; told < 60 && program.state() != QProcess::NotRunning; ++told) {
                    program.terminate();
                    program.waitForFinished(500);
                }
                QCOMPARE(program.state(), QProcess::NotRunning);
            }
            const QStringList outputs = Files(out);
            QCOMPARE(outputs, (QStringList{"a.mpc", "a[2].mpc"}));
            QList<int> heard;
            for (const QString& output : outputs) {
                const double tone = ToneOf(out + '/' + output);
                for (const int expected : tones)
                    if (qAbs(tone - expected) < expected * 0.02)
                        heard << expected;
            }
            std::sort(heard.begin(), heard.end());
            QVERIFY2(
                heard == QList<int>({tones[0], tones[1]}),
                qPrintable(QStringLiteral("round %1: the outputs hold other tones").arg(round)));
            // Each source went once its own output was in place.
            QCOMPARE(Files(in), QStringList{});
        }
    }

    // The real program is killed while it writes the tags into a finished output (once the copy
    // the tag writer makes beside it has a name, as close to its taking the output's place as
    // can be caught): the guard removes the copy and the output made for the row, or the output
    // was in place already; nothing else is left, and the source stays.
    void killedDuringTheTagStep_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("WMA") << "wma";
        QTest::newRow("MP3") << "mp3";
        QTest::newRow("OGG") << "ogg";
    }
    void killedDuringTheTagStep() {
        QFETCH(QString, format);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto [in, outDir, tmp] = MakeRunFolders(home);
        const QString source = in + "/song.flac";
        const QString wav = home.filePath("noise.wav");
        QVERIFY(Make(
            "sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "30", "pinknoise"}));
        QVERIFY(Make("flac", {"--silent", "-0", wav, "-o", source}));
        const QByteArray before = Hash(source);
        // A copy beside its file: a hidden name ending in six letters.
        const CreationWatch copies(outDir, QRegularExpression(R"(^\..+\.\w{6}$)"));
        QProcess program;
        StartHiddenRun(program, home.path(), source, format, outDir, tmp);
        const pid_t pid = pid_t(program.processId());
        QList<pid_t> processes;
        const QString copy = copies.Wait(60000, [&] {
            processes = Descendants(pid);
            return Alive(pid);
        });
        ::kill(pid, SIGKILL);
        QVERIFY2(!copy.isEmpty(), "no copy was made");
        QVERIFY(program.waitForFinished(60000));
        // The guard removes what is registered once the program is gone, and ends.
        QCOMPARE(StillRunning(processes, 5000), QList<pid_t>{});
        const QStringList left = Files(outDir);
        QVERIFY2(left.isEmpty() || left == QStringList{"song." + format},
                 qPrintable(left.join(' ')));
        QCOMPARE(Files(in), QStringList{"song.flac"});
        QCOMPARE(Hash(source), before);
        QCOMPARE(Files(tmp), QStringList{});
    }

    // The X server goes away during an in-process WMA pass of the real program, and during the
    // read of a track of a disc image by the program's windows: the runs stop as Stop stops
    // them, and nothing is left beside the source, in the output folder or in the temporary
    // folder; no process of the program lives on.
    void displayLost_data() {
        QTest::addColumn<bool>("rip");
        QTest::newRow("during an in-process WMA pass") << false;
        QTest::newRow("during a track read") << true;
    }
    void displayLost() {
        QFETCH(bool, rip);
        if (const QString missing = XSession::MissingTool({}); !missing.isEmpty())
            QSKIP(qPrintable(missing + " is not installed"));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto [in, outDir, tmp] = MakeRunFolders(home);
        XSession x;
        QVERIFY(x.Start(home.path()));

        QProcess program;
        if (rip) {
            const QString cue = MakeDiscImage(in, 60);
            StartInHome(program, home.path(), tmp,
                        {.display = x.Display(),
                         .executable = "sonivale-ripdriver",
                         .arguments = {cue, outDir}});
        } else {
            QVERIFY(!CopySource(in).isEmpty());
            StartHiddenRun(program, home.path(), in + "/song.flac", "wma", outDir, tmp,
                           x.Display());
        }
        const QStringList before = Files(in);
        // A track is caught once a good part of it is read.
        const QList<pid_t> tools = CatchPass(
            program,
            [&] {
                if (rip)
                    return Files(outDir).size() == 1 &&
                           QFileInfo(outDir + '/' + Files(outDir)[0]).size() > 1000000;
                return QFileInfo::exists(in + "/song1.wav") && HiddenFileWritten(outDir);
            },
            0, rip ? QStringList{outDir} : QStringList{in, outDir});
        QVERIFY2(program.state() == QProcess::Running,
                 qPrintable(Files(in).join(' ') + " | " + Files(outDir).join(' ')));
        x.KillServer();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);

        QCOMPARE(StillRunning(tools, 5000), QList<pid_t>{});
        QCOMPARE(Files(in), before);
        QVERIFY2(Files(outDir).isEmpty(), qPrintable(Files(outDir).join(' ')));
        QVERIFY2(Files(tmp).isEmpty(), qPrintable(Files(tmp).join(' ')));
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
                if (!QFileInfo::exists(dir + "song1.wav") || !HiddenFileWritten(out) ||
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

    // Told to end just as a run ends: what the run still shows on its way out, its report or a
    // box, keeps nobody waiting, and the report goes to standard error.
    void whatARunShowsAfterTheEndWaitsForNobody() {
        boxes.reset(); // the real boxes
        int dialogsLeft = 0;
        {
            const ProgramEnd end(EndRunsForExit);
            QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
            QCoreApplication::exec();
            // A dialog left waiting is counted and closed rather than hanging the test.
            QTimer watchdog;
            watchdog.callOnTimeout([&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(window);
                        dialog && dialog->isVisible()) {
                        ++dialogsLeft;
                        dialog->done(QDialog::Rejected);
                    }
            });
            watchdog.start(3000);
            ShowRunReport(nullptr, AppCaption,
                          {{dir + "song.flac", RunOutcome::Failed, QStringLiteral("flac failed")}});
            QCOMPARE(ShowMessageBox(nullptr, "text", AppCaption, MsgIcon::Question, MsgYes | MsgNo),
                     int(MsgNo));
        }
        boxes = std::make_unique<MessageBoxRecorder>();
        QCOMPARE(dialogsLeft, 0);
    }
};

QTEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
