// The tools of the Plugins folder, run as the converter runs them, on real audio made here.

#include "DecodedAudio.h"
#include "TtaFrames.h"
#include "platform/spawn/OwnedFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/mount.h>

namespace {

// Checks the programs in the build's Plugins folder end to end, on real audio. initTestCase makes
// tones with sox, encodes them with the system encoders and FFmpeg, and gives the results oddly
// named sources in a temporary folder. Each test then runs a Plugins tool through QProcess, with
// arguments built by Expand, and checks its exit code and the decoded length of what it wrote.
// Where a row names one, it also checks the progress percentage that Rules reads from the output.
// Other cases stop a tool through its input, send it a signal, feed it crafted or damaged files,
// or give it an output made beforehand by OwnedFile whose name and identity go in the environment.
// Every test returns the folder listing to sources_, so initTestCase must run first.
constexpr double kSeconds = 3.0;

// Tokens of an argument list that stand for files.
const QString kSource = "{S}";
const QString kOutput = "{O}";

// The tool folder comes from SONIVALE_BUILD_DIR; when that variable is unset the path becomes
// "/Plugins/", and every tool start fails.
QString PluginsDir() {
    return qEnvironmentVariable("SONIVALE_BUILD_DIR") + "/Plugins/";
}

// The number a percentage rule of the converter reads from the tool's output (its first record,
// as the converter sees it when it reads the output from the start), or -1.
using Rule = std::function<int(const QString&)>;

// Gives the integer in text, or -1. Leading blanks are accepted because the text is trimmed before
// parsing, but a trailing space is rejected: " 7" gives 7, while "7 " gives -1. An empty text also
// gives -1, which is what the rules get when a marker was not found.
int WholeNumber(QString text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && !text.isEmpty() && !text.endsWith(' ') ? v : -1;
}

// Gives the text before the first marker, or an empty string when the marker is absent, so a
// missing marker ends as -1 in WholeNumber.
QString Before(const QString& text, const QString& marker) {
    const int at = text.indexOf(marker);
    return at < 0 ? QString() : text.left(at);
}

// Gives the text after the first marker. Unlike Before, a missing marker leaves the whole text,
// which WholeNumber then usually rejects.
QString DropThrough(const QString& text, const QString& marker) {
    const int at = text.indexOf(marker);
    return at < 0 ? text : text.mid(at + marker.size());
}

// Maps a rule name from the data tables to a parser that runs on the tool's whole merged output,
// so only the first matching marker counts. For MP3, "( 42%)|" is cut to "( 42", then right(2)
// gives "42", so the result is 42.
const QMap<QString, Rule>& Rules() {
    static const QMap<QString, Rule> rules = {
        {"MP3", [](const QString& t) { return WholeNumber(Before(t, "%)|").right(2)); }},
        {"OGG",
         [](const QString& t) {
             // For OGG, "[ 12.3%]" is cut to "[ 12.3" here; chopping two characters leaves "[ 12",
             // and dropping through "[" gives " 12", so the result is 12.
             QString kept = Before(t, "%");
             kept.chop(2);
             return WholeNumber(DropThrough(kept, "["));
         }},
        {"MPC", [](const QString& t) { return WholeNumber(DropThrough(Before(t, "."), " ")); }},
        {"TTA", [](const QString& t) { return WholeNumber(DropThrough(Before(t, "%"), ", ")); }},
        {"WV",
         [](const QString& t) {
             // The converter reads WavPack's console title: the terminal title sequence.
             static const QRegularExpression title("\x1b\\]0;([^\x07]*)\x07");
             // The capture is the title text between ESC ] 0 ; and BEL. A title "58% done" gives
             // 58. When there is no title sequence the capture is empty and the result is -1.
             return WholeNumber(Before(title.match(t).captured(1), "%"));
         }},
        {"AAC", [](const QString& t) { return WholeNumber(DropThrough(Before(t, "%"), "(")); }},
    };
    // The other rules follow the same cut pattern. TTA turns "..., 37%" into 37, AAC turns "(63%"
    // into 63, and MPC takes the text after the first space up to the first dot, so "done 45.2"
    // gives 45.
    return rules;
}

// The outcome of one tool run. exitCode stays -1 when the process did not end normally, and output
// holds stdout and stderr together.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a tool from the Plugins folder in the given folder and returns its exit code and everything
// it printed.
Run RunTool(const QString& tool, const QStringList& args, const QString& folder) {
    QProcess p;
    // Merging the channels lets one read see every progress line, whichever stream the tool writes
    // it to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(folder);
    p.start(PluginsDir() + tool, args);
    // Closing standard input straight away means no tool here ever sees an "exit" line from this
    // run; only exitOnInputStopsTheTool writes one.
    p.closeWriteChannel();
    // A tool still running after 120 s is killed, so a hung tool fails its row instead of hanging
    // the suite.
    if (!p.waitForFinished(120000))
        p.kill();
    // A crash or kill reports -1, so checks for exit code 0 or above 0 cannot pass on an abnormal
    // end.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// Runs a tool whose output is the file `made`, named with its identity in the environment as
// the converter names the file it made for a tool.
Run RunIntoMadeFile(const QString& tool, const QStringList& args, const QString& output,
                    const OwnedFile& made, const QString& folder,
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    // The path and the OwnedFile identity text go in together, so the tool can tell whether the
    // file at that path is still the one made.
    env.insert("SONIVALE_RESERVED_OUTPUT", output);
    // The identity is taken from the OwnedFile object made before the run. If something else is
    // renamed onto the path afterwards, the identity no longer matches what is at the path.
    env.insert("SONIVALE_RESERVED_IDENTITY", QString::fromStdString(made.IdentityText()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(folder);
    p.start(PluginsDir() + tool, args);
    // The timeout is 60 s here, and standard input is left open, unlike RunTool.
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// Runs a helper program (sox, an encoder, FFmpeg) to prepare files. It is true only if the program
// ended normally with code 0 within 120 s; its output is never read.
bool RunOrFail(const QString& program, const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Replaces the {S} and {O} tokens anywhere inside each argument, so "--output-name={O}" becomes
// "--output-name=" followed by the output path. Tests that pass an empty source use rows that name
// their inputs directly.
QStringList Expand(const QStringList& args, const QString& source, const QString& output) {
    QStringList out;
    // The loop variable is a copy, so replace works on it and the data-table list stays unchanged.
    for (QString a : args)
        out << a.replace(kSource, source).replace(kOutput, output);
    return out;
}

} // namespace

// Each slot with a _data partner runs once per row of that table. All of them share the folder and
// sources made in initTestCase.
class TestPlugins : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsRealAudio_data();
    void convertsRealAudio();
    void exitOnInputStopsTheTool_data();
    void exitOnInputStopsTheTool();
    void hangUpRemovesTheConvertersIntermediate_data();
    void hangUpRemovesTheConvertersIntermediate();
    void decodeFillsTheFileMadeForIt_data();
    void decodeFillsTheFileMadeForIt();
    void craftedTtaFailsInWords_data();
    void craftedTtaFailsInWords();
    void failureLeavesNoOutput_data();
    void failureLeavesNoOutput();
    void fillTakesOnlyTheToolsOwnFile_data();
    void fillTakesOnlyTheToolsOwnFile();

private:
    // A source file of the extension, by its name relative to the folder.
    QString Source(const QString& ext) const { return "-in \"q\" $x\nline." + ext; }
    QString Folder() const { return folder_; }
    // Hidden files are listed too, so a hidden partial output left by a tool makes the count
    // differ from sources_.
    QStringList FilesInFolder() const {
        return QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    }

    // The temporary root holds folder_ and the per-test folders mid, precious and bin, so they are
    // deleted with the test object.
    QTemporaryDir root_;
    // The folder where every tool runs. Its name holds quotes and "$HOME", so any tool that passes
    // paths through a shell without quoting shows up.
    QString folder_;
    // The listing of folder_ right after setup; every test must leave the folder exactly like
    // this.
    QStringList sources_;
};

// Creates folder_, writes the tones with sox, encodes the short 16-bit tone into each format, and
// then renames every file to Source of its extension.
void TestPlugins::initTestCase() {
    QVERIFY(root_.isValid());
    // The "$HOME" here is part of the name and is never expanded, because QDir creates the folder
    // without a shell.
    folder_ = root_.path() + "/my \"music\" $HOME";
    QVERIFY(QDir().mkpath(folder_));
    // Tones: the source of every format; a long one to stop; 24 bits under an extensible header.
    const QList<std::tuple<QString, int, int, double>> tones = {{"src.wav", 44100, 16, kSeconds},
                                                                {"long.wav", 44100, 16, 180},
                                                                {"long24.wav", 96000, 24, 60},
                                                                {"src24.wav", 48000, 24, kSeconds}};
    // Each tone is two channels of 440 Hz and 660 Hz sines. The long tones give the stop and
    // hang-up tests time to act, and src24.wav is a 24-bit source at 48 kHz.
    for (const auto& [name, rate, bits, seconds] : tones)
        QVERIFY(
            RunOrFail("sox",
                      {"-n", "-r", QString::number(rate), "-c", "2", "-b", QString::number(bits),
                       name, "synth", QString::number(seconds), "sine", "440", "sine", "660"},
                      folder_));
    // Sources of every format, made by the Debian tools and FFmpeg directly.
    const QList<QPair<QString, QStringList>> makers = {
        {"lame", {"-S", "src.wav", "src.mp3"}},
        {"oggenc", {"-Q", "src.wav", "-o", "src.ogg"}},
        {"flac", {"-s", "src.wav", "-o", "src.flac"}},
        {"jmac", {"c2", "src.wav", "src.ape"}},
        {"mpcenc", {"--silent", "src.wav", "src.mpc"}},
        {"speexenc", {"src.wav", "src.spx"}},
        {"ffmpeg", {"-v", "error", "-i", "src.wav", "-c:a", "tta", "src.tta"}},
        {"wavpack", {"-q", "src.wav", "-o", "src.wv"}},
        {"ffmpeg", {"-v", "error", "-i", "src.wav", "-c:a", "aac", "src.aac"}},
        {"ffmpeg", {"-v", "error", "-i", "src.wav", "-c:a", "aac", "src.m4a"}},
    };
    // QVERIFY2 names the program that failed, so a missing system tool is easy to spot.
    for (const auto& [program, args] : makers)
        QVERIFY2(RunOrFail(program, args, folder_), qPrintable(program));
    // .fla and .m4b are byte copies that only test whether the tools accept those extensions.
    QVERIFY(QFile::copy(folder_ + "/src.flac", folder_ + "/src.fla"));
    QVERIFY(QFile::copy(folder_ + "/src.m4a", folder_ + "/src.m4b"));
    // The pattern "src.*" does not match src24.wav, so that file keeps its name here and is
    // renamed on its own below. For example, src.mp3 becomes Source("mp3").
    for (const QString& name : QDir(folder_).entryList({"src.*"}, QDir::Files)) {
        const QString ext = QFileInfo(name).suffix();
        QVERIFY(QFile::rename(folder_ + "/" + name, folder_ + "/" + Source(ext)));
    }
    // The long tones get the compound extensions "long.wav" and "long24.wav", so their names still
    // end in ".wav" but differ from the short source.
    QVERIFY(QFile::rename(folder_ + "/long.wav", folder_ + "/" + Source("long.wav")));
    QVERIFY(QFile::rename(folder_ + "/long24.wav", folder_ + "/" + Source("long24.wav")));
    QVERIFY(QFile::rename(folder_ + "/src24.wav", folder_ + "/" + Source("24.wav")));
    // Taken after every rename, so it is the baseline that all tests compare against.
    sources_ = FilesInFolder();
}

// Each row gives a tool, its argument template, the source's extension, the output's extension,
// and an optional progress rule. The rows cover decoders, encoders with default and with all
// option switches, and re-encoding within a format.
void TestPlugins::convertsRealAudio_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("sourceExt");
    QTest::addColumn<QString>("outputExt");
    QTest::addColumn<QString>("rule"); // the percentage rule that reads the progress, or empty

    // flac gets its output through "--output-name=", so {O} is expanded inside this argument
    // instead of standing alone.
    const QString named = "--output-name=" + kOutput;
    // Decoders, as the converter's decode passes run them.
    QTest::newRow("lame --decode") << "lame" << QStringList{"--decode", kSource, kOutput} << "mp3"
                                   << "wav"
                                   << "";
    QTest::newRow("oggdec") << "oggdec" << QStringList{kSource, "-w", kOutput} << "ogg"
                            << "wav"
                            << "";
    QTest::newRow("flac -d named") << "flac" << QStringList{"-d", named, kSource} << "flac"
                                   << "wav"
                                   << "";
    QTest::newRow("flac -d -o (.fla)")
        << "flac" << QStringList{"-d", kSource, "-o", kOutput} << "fla"
        << "wav"
        << "";
    QTest::newRow("MAC -d") << "MAC" << QStringList{kSource, kOutput, "-d"} << "ape"
                            << "wav"
                            << "";
    QTest::newRow("mppdec") << "mppdec" << QStringList{kSource, kOutput} << "mpc"
                            << "wav"
                            << "";
    QTest::newRow("speexdec") << "speexdec" << QStringList{kSource, kOutput} << "spx"
                              << "wav"
                              << "";
    QTest::newRow("ttaenc -d") << "ttaenc" << QStringList{"-d", kSource, "-o", kOutput} << "tta"
                               << "wav"
                               << "";
    QTest::newRow("wvunpack") << "wvunpack" << QStringList{kSource, kOutput} << "wv"
                              << "wav"
                              << "";
    // The three AAC containers use the same faad arguments; each becomes its own row named by its
    // extension.
    for (const QString ext : {"aac", "m4a", "m4b"})
        QTest::addRow("faad %s", qPrintable(ext))
            << "faad" << QStringList{"-o", kOutput, kSource} << ext << "wav"
            << "";

    // Encoders with the default switch strings and with every switch the options can give.
    QTest::newRow("lame") << "lame" << QStringList{"-b", "128", "-m", "j", kSource, kOutput}
                          << "wav"
                          << "mp3"
                          << "MP3";
    QTest::newRow("lame all switches") << "lame"
                                       << QStringList{"-b",
                                                      "128",
                                                      "-m",
                                                      "s",
                                                      "-h",
                                                      "-p",
                                                      "-o",
                                                      "-c",
                                                      "-V",
                                                      "4",
                                                      "-B",
                                                      "320",
                                                      "-F",
                                                      "-t",
                                                      "-d",
                                                      "-k",
                                                      "--nores",
                                                      "--noshort",
                                                      "--strictly-enforce-ISO",
                                                      "--athshort",
                                                      "-q",
                                                      "2",
                                                      "--resample",
                                                      "44.1",
                                                      "--highpass",
                                                      "--lowpass",
                                                      "15",
                                                      "--lowpass-width",
                                                      "1",
                                                      kSource,
                                                      kOutput}
                                       << "wav"
                                       << "mp3"
                                       << "MP3";
    QTest::newRow("oggenc") << "oggenc" << QStringList{kSource, "-o", kOutput} << "wav"
                            << "ogg"
                            << "OGG";
    QTest::newRow("oggenc switches")
        << "oggenc" << QStringList{"-q-1",      "-b192", "--managed", "--resample", "32000",
                                   "--downmix", kSource, "-o",        kOutput}
        << "wav"
        << "ogg"
        << "OGG";
    QTest::newRow("flac") << "flac" << QStringList{named, "-5", kSource} << "wav"
                          << "flac"
                          << "";
    QTest::newRow("flac outside the subset")
        << "flac"
        << QStringList{named, "-b", "8192", "-r", "3,5", "-m", "-M", "-e", "-l", "32", kSource}
        << "wav"
        << "flac"
        << "";
    QTest::newRow("MAC") << "MAC" << QStringList{kSource, kOutput, "-c2000"} << "wav"
                         << "ape"
                         << "";
    QTest::newRow("MAC 24-bit") << "MAC" << QStringList{kSource, kOutput, "-c1000"} << "24.wav"
                                << "ape"
                                << "";
    QTest::newRow("mppenc") << "mppenc" << QStringList{"--standard", kSource, kOutput} << "wav"
                            << "mpc"
                            << "MPC";
    QTest::newRow("speexenc") << "speexenc" << QStringList{"--quality", "8", "--comp", "3",
                                                           "--nframes", "1", kSource,  kOutput}
                              << "wav"
                              << "spx"
                              << "";
    QTest::newRow("speexenc all switches")
        << "speexenc" << QStringList{"--quality", "80",         "--comp", "3",    "--nframes",
                                     "2",         "-bitrate20", "-vbr",   "-vad", "-dtx",
                                     "-denoise",  "-agc",       kSource,  kOutput}
        << "wav"
        << "spx"
        << "";
    QTest::newRow("ttaenc") << "ttaenc" << QStringList{"-e", "-o", kOutput, kSource} << "wav"
                            << "tta"
                            << "TTA";
    QTest::newRow("wavpack") << "wavpack" << QStringList{"-h", kSource, kOutput} << "wav"
                             << "wv"
                             << "WV";
    QTest::newRow("wavpack hybrid")
        << "wavpack" << QStringList{"-f", "-b320", "-cc", "-n", "-p", "-r", "-m", kSource, kOutput}
        << "wav"
        << "wv"
        << "WV";
    QTest::newRow("faac adts") << "faac" << QStringList{"-q", "100", "-o", kOutput, kSource}
                               << "wav"
                               << "aac"
                               << "AAC";
    QTest::newRow("faac mp4") << "faac" << QStringList{"-q",    "100", "-b",    "128",  "-c",
                                                       "16000", "-o",  kOutput, kSource}
                              << "wav"
                              << "mp4"
                              << "AAC";

    // Re-encoding within a format.
    QTest::newRow("lame mp3 to mp3")
        << "lame" << QStringList{"-b", "128", "-m", "j", kSource, kOutput} << "mp3"
        << "mp3"
        << "MP3";
    QTest::newRow("flac to flac") << "flac" << QStringList{named, "-8", kSource} << "flac"
                                  << "flac"
                                  << "";
    QTest::newRow("MAC -n") << "MAC" << QStringList{kSource, kOutput, "-n3000"} << "ape"
                            << "ape"
                            << "";
}

// Runs one row, with the source given relative to folder_ and the output given as a full path
// under folder_.
void TestPlugins::convertsRealAudio() {
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, sourceExt);
    QFETCH(QString, outputExt);
    QFETCH(QString, rule);

    // The source by a relative name beginning with "-", the output by its full path.
    const QString output = folder_ + "/-out $1 \"x\"." + outputExt;
    // Source(sourceExt) begins with "-", so a tool that reads it as a switch fails here instead of
    // converting.
    const Run run = RunTool(tool, Expand(args, Source(sourceExt), output), folder_);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(QFile::exists(output));
    // Exactly one new file must exist, the output; a kept temporary file or hidden partial would
    // make the count larger.
    QCOMPARE(FilesInFolder().size(), sources_.size() + 1); // nothing else was written
    const double seconds = DecodedSeconds(output);
    // Every source is the 3 s tone, so the output must decode to within 0.1 s of kSeconds,
    // whatever the format.
    QVERIFY2(qAbs(seconds - kSeconds) < 0.1, qPrintable(QString::number(seconds)));
    if (!rule.isEmpty()) {
        // The rule name comes from the data table and always has an entry in Rules. A parsed value
        // outside 0 to 100, or -1 when no marker was found, fails the row, showing the first 300
        // characters of output.
        const int percent = Rules()[rule](run.output);
        QVERIFY2(percent >= 0 && percent <= 100, qPrintable(run.output.left(300)));
    }
    // Removing the output keeps the count check at sources_ + 1 valid for the next row.
    QVERIFY(QFile::remove(output));
}

// Each row is an encode of a long source: 180 s at 44.1 kHz, or 60 s at 96 kHz, 24-bit for mppenc.
// This keeps the tool busy when the stop arrives.
void TestPlugins::exitOnInputStopsTheTool_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("outputExt");

    // The input is written into the arguments directly, so the test calls Expand with an empty
    // source.
    const QString in = Source("long.wav");
    QTest::newRow("lame") << "lame" << QStringList{"-b", "128", in, kOutput} << "mp3";
    QTest::newRow("faac, in process")
        << "faac" << QStringList{"-q", "100", "-o", kOutput, in} << "aac";
    QTest::newRow("MAC, through Java") << "MAC" << QStringList{in, kOutput, "-c4000"} << "ape";
    // Stopped while its input is made into a WAV it reads, or while it encodes that.
    QTest::newRow("mppenc, input converted first")
        << "mppenc" << QStringList{Source("long24.wav"), kOutput} << "mpc";
}

// Starts a long encode, checks that it is still running after 700 ms, and writes the stop block to
// its standard input. The tool must then end with a non-zero code and leave nothing in folder_.
void TestPlugins::exitOnInputStopsTheTool() {
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, outputExt);

