// Whole runs through the real Plugins tools on real audio files.
#include "EngineTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/Main.h"
#include "convert/Commands.h"
#include "convert/Progress.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "plugins/ToolAgreement.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

// Each test names only the run settings it changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QColor kConverting(255, 255, 223);
const QColor kConverted(225, 255, 225);
const QColor kMissing(255, 228, 202);

// The fixture files converted, under the names they get in the test's folder.
const QStringList kSources = {
    "mp3-cbr-stereo-44k.mp3", "ogg-stereo-44k.ogg", "flac-stereo-44k.flac", "wav-stereo-44k.wav",
    "wv-stereo-44k.wv",       "m4a-stereo-44k.m4a", "ape-stereo-44k.ape",
};

QString Fixture(const QString& name) {
    return BuildDir() + QStringLiteral("/fixtures/") + name;
}

// The length of the audio in `file` as FFmpeg decodes it; negative when it does not decode.
double DecodedSeconds(const QString& file) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

QString BaseName(const QString& name) {
    return name.left(name.lastIndexOf('.'));
}

QString ProgramOf(pid_t pid) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// The Plugins tool this process runs, 0 when none.
pid_t RunningTool() {
    const QString plugins = QFileInfo(BuildDir() + "/Plugins").canonicalFilePath() + '/';
    for (const pid_t pid : ChildProcesses(::getpid()))
        if (ProgramOf(pid).startsWith(plugins))
            return pid;
    return 0;
}

// `tool` runs the Debian program behind it (started and no longer a copy of the tool).
bool RunsItsProgram(pid_t tool) {
    const QList<pid_t> children = ChildProcesses(tool);
    return std::any_of(children.begin(), children.end(),
                       [&](pid_t child) { return ProgramOf(child) != ProgramOf(tool); });
}

// Stops the process group `group` (a tool and what it started); true once its leader stands,
// else it is let go on (a tool waiting for its program's start stands only after that).
bool Freeze(pid_t group) {
    if (::kill(-group, SIGSTOP) != 0)
        return false;
    for (int i = 0; i < 2000 && ProcessState(group) != 'T'; ++i)
        ::usleep(1000);
    if (ProcessState(group) == 'T')
        return true;
    ::kill(-group, SIGCONT);
    return false;
}

// The names made in some folders (or moved into them) from its start on.
class CreationWatch {
public:
    explicit CreationWatch(const QStringList& folders) : fd_(inotify_init1(IN_NONBLOCK)) {
        for (const QString& folder : folders)
            inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~CreationWatch() { ::close(fd_); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    QStringList Made() const {
        QStringList names;
        alignas(inotify_event) char buffer[16384];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names << QFile::decodeName(event->len ? event->name : "?");
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return names;
    }

private:
    int fd_;
};

// Where a tool that copies its input for its Debian encoder is caught.
enum class ToolStep { BeforeCopy, WritingCopy, EncoderRunning };

} // namespace

class TestConversion : public EngineTest {
    Q_OBJECT

    void Copy(const QString& fixture, const QString& name) {
        QVERIFY2(QFile::copy(Fixture(fixture), dir + name), qPrintable(fixture));
    }

private slots:
    void initTestCase() {
        StartProgram(BuildDir() + QStringLiteral("/Plugins/"));
        QVERIFY(QFileInfo(PluginsDir() + "lame").isExecutable());
    }
    void cleanupTestCase() { EndProgram(); }
    void init() { QVERIFY(StartScratch()); }
    void cleanup() { EndScratch(); }

    // Every source format, with unticked rows between and a missing source, to each output:
    // each output decodes to the source's length, no intermediate is left, each row shows how
    // it came out.
    void convertsEveryFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp3") << int(fmtMP3) << ".mp3";
        QTest::newRow("ogg") << int(fmtOGG) << ".ogg";
        QTest::newRow("flac") << int(fmtFLAC) << ".flac";
        QTest::newRow("wav") << int(fmtWAV) << ".wav";
    }
    void convertsEveryFormat() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QList<ListRow> rows;
        QStringList names;
        for (const QString& fixture : kSources) {
            const QString name = "src-" + fixture;
            Copy(fixture, name);
            names << name;
            rows << ListRow{dir, name, true};
            if (rows.size() == 2)
                rows << ListRow{dir, "unticked.wv", false};
            if (rows.size() == 5)
                rows << ListRow{dir, "missing.flac", true};
        }
        Copy("wv-stereo-44k.wv", "unticked.wv");
        FillList(rows);
        ApplyRunSetup({.outFormat = format, .convComplete = 3, .copyTags = true});
        const QStringList before = QDir(dir).entryList(QDir::Files);
        QVERIFY(RunConversion());

