// Converts 200 ten-second WAV files to FLAC and 20 three-minute WAV files to MP3 through the
// conversion engine (progress window, Plugins tools), then the same files with the Debian
// tools in a plain shell loop, and prints both times, their ratio and the engine's own cost
// per file. The engine and the loops take turns for a few rounds; the medians are printed.
//
// bench_conversion [short file count] [long file count] [rounds]
//   (default 200 20 3; a count of 0 leaves its case out)
#include "app/Main.h"
#include "convert/Commands.h"
#include "convert/Progress.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// `count` copies of a `seconds`-long stereo tone in `folder`.
bool MakeSources(const QString& folder, int count, int seconds) {
    const QString first = folder + "/t0000.wav";
    if (!QDir().mkpath(folder) ||
        !Run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", first, "synth",
                     QString::number(seconds), "sine", "440", "sine", "554"}))
        return false;
    for (int i = 1; i < count; ++i)
        if (!QFile::copy(first, QStringLiteral("%1/t%2.wav").arg(folder).arg(i, 4, 10, QChar('0'))))
            return false;
    return true;
}

void FillList(const QString& folder) {
    QTableWidget* sg = frmMain->sg;
    const QStringList names = QDir(folder).entryList({"*.wav"}, QDir::Files, QDir::Name);
    sg->setRowCount(int(names.size()));
    for (int r = 0; r < names.size(); ++r) {
        auto* number = new QTableWidgetItem(QString::number(r + 1) + '.');
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(Qt::Checked);
        sg->setItem(r, colNumber, number);
        sg->setItem(r, colName, new QTableWidgetItem(names[r]));
        sg->setItem(r, colFolder, new QTableWidgetItem(folder + '/'));
    }
}

struct Case {
    QString title;
    QString sources;
    int format;
    QString extension;
    QString loop;        // the baseline: bash with $1 the sources and $2 the output folder
    QString pluginsLoop; // the Plugins tools with the engine's arguments; $3 their folder
};

double TimeLoop(const QString& loop, const QString& sources, const QString& out, bool& ok) {
    QDir().mkpath(out);
    QElapsedTimer clock;
    clock.start();
    ok = Run("bash", {"-c", loop, "bench", sources, out, PluginsDir()});
    return double(clock.nsecsElapsed()) / 1e6;
}

// The start and end of `count` runs of /bin/true through the program's process start, per run.
double SpawnCostMs(int count) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        ChildProcess process;
        if (process.Start(QStringLiteral("/bin/true"), {}, nullptr, 0) !=
            ChildProcess::StartError::None)
            return -1;
        process.WaitForEnd(60000);
    }
    return double(clock.nsecsElapsed()) / 1e6 / count;
}

// What the progress window waits at the close of a run (the first file starts at once).
constexpr double kFixedMs = 50;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round: the engine, then the Debian tools and the Plugins tools in plain loops, each into a
// folder of its own; milliseconds a file, or nothing when one of them failed.
std::optional<std::array<double, 3>> MeasureRound(const Case& c, const QString& work, int files,
                                                  int round) {
    const QString suffix = c.extension.mid(1) + QString::number(round);
    const QString engineOut = work + "/engine-" + suffix;
    QDir().mkpath(engineOut);

    FillList(c.sources);
    frmMain->cbFormatSel->setCurrentIndex(c.format);
    frmMain->edOutDir->setText(engineOut);
    QElapsedTimer clock;
    clock.start();
    frmMain->gbtnConvertClick();
    const double engineMs = double(clock.nsecsElapsed()) / 1e6;
    const int made = int(QDir(engineOut).entryList({"*" + c.extension}, QDir::Files).size());

    bool plainOk = false;
    bool pluginsOk = false;
    const double plainMs = TimeLoop(c.loop, c.sources, work + "/plain-" + suffix, plainOk);
    const double pluginsMs =
        TimeLoop(c.pluginsLoop, c.sources, work + "/plugins-" + suffix, pluginsOk);
    if (made != files || !plainOk || !pluginsOk) {
        std::fprintf(stderr, "%s: the engine made %d of %d files; the loops %s\n",
                     qPrintable(c.title), made, files,
                     plainOk && pluginsOk ? "succeeded" : "failed");
        return std::nullopt;
    }
    return std::array<double, 3>{engineMs / files, plainMs / files, pluginsMs / files};
}