    // A relative output name beginning with "-".
    const QString output = "-stopped." + outputExt;
    QProcess p;
    p.setWorkingDirectory(folder_);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The output is relative, so it lands in folder_, where a leftover would show in the final
    // listing check.
    p.start(PluginsDir() + tool, Expand(args, {}, output));
    QVERIFY(p.waitForStarted());
    // 700 ms is enough for the tool to be at work, while the long source ensures it cannot have
    // finished.
    QTest::qWait(700);
    QCOMPARE(p.state(), QProcess::Running);
    // The converter's stop: "exit" CR LF in a block of 1024 bytes.
    QByteArray block("exit\r\n");
    // resize pads "exit\r\n" (6 bytes) with 1018 NUL bytes, so exactly 1024 bytes are written.
    block.resize(1024, '\0');
    p.write(block);
    QVERIFY(p.waitForFinished(20000));
    // A stop is a failure, not a success. A code of -1 from a crash also passes this check, but
    // the listing check below still applies.
    QVERIFY(p.exitCode() != 0);
    // Equal listings show that neither the partial output nor any hidden temporary survived the
    // stop.
    QCOMPARE(FilesInFolder(), sources_);
}

// SIGHUP is the converter's death: the intermediate WAV it handed the tool goes with the tool's
// partial output, while it is still the very file the converter named, in its very folder. A
// stop (SIGTERM) leaves it to the converter, which may keep it.
void TestPlugins::hangUpRemovesTheConvertersIntermediate_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("identified"); // the identity given is the input's own
    QTest::addColumn<bool>("swapped");    // its folder is swapped for a link while the tool works
    QTest::addColumn<bool>("removed");
    // Only three cases expect removal. In each one the input is named with its own identity and
    // the signal is SIGHUP. A wrong identity, a missing name, or SIGTERM each leave the input in
    // place.
    QTest::newRow("hang-up, input named") << SIGHUP << true << true << false << true;
    QTest::newRow("hang-up, input not named") << SIGHUP << false << true << false << false;
    QTest::newRow("stop, input named") << SIGTERM << true << true << false << false;
    QTest::newRow("hang-up, another file's identity") << SIGHUP << true << false << false << false;
    QTest::newRow("hang-up, its folder swapped") << SIGHUP << true << true << true << true;
}