        QStringList expected = before;
        for (int r = 0; r < rows.size(); ++r) {
            const QString name = rows[r].name;
            // A source of the output's own format keeps its name: its output is numbered.
            const QString output =
                dir + BaseName(name) + (name.endsWith(extension) ? "[2]" + extension : extension);
            if (!rows[r].ticked) {
                QVERIFY(!RowTopColour(r).isValid());
                QVERIFY(!QFileInfo::exists(output));
            } else if (name == "missing.flac") {
                QCOMPARE(RowTopColour(r), kMissing);
            } else if (format == fmtWAV && name.endsWith(".wav")) {
                QCOMPARE(RowTopColour(r), kConverting); // passed over
            } else {
                QVERIFY2(RowTopColour(r) == kConverted, qPrintable(name));
                const double seconds = DecodedSeconds(output);
                QVERIFY2(seconds > 2.8 && seconds < 3.3,
                         qPrintable(name + ": " + QString::number(seconds)));
                expected << QFileInfo(output).fileName();
            }
        }
        // Nothing else is left beside the sources: the intermediates are gone.
        expected.sort();
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), expected);
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        // The last row was converted, so the completion action ran.
        QCOMPARE(desktop->calls, QStringList{"Beep"});
    }

    // Three MP3 files to OGG: 600 units, one third after the first file.
    void unitsAndTitle() {
        for (const char* n : {"a.mp3", "b.mp3", "c.mp3"})
            Copy(kSources[0], n);
        FillList({{dir, "a.mp3", true}, {dir, "b.mp3", true}, {dir, "c.mp3", true}});
        ApplyRunSetup({.outFormat = fmtOGG});
        PassWatcher watch;
        QVERIFY(RunConversion());
        QCOMPARE(TotalUnits, 600);
        const int third = int(watch.titles.indexOf("33% Complete - Sonivale"));
        const int twoThirds = int(watch.titles.indexOf("66% Complete - Sonivale"));
        QVERIFY(third >= 0 && twoThirds > third);
        QCOMPARE(watch.titles.last(), QStringLiteral("Sonivale"));
        QCOMPARE(watch.currentFile, QStringList({"1/3", "1/3", "2/3", "2/3", "3/3", "3/3"}));
        for (const char* n : {"a.ogg", "b.ogg", "c.ogg"})
            QVERIFY(DecodedSeconds(dir + n) > 2.8);
    }

    // A tool caught (frozen with what it started) at each of its steps, the run stopped, the
    // tool let go on once the program has removed what it had made: told to stop, it makes no
    // new file, and what it leaves as it really ends goes then, also when it is killed frozen at
    // the end of its grace. Nothing is left.
    void stoppedToolLeavesNothing_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("thawed");
        QTest::newRow("before its input copy") << int(ToolStep::BeforeCopy) << true;
        QTest::newRow("while it writes its input copy") << int(ToolStep::WritingCopy) << true;
        QTest::newRow("while oggenc runs") << int(ToolStep::EncoderRunning) << true;
        QTest::newRow("while oggenc runs, never thawed") << int(ToolStep::EncoderRunning) << false;
    }
    void stoppedToolLeavesNothing() {
        QFETCH(int, step);
        QFETCH(bool, thawed);
        // 32-bit samples, which oggenc does not read: the tool first copies its input for it.
        QCOMPARE(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "32",
                                           dir + "song.wav", "synth", "120", "pinknoise"}),
                 0);
        const QString out = dir + "out";
        QVERIFY(QDir().mkpath(out));
        FillList({{dir, "song.wav", true}});
        ApplyRunSetup({.outFormat = fmtOGG, .outDir = out, .convComplete = 3});
        const auto atStep = [&](pid_t tool) {
            const bool copy = !QDir(out)
                                   .entryList({'*' + QString::fromUtf8(kInputCopyTail)},
                                              QDir::Files | QDir::Hidden)
                                   .isEmpty();
            const bool started = !ChildProcesses(tool).isEmpty();
            switch (ToolStep(step)) {
            case ToolStep::BeforeCopy:
                return !copy && !started;
            case ToolStep::WritingCopy:
                return copy && !started;
            case ToolStep::EncoderRunning:
                return RunsItsProgram(tool);
            }
            return false;
        };
        pid_t tool = 0;
        // Frozen where it stands, if that is the step: the step is looked at again then.
        const auto catchTool = [&] {
            const pid_t running = RunningTool();
            if (running == 0 || !atStep(running) || !Freeze(running))
                return false;
            if (atStep(running)) {
                tool = running;
                return true;
            }
            ::kill(-running, SIGCONT);
            return false;
        };
        // The run starts again should the tool pass the step before it is caught.
        for (int attempt = 0; attempt < 3 && tool == 0; ++attempt) {
            QDir(out).removeRecursively();
            QVERIFY(QDir().mkpath(out));
            // Before its first step the tool is caught as soon as it has started.
            const QObject attempting;
            connect(frmProgress->Run(), &ConversionRun::PassStarted, &attempting, [&] {
                if (tool == 0)
                    catchTool();
            });
            QVERIFY(RunConversion([&] {
                if (tool == 0 && !catchTool())
                    return false;
                frmProgress->btnStop->click();
                return true;
            }));
        }
        QVERIFY(tool != 0);

        const CreationWatch watch({dir, out});
        if (thawed)
            ::kill(-tool, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState(tool) == 0, 30000);
        QCOMPARE(watch.Made(), QStringList{});
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{});
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"song.wav"});
    }

    // Stopping a real encoder: it ends, and neither its partial output nor the intermediate
    // is left behind.
    void stopRealEncoder() {
        QVERIFY(QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16",
                                          dir + "long.ogg", "synth", "60", "sine", "440"}) == 0);
        FillList({{dir, "long.ogg", true}});
        ApplyRunSetup({.outFormat = fmtAPE, .convComplete = 3});
        QVERIFY(RunConversion([] {
            if (!frmProgress->PassRunning() || frmProgress->Run()->EncodePending)
                return false;
            QTest::qWait(300);
            frmProgress->btnStop->click();
            return true;
        }));
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"long.ogg"});
        QVERIFY(desktop->calls.isEmpty());
    }
};

QTEST_MAIN(TestConversion)
#include "tst_conversion.moc"