// Rounds of the engine and the loops taken in turn, so that a machine that slows down or speeds
// up meanwhile weighs on both; the figures are the medians of the rounds.
bool Measure(const Case& c, const QString& work, int files, int rounds) {
    std::vector<double> engine, plain, plugins, ratios;
    std::printf("%s\n", qPrintable(c.title));
    for (int round = 1; round <= rounds; ++round) {
        const auto perFile = MeasureRound(c, work, files, round);
        if (!perFile)
            return false;
        const auto [e, d, p] = *perFile;
        std::printf("  round %d: engine %.1f ms, Debian tools %.1f ms, Plugins tools %.1f ms a "
                    "file (ratio %.3f)\n",
                    round, e, d, p, e / d);
        engine.push_back(e);
        plain.push_back(d);
        plugins.push_back(p);
        ratios.push_back(e / d);
    }
    const double e = Median(engine), d = Median(plain), p = Median(plugins);
    const double spawnMs = SpawnCostMs(files);
    std::printf("  a file: engine %.1f ms, Debian tools in a loop %.1f ms (ratio %.3f; the "
                "median of the rounds' ratios %.3f)\n"
                "  per file: engine's own cost %.1f ms (%.1f ms without the fixed %.0f ms at the "
                "close; the start of a process %.1f ms), Plugins tool's cost %.1f ms\n",
                e, d, e / d, Median(ratios), e - p, e - p - kFixedMs / files, kFixedMs, spawnMs,
                p - d);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Settings and data go to a folder of our own, never the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int shortFiles = argc > 1 ? std::atoi(argv[1]) : 200;
    const int longFiles = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);

    ProgramUnderTest program;
    MessageBoxRecorder boxes; // any box would be answered at once, and counted
    SetPluginsDir(QStringLiteral(SONIVALE_PLUGINS_DIR));
    frmOptions->cbConvComplete->setCurrentIndex(2); // do nothing
    frmOptions->cbOutputExists->setCurrentIndex(1); // overwrite

    QTemporaryDir work;
    if (!work.isValid() ||
        (shortFiles > 0 && !MakeSources(work.path() + "/short", shortFiles, 10)) ||
        (longFiles > 0 && !MakeSources(work.path() + "/long", longFiles, 180))) {
        std::fprintf(stderr, "cannot make the source files\n");
        return 1;
    }
    std::printf("FLAC switches \"%s\", MP3 switches \"%s\"\n", qPrintable(FlacSwitches),
                qPrintable(Mp3Switches));

    // The Plugins tools run flac and lame with these fixed arguments besides the switches.
    const Case flacCase{
        QStringLiteral("%1 x 10 s WAV to FLAC").arg(shortFiles),
        work.path() + "/short",
        fmtFLAC,
        ".flac",
        "for f in \"$1\"/*.wav; do b=${f##*/}; flac -f -s" + FlacSwitches +
            " -o \"$2/${b%.wav}.flac\" \"$f\" 2>/dev/null || exit 1; done",
        "for f in \"$1\"/*.wav; do b=${f##*/}; \"$3/flac\" --output-name=\"$2/${b%.wav}.flac\"" +
            FlacSwitches + " \"$f\" 2>/dev/null || exit 1; done"};
    const Case mp3Case{QStringLiteral("%1 x 3 min WAV to MP3").arg(longFiles),
                       work.path() + "/long",
                       fmtMP3,
                       ".mp3",
                       "for f in \"$1\"/*.wav; do b=${f##*/}; lame --nohist" + Mp3Switches +
                           " \"$f\" \"$2/${b%.wav}.mp3\" 2>/dev/null || exit 1; done",
                       "for f in \"$1\"/*.wav; do b=${f##*/}; \"$3/lame\"" + Mp3Switches +
                           " \"$f\" \"$2/${b%.wav}.mp3\" 2>/dev/null || exit 1; done"};
    // A count of 0 leaves its case out.
    const bool ok = (shortFiles == 0 || Measure(flacCase, work.path(), shortFiles, rounds)) &&
                    (longFiles == 0 || Measure(mp3Case, work.path(), longFiles, rounds));
    if (!boxes.boxes.empty())
        std::fprintf(stderr, "%zu message boxes were shown\n", boxes.boxes.size());
    return ok && boxes.boxes.empty() ? 0 : 1;
}