// Copies the long tone to mid/song1.wav as the intermediate and the short tone to
// precious/song1.wav. It then starts lame on the intermediate and signals it once its partial
// output appears.
void TestPlugins::hangUpRemovesTheConvertersIntermediate() {
    QFETCH(int, signal);
    QFETCH(bool, named);
    QFETCH(bool, identified);
    QFETCH(bool, swapped);
    QFETCH(bool, removed);
    // mid and precious sit under root_, outside folder_, so the listing check sees only lame's
    // output in folder_.
    const QString mid = root_.filePath("mid");
    const QString precious = root_.filePath("precious");
    QVERIFY(QDir().mkpath(mid) && QDir().mkpath(precious));
    const QString input = mid + "/song1.wav";
    QVERIFY(QFile::copy(folder_ + '/' + Source("long.wav"), input));
    QVERIFY(QFile::copy(folder_ + '/' + Source("wav"), precious + "/song1.wav"));
    // The identity texts are taken right after the copies, before lame starts. other belongs to
    // the precious file, and is used for the row where the identity does not match the named
    // input.
    const std::string own = OwnedFile::Take(QFile::encodeName(input).toStdString()).IdentityText();
    const std::string other =
        OwnedFile::Take(QFile::encodeName(precious + "/song1.wav").toStdString()).IdentityText();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the tool is never told of an intermediate, so the "input not named"
    // row expects it to stay.
    if (named) {
        env.insert("SONIVALE_INTERMEDIATE_INPUT", input);
        env.insert("SONIVALE_INTERMEDIATE_IDENTITY",
                   QString::fromStdString(identified ? own : other));
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The output is song.mp3 in folder_; its hidden partial is what the wait below looks for.
    p.start(PluginsDir() + "lame", {input, folder_ + "/song.mp3"});
    QVERIFY(p.waitForStarted());
    // At work once its hidden output is there.
    QTRY_VERIFY_WITH_TIMEOUT(FilesInFolder().size() == sources_.size() + 1, 20000);
    if (swapped) {
        // After the rename, the path "mid" is a link to the precious folder, so "mid/song1.wav"
        // resolves to the precious file. The row still expects removal of the real intermediate,
        // now at mid.old/song1.wav, and the precious file must survive.
        QVERIFY(QDir(root_.path()).rename("mid", "mid.old"));
        QVERIFY(QFile::link(precious, mid));
    }
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
    // Every row, hang-up or stop, must end with exit code 3.
    QCOMPARE(p.exitCode(), 3);
    // When the folder was swapped, the intermediate to look for is the moved original, not
    // whatever the old path now resolves to.
    const QString left = swapped ? root_.filePath("mid.old/song1.wav") : input;
    QCOMPARE(QFileInfo::exists(left), !removed);
    // The precious copy must still hold data in every row, including the one where the named path
    // led to it.
    QVERIFY(QFileInfo(precious + "/song1.wav").size() > 0);
    // Removes the "mid" link left by the swapped row before the folders are deleted; in the other
    // rows "mid" is a real folder and this call does nothing to it.
    QFile::remove(mid);
    for (const QString& folder : {mid, root_.filePath("mid.old"), precious})
        QDir(folder).removeRecursively();
    // The partial song.mp3 must be gone after either signal.
    QCOMPARE(FilesInFolder(), sources_);
}

// A decode whose output is a file the converter made for it (named, with its identity, in the
// environment) puts its work into that very file: the converter, and its guard, know what the
// file is at every moment. When another file has taken that name meanwhile the tool writes
// nothing and fails.
void TestPlugins::decodeFillsTheFileMadeForIt_data() {
    // Each row is a decoder writing into mid/song1.wav, which was created beforehand. In the last
    // row another file has been moved onto that name before the tool starts.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("sourceExt");
    QTest::addColumn<bool>("replaced"); // another file is moved over the name before the tool
    QTest::newRow("flac -d") << "flac" << QStringList{"-d", kSource, "-o", kOutput} << "flac"
                             << false;
    QTest::newRow("wvunpack") << "wvunpack" << QStringList{kSource, kOutput} << "wv" << false;
    QTest::newRow("oggdec, reordered")
        << "oggdec" << QStringList{kSource, "-w", kOutput} << "ogg" << false;
    QTest::newRow("ttaenc -d, FFmpeg")
        << "ttaenc" << QStringList{"-d", kSource, "-o", kOutput} << "tta" << false;
    QTest::newRow("flac -d, another file at its name")
        << "flac" << QStringList{"-d", kSource, "-o", kOutput} << "flac" << true;
}

// Creates the output with OwnedFile, optionally renames another file over it, and runs the decoder
// with the output's name and identity in the environment.
void TestPlugins::decodeFillsTheFileMadeForIt() {
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, sourceExt);
    QFETCH(bool, replaced);
    const QString mid = root_.filePath("mid");
    QVERIFY(QDir().mkpath(mid));
    const QString output = mid + "/song1.wav";
    // The output exists before the tool runs; made holds it and its identity for the whole test.
    OwnedFile made = OwnedFile::Create(QFile::encodeName(output).toStdString());
    QVERIFY(made.Valid());
    if (replaced) {
        QFile other(mid + "/other.wav");
        // The replacing file holds exactly the 10 bytes "the user's"; write returns 10 only when
        // they were all written.
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("the user's") == 10);
        other.close();
        // rename swaps the name atomically to a different file, so the path stays the same while
        // the identity no longer matches made.
        QCOMPARE(std::rename(QFile::encodeName(other.fileName()).constData(),
                             QFile::encodeName(output).constData()),
                 0); // over the one made
    }
    // The structured binding unpacks Run into its exit code and the merged output text.
    const auto [exitCode, said] =
        RunIntoMadeFile(tool, Expand(args, Source(sourceExt), output), output, made, folder_);
    if (replaced) {
        QCOMPARE(exitCode, 1);
        QVERIFY2(said.contains("no longer the file made for it"), qPrintable(said));
        QFile left(output);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), QByteArray("the user's"));
    } else {
        QVERIFY2(exitCode == 0, qPrintable(said));
        // Success also requires that the path still holds the very file made, so a tool that wrote
        // a new file and renamed it over the path fails here.
        QVERIFY(made.StillThere());
        QVERIFY(qAbs(DecodedSeconds(output) - kSeconds) < 0.1);
    }
    // Only song1.wav may remain in mid, so other.wav must be gone after the rename, and no hidden
    // temporary may be left by the tool.
    QCOMPARE(QDir(mid).entryList(QDir::Files | QDir::Hidden), QStringList{"song1.wav"});
    QVERIFY(QDir(mid).removeRecursively());
    QCOMPARE(FilesInFolder(), sources_);
}

void TestPlugins::craftedTtaFailsInWords_data() {
    // The file bytes come from the ttaframes builders, each for five channels. The cause is the
    // wording expected inside the failure message.
    QTest::addColumn<std::string>("file");
    QTest::addColumn<QString>("cause");
    // Of five channels, the files the tools decode with their own decoder.
    QTest::newRow("Rice parameter past 31")
        << ttaframes::RiceParameterPast31(5) << "a value coded out of range";
    QTest::newRow("values at the limits of 32 bits")
        << ttaframes::ValuesAtTheLimits(5) << "samples wider than 8 bits";
}

// A crafted TTA file fails with its cause in words, and leaves no output.
void TestPlugins::craftedTtaFailsInWords() {
    QFETCH(std::string, file);
    QFETCH(QString, cause);
    // Both files sit in folder_, so anything left behind would break the listing checks of later
    // tests.
    const QString input = folder_ + "/crafted.tta", output = folder_ + "/crafted.wav";
    QFile crafted(input);
    QVERIFY(crafted.open(QIODevice::WriteOnly));
    QCOMPARE(crafted.write(file.data(), qint64(file.size())), qint64(file.size()));
    crafted.close();
    const Run run = RunTool("ttaenc", {"-d", input, "-o", output}, folder_);
    // The crafted file is removed before the checks, so a failed check does not leave it in
    // folder_.
    QVERIFY(crafted.remove());
    // A crash reports -1 and fails here, so only a clean non-zero exit with a message passes.
    QVERIFY2(run.exitCode > 0, qPrintable(run.output));
    QVERIFY2(
        run.output.contains("decoding failed (the audio is damaged in frame 1: " + cause + ")"),
        qPrintable(run.output));
    QVERIFY(!QFileInfo::exists(output));
}

// Each row must fail without writing, on a missing input, garbage, random or damaged data, bad
// switches, or a missing output folder.
void TestPlugins::failureLeavesNoOutput_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("outputExt");

    // The name holds a space and quotes, and must match the file written by failureLeavesNoOutput.
    const QString garbage = "garbage \"g\".dat";
    QTest::newRow("missing input")
        << "lame" << QStringList{"-b", "128", "nothing.wav", kOutput} << "mp3";
    QTest::newRow("lame on garbage")
        << "lame" << QStringList{"--decode", garbage, kOutput} << "wav";
    // lame finds no frame in them, and writes a bare WAV header with exit status 0.
    QTest::newRow("lame on random bytes named .mp3")
        << "lame" << QStringList{"--decode", "random.mp3", kOutput} << "wav";
    QTest::newRow("mppenc on garbage")
        << "mppenc" << QStringList{"--standard", garbage, kOutput} << "mpc";
    QTest::newRow("MAC -n on garbage") << "MAC" << QStringList{garbage, kOutput, "-n2000"} << "ape";
    // Rows named for an exit of 0 by the underlying program still require a non-zero exit from the
    // Plugins tool, as every row does.
    QTest::newRow("faad exits 0 on garbage")
        << "faad" << QStringList{"-o", kOutput, garbage} << "wav";
    QTest::newRow("jmac exits 0 on garbage")
        << "MAC" << QStringList{garbage, kOutput, "-c2000"} << "ape";
    QTest::newRow("MAC -d on garbage") << "MAC" << QStringList{garbage, kOutput, "-d"} << "wav";
    // Neither FFmpeg nor jmac passes on audio that fails the file's checksums.
    QTest::newRow("MAC -d on a damaged APE")
        << "MAC" << QStringList{"damaged.ape", kOutput, "-d"} << "wav";
    QTest::newRow("MAC -n on a damaged APE")
        << "MAC" << QStringList{"damaged.ape", kOutput, "-n2000"} << "ape";
    QTest::newRow("ttaenc on garbage")
        << "ttaenc" << QStringList{"-e", "-o", kOutput, garbage} << "tta";
    QTest::newRow("unknown switch")
        << "oggenc" << QStringList{"-x", Source("wav"), "-o", kOutput} << "ogg";
    QTest::newRow("bad switch value")
        << "flac" << QStringList{"--output-name=" + kOutput, "-b", "big", Source("wav")} << "flac";
    QTest::newRow("missing output folder")
        << "wavpack" << QStringList{"-h", Source("wav"), "no folder/x.wv"} << "wv";
}

// Writes the bad inputs and an existing output holding "keep", then runs the row. The tool must
// exit non-zero and leave both the output and the folder listing untouched.
void TestPlugins::failureLeavesNoOutput() {
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QString, outputExt);

    // 5000 bytes of 'g' carry no audio header of any format.
    QFile garbage(folder_ + "/garbage \"g\".dat");
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(5000, 'g'));
    garbage.close();
    QFile random(folder_ + "/random.mp3");
    QVERIFY(random.open(QIODevice::WriteOnly));
    // A fixed seed of 7 makes random.mp3 the same 100000 bytes on every run, so the row behaves
    // the same each time.
    QRandomGenerator bytes(7);
    for (int i = 0; i < 100000; ++i)
        random.putChar(char(bytes.generate() & 0xFF));
    random.close();
    // An APE whose frame data is overwritten in the middle.
    const QString damaged = folder_ + "/damaged.ape";
    QVERIFY(QFile::copy(folder_ + "/" + Source("ape"), damaged));
    QFile apeFile(damaged);
    QVERIFY(apeFile.open(QIODevice::ReadWrite) && apeFile.seek(apeFile.size() / 2));
    // 64 bytes of 0x5a overwrite the middle of a copy of the real APE, keeping its header and
    // damaging its frames.
    apeFile.write(QByteArray(64, '\x5a'));
    apeFile.close();
    // An output that already exists stays as it was.
    const QString output = folder_ + "/existing." + outputExt;
    QFile existing(output);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();

    // Rows name their inputs directly; {O} becomes the existing file, except in the missing-folder
    // row, which writes elsewhere.
    const Run run = RunTool(tool, Expand(args, {}, output), folder_);
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
    existing.close();
    // The 4 extra files are the garbage file, random.mp3, damaged.ape and the existing output; any
    // other file was left by the tool.
    QCOMPARE(FilesInFolder().size(), sources_.size() + 4);
    QVERIFY(apeFile.remove());
    QVERIFY(existing.remove());
    QVERIFY(garbage.remove());
    QVERIFY(random.remove());
}

// A tool that fills the file the converter made for its output reads, and gives back piece by
// piece on a disk short of room, only the very file it made for the Debian tool: where that
// file's name has been given another file meanwhile (here by a stand-in for wvunpack, once it has
// written), the tool fails and the other file stays as it was.
void TestPlugins::fillTakesOnlyTheToolsOwnFile_data() {
    // Each row is a shell command the fake wvunpack uses to place the precious file at a temporary
    // name, which it then moves onto the output's name.
    QTest::addColumn<QString>("swap"); // how the stand-in puts the precious file at its name
    QTest::newRow("a symbolic link") << "ln -s";
    QTest::newRow("a hard link") << "ln";
    QTest::newRow("a copy moved in") << "cp";
}

// Runs the Plugins wvunpack with a fake wvunpack first on PATH. The fake copies the precious WAV
// into the output, then renames a link or copy of it over the output's name. The tool must notice
// that the path is no longer its file and fail, and the precious file must stay unchanged.
void TestPlugins::fillTakesOnlyTheToolsOwnFile() {
    QFETCH(QString, swap);
    const QString mid = root_.filePath("mid");
    // mid is then mounted over with a 16 MB tmpfs where the process may mount; if the mount fails,
    // the test runs on the ordinary disk, and mounted stays false so no unmount is tried.
    QVERIFY(QDir().mkpath(mid));
    // A disk short of room for two copies, where pieces are given back.
    const bool mounted =
        ::mount("tmpfs", QFile::encodeName(mid).constData(), "tmpfs", 0, "size=16m") == 0;
    const QString precious = mid + "/precious.wav";
    QVERIFY(QFile::copy(folder_ + '/' + Source("wav"), precious));
    // The precious bytes are read before the run, so the same bytes can be compared after it.
    const QByteArray before = [&] {
        QFile f(precious);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString bin = root_.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    // $4 is the output path in that call order. The script exits 1 if its first copy fails and
    // otherwise runs the swap and the move.
    QFile standIn(bin + "/wvunpack"); // called as: wvunpack -y -q -o <output> <input>
    QVERIFY(standIn.open(QIODevice::WriteOnly));
    // The swap line first makes "$4.new" from the precious file and then moves it onto the output
    // name with mv -f, so the name changes in one rename.
    standIn.write("#!/bin/sh\ncp \"$PRECIOUS\" \"$4\" || exit 1\n" + swap.toUtf8() +
                  " \"$PRECIOUS\" \"$4.new\" && mv -f \"$4.new\" \"$4\"\n");
    standIn.close();
    QVERIFY(standIn.setPermissions(standIn.permissions() | QFile::ExeOwner));
    const QString output = mid + "/song1.wav";
    // The output is created before the run, so made records the identity that the later rename
    // replaces.
    OwnedFile made = OwnedFile::Create(QFile::encodeName(output).toStdString());
    QVERIFY(made.Valid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // bin is put ahead of the existing PATH, so a lookup of "wvunpack" by name finds the script
    // first.
    env.insert("PATH", bin + ':' + env.value("PATH"));
    env.insert("PRECIOUS", precious);
    // The tool is given the wv source and the made output; the environment from above carries PATH
    // and PRECIOUS.
    const auto [exitCode, said] =
        RunIntoMadeFile("wvunpack", {Source("wv"), output}, output, made, folder_, env);
    QCOMPARE(exitCode, 1);
    QVERIFY2(said.contains("no longer the file made for it"), qPrintable(said));
    QFile kept(precious);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == before);
    QVERIFY(made.StillThere());
    // The name must hold no data afterwards; QFileInfo also reports size 0 when nothing is at the
    // name.
    QCOMPARE(QFileInfo(output).size(), 0);
    // MNT_DETACH unmounts lazily, so the call succeeds even if something still holds a file on the
    // tmpfs.
    if (mounted)
        QCOMPARE(::umount2(QFile::encodeName(mid).constData(), MNT_DETACH), 0);
    QVERIFY(QDir(mid).removeRecursively() && QDir(bin).removeRecursively());
    // Nothing from this test reaches folder_, so its listing must still equal sources_.
    QCOMPARE(FilesInFolder(), sources_);
}

// Runs the tests without a GUI application object, since only processes and files are used.
QTEST_GUILESS_MAIN(TestPlugins)
#include "tst_plugins.moc"
