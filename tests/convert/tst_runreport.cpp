// The run-end report: its dialog on the screen, its words in every language, and the seam that
// lets tests read it.
#include "DriveRun.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/RunReport.h"
#include "convert/RunReportDialog.h"
#include "convert/ToolOutput.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>

namespace {

// Builds a report in a fixed order: all failed rows first, then warned rows, then missing ones, so
// tests can index row 0 as a failure. For example, Rows(1, 1) gives "track 0.mp3" (Failed)
// followed by "w0.flac" (Warning), which is the order the clipboard test expects.
RunReport Rows(int failed, int warned = 0, int missing = 0) {
    RunReport report;
    // Each failure has the same two-line reason, an oggenc verdict plus an indented ERROR line, so
    // every failed row's reason spans two lines in the dialog.
    for (int i = 0; i < failed; ++i)
        report.push_back({QStringLiteral("/music/long folder name/track %1.mp3").arg(i),
                          RunOutcome::Failed,
                          QStringLiteral("oggenc failed with exit status 1:\n    ERROR: Input "
                                         "file \"track %1.wav\" is not a supported format")
                              .arg(i)});
    for (int i = 0; i < warned; ++i)
        report.push_back({QStringLiteral("/music/w%1.flac").arg(i), RunOutcome::Warning,
                          QStringLiteral("shorter than the source")});
    // Missing sources carry an empty reason; only the outcome speaks for them.
    for (int i = 0; i < missing; ++i)
        report.push_back(
            {QStringLiteral("/music/gone%1.wav").arg(i), RunOutcome::SourceMissing, QString()});
    return report;
}

// Bad inputs a tool is given: bytes that are no audio, or a WAV whose header the tool refuses.
QByteArray Junk() {
    // 64 KiB of storage is left uninitialised because fillRange overwrites all of it: 65536 / 4 =
    // 16384 quint32 words cover every byte.
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so each tool meets the same bad input and
    // its words can be compared exactly.
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Writes `value` little-endian in `size` bytes, lowest byte first. For example, Le(0x1234, 2)
// gives the bytes 0x34, 0x12.
QByteArray Le(quint32 value, int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

// A PCM WAV of `dataBytes` noise.
QByteArray Wav(int channels, quint32 rate, int bits, int dataBytes) {
    // Block align is the number of bytes per frame, with the bits rounded up to whole bytes. For
    // example, 9 channels at 16 bits gives 9 * 2 = 18.
    const int align = channels * ((bits + 7) / 8);
    // The data is cut from the 64 KiB of noise, so it is never longer than that. With dataBytes 0
    // it is empty, which makes the "empty WAV" cases.
    const QByteArray data = Junk().left(dataBytes);
    // Sixteen bytes of PCM fmt fields (2+2+4+4+2+2), matching the chunk size Le(16, 4) below. They
    // are the format tag 1, the channels, the rate, the byte rate (rate * align, for example 44100
    // * 18 = 793800 for channels9), the block align and the bits.
    const QByteArray fmt = Le(1, 2) + Le(quint32(channels), 2) + Le(rate, 4) +
                           Le(rate * quint32(align), 4) + Le(quint32(align), 2) +
                           Le(quint32(bits), 2);
    const QByteArray body =
        "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(quint32(data.size()), 4) + data;
    // The RIFF size counts everything after the size field itself: "WAVE" plus both chunks.
    return "RIFF" + Le(quint32(body.size()), 4) + body;
}

// A language file for the scope of one test.
class Language {
public:
    // Writes `text` as Deutsch.lng in the object's own temporary folder and points the global
    // LangIni at it. dir_ is built before this body runs, so the folder already exists.
    explicit Language(const QByteArray& text) {
        QFile f(dir_.filePath("Deutsch.lng"));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        f.close();
        // From here on every lookup through LangIni reads this file until the destructor replaces
        // it.
        LangIni = std::make_unique<IniFile>(f.fileName());
    }
    // Puts back an empty IniFile so later tests read English. This body runs before dir_ is
    // destroyed, so LangIni stops naming the file before the file is removed.
    ~Language() { LangIni = std::make_unique<IniFile>(); }

private:
    QTemporaryDir dir_;
};

} // namespace

// Each test covers one side of the run-end report: cleaning tool output, picking the cause line,
// the summary, the translated words, the dialog's layout and plain text, copying, and how
// ShowRunReport reaches a recorder or a message box.
class TestRunReport : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, so a language set by one test can never change the words
    // another test compares.
    void init() { LangIni = std::make_unique<IniFile>(); }

    // Each row gives raw tool output, how many lines to keep, and the text ToolOutputLines must
    // give. The rows cover colour and title escapes, cut escapes, progress lines, Java traces,
    // control characters and overlong lines.
    void toolOutputIsCleaned_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lines");
        QTest::newRow("colours") << QByteArray("\x1b[33;41;1mERROR\x1b[0m: bad header\n") << 3
                                 << "ERROR: bad header";
        QTest::newRow("title and bold")
            << QByteArray("\x1b]0;45% done\x07\x1b[1mcannot write\x1b[m\r\n") << 3
            << "cannot write";
        // The title sequence here ends with ESC backslash instead of BEL, and ESC ( B selects a
        // character set; both vanish.
        QTest::newRow("title ended by ST, charset")
            << QByteArray("\x1b]2;x\x1b\\\x1b(Bfile is short\n") << 3 << "file is short";
        // An escape sequence cut off by the end of the output is dropped, not shown as stray
        // characters.
        QTest::newRow("escape cut at the end")
            << QByteArray("broken pipe\x1b[3") << 3 << "broken pipe";
        // Text overwritten by carriage returns, percentage counters, bar lines and blank lines all
        // go, leaving "Encoding" as the only line.
        QTest::newRow("progress and blank lines dropped")
            << QByteArray("Encoding\r[ 10.0%]\r[ 55.5%]\r\n\n  ( 24%)|====|  \n") << 3
            << "Encoding";
        // Only the last `count` lines survive: with 2 of four lines, "three" and "four".
        QTest::newRow("last lines kept")
            << QByteArray("one\ntwo\nthree\nfour\n") << 2 << "three\nfour";
        // Of a Java trace, only the exception class and its message stay: the "Exception in
        // thread" prefix, the "at" frames, "Caused by" and "... 2 more" are dropped.
        QTest::newRow("java exception: its first line")
            << QByteArray("Compressing\n"
                          "Exception in thread \"main\" java.lang.NullPointerException: null\n"
                          "\tat davaguine.jmac.tools.Compress.main(Compress.java:88)\n"
                          "\tat java.base/java.lang.Thread.run(Thread.java:829)\n"
                          "Caused by: java.io.IOException: x\n"
                          "\t... 2 more\n")
            << 3 << "Compressing\njava.lang.NullPointerException: null";
        // BEL and backspace are removed and the tab becomes a space, so "a\x07b\x08\tc" reads "ab
        // c".
        QTest::newRow("control characters") << QByteArray("a\x07"
                                                          "b\x08\tc\n")
                                            << 3 << "ab c";
        // Output that is only escapes, a carriage return and spaces gives an empty text.
        QTest::newRow("nothing") << QByteArray("\x1b[2K\r\n   \n") << 3 << "";
        // A line of 300 characters is cut to 197 and ended with "...", which makes 200 characters
        // in all.
        QTest::newRow("long line cut") << QByteArray(300, 'x') << 1 << QString(197, 'x') + "...";
    }
    void toolOutputIsCleaned() {
        QFETCH(QByteArray, output);
        QFETCH(int, count);
        QFETCH(QString, lines);
        QCOMPARE(ToolOutputLines(output, count), lines);
    }

    // What each Plugins tool says on bad input, as the report shows it: the line naming the
    // cause, the input named as the user knows it.
    void causeLineOfEachTool_data() {
        // Each row runs one tool from the build's Plugins folder on a bad input and names the
        // cause line the report must show.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args"); // "{i}": the bad input, "{o}": the output
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("cause");
        // Nine channels, 16-bit: 36000 data bytes make 2000 frames of 18 bytes. The row names show
        // how flac, lame, MAC, mppenc and speexenc refuse it.
        const QByteArray channels9 = Wav(9, 44100, 16, 36000);
        QTest::newRow("flac -d junk")
            << "flac" << QStringList{"-d", "{i}", "-o", "{o}.wav"} << Junk()
            << "The input file is either not a FLAC file or is corrupted.";
        // flac takes its output as --output-name=, which is why the test reads the output name
        // after the last '='.
        QTest::newRow("flac 9 channels") << "flac" << QStringList{"--output-name={o}.flac", "{i}"}
                                         << channels9 << "unsupported number of channels 9";
        QTest::newRow("flac empty WAV") << "flac" << QStringList{"--output-name={o}.flac", "{i}"}
                                        << Wav(2, 44100, 16, 0) << "'data' chunk has size of 0";
        QTest::newRow("lame --decode junk") << "lame" << QStringList{"--decode", "{i}", "{o}.wav"}
                                            << Junk() << "lame decoded no audio";
        QTest::newRow("lame 9 channels") << "lame" << QStringList{"{i}", "{o}.mp3"} << channels9
                                         << "Unsupported number of channels: 9";
        QTest::newRow("oggdec junk") << "oggdec" << QStringList{"{i}", "-w", "{o}.wav"} << Junk()
                                     << "Failed to open input as Vorbis";
        // A sample rate of 2 MHz, which makes oggenc fail at setting up its encoder.
        QTest::newRow("oggenc 2 MHz")
            << "oggenc" << QStringList{"{i}", "-o", "{o}.ogg"} << Wav(2, 2000000, 16, 40000)
            << "Mode initialisation failed: invalid parameters for quality";
        QTest::newRow("MAC 9 channels") << "MAC" << QStringList{"{i}", "{o}.ape", "-c2000"}
                                        << channels9 << "Input File Unsupported Channel Count";
        QTest::newRow("MAC -d junk")
            << "MAC" << QStringList{"{i}", "{o}.wav", "-d"} << Junk() << "Invalid Input File";
        QTest::newRow("mppenc 9 channels") << "mppenc" << QStringList{"{i}", "{o}.mpc"} << channels9
                                           << "decoding failed (9 channels in no known speaker "
                                              "layout cannot be mixed down to 2)";
        // mpcdec says nothing of junk: only the exit status is left.
        QTest::newRow("mppdec junk") << "mppdec" << QStringList{"{i}", "{o}.wav"} << Junk() << "";
        QTest::newRow("speexdec junk") << "speexdec" << QStringList{"{i}", "{o}.wav"} << Junk()
                                       << "This doesn't look like a Speex file";
        QTest::newRow("speexenc 9 channels")
            << "speexenc" << QStringList{"{i}", "{o}.spx"} << channels9
            << "Only mono and (intensity) stereo supported";
        QTest::newRow("wavpack junk") << "wavpack" << QStringList{"{i}", "{o}.wv"} << Junk()
                                      << "the input file's format is not recognised (Invalid "
                                         "data found when processing input)";
        QTest::newRow("wavpack empty WAV")
            << "wavpack" << QStringList{"{i}", "{o}.wv"} << Wav(2, 44100, 16, 0)
            << "this .WAV file has no audio samples, probably is corrupt!";
        QTest::newRow("wvunpack junk") << "wvunpack" << QStringList{"{i}", "{o}.wav"} << Junk()
                                       << "not compatible with this version of WavPack file!";
        QTest::newRow("faad junk") << "faad" << QStringList{"-o", "{o}.wav", "{i}"} << Junk()
                                   << "Invalid number of channels";
        QTest::newRow("ttaenc -d junk")
            << "ttaenc" << QStringList{"-d", "{i}", "-o", "{o}.wav"} << Junk()
            << "the input file's format is not recognised (Invalid "
               "data found when processing input)";
    }
    // Writes the bad input as in1.wav, puts the real paths into the arguments and runs the tool.
    // It then requires a nonzero exit and the expected cause, and requires that the folder ends up
    // holding nothing but the input.
    void causeLineOfEachTool() {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString in = dir.filePath("in1.wav"), out = dir.filePath("out");
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(input);
        file.close();
        for (QString& arg : args)
            arg.replace("{i}", in).replace("{o}", out);
        QProcess process;
        // Both output streams are merged, so the cause is searched for in one text whichever
        // stream the tool wrote to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(BuildDir() + "/Plugins/" + tool, args);
        // Closing stdin means a tool that reads from it sees its end instead of waiting until the
        // 60-second timeout.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QVERIFY(process.exitCode() != 0);
        const QByteArray output = process.readAll();
        // Finds the first argument holding the output path and keeps the part after its last '='.
        // "--output-name=/t/out.flac" gives "/t/out.flac"; an argument with no '=' is kept whole.
        const QString outputFile = args.filter(out).value(0).section('=', -1);
        // The last two names are the ones shown in place of the first two, as the next test's rows
        // show.
        QCOMPARE(ToolFailureCause(tool, output, {in, outputFile, "song.flac", "song.mp3"}), cause);
        // Counts hidden files too, so a failed tool may leave neither its output nor a hidden
        // partial file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"in1.wav"});
    }

    // Names in a cause line: the pass's files and the hidden names of the Plugins tools.
    void causeLineShowsTheNamesTheUserKnows_data() {
        // The pass's names are "/m/a1.wav" (source), "/out/b.wv" (output), "a.flac" and "b.wv"
        // (the names the user sees), as passed in below.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("cause");
        QTest::newRow("intermediate WAV as the source")
            << QByteArray("ERROR: cannot open /m/a1.wav for reading\n") << "cannot open a.flac for";
        QTest::newRow("bare name") << QByteArray("ERROR: a1.wav is short\n") << "a.flac is short";
        // The hidden output ".~123~b.wv", with its folder, is shown as plain "b.wv".
        QTest::newRow("hidden output as the output")
            << QByteArray("wavpack: cannot write \"/out/.~123~b.wv\": No space\n") << "b.wv";
        // The hidden input copy, whose name joins the output's hidden name and "~input.wav", is
        // shown as the source "a.flac".
        QTest::newRow("hidden input copy as the source")
            << QByteArray("ERROR: cannot read ./.~77~b.wv~input.wav\n") << "a.flac";
        // A name that merely contains "a1.wav" is left alone: only whole names are replaced.
        QTest::newRow("a longer name holding the name stays")
            << QByteArray("ERROR: xa1.wav\n") << "xa1.wav";
    }
    void causeLineShowsTheNamesTheUserKnows() {
        QFETCH(QByteArray, output);
        QFETCH(QString, cause);
        const QString shown =
            ToolFailureCause("flac", output, {"/m/a1.wav", "/out/b.wv", "a.flac", "b.wv"});
        QVERIFY2(shown.contains(cause), qPrintable(shown));
        // No hidden ".~" name may remain, and no "a1.wav" unless it is preceded by an x, which
        // lets "xa1.wav" pass.
        QVERIFY2(!shown.contains(".~") && !shown.contains(QRegularExpression("(^|[^x])a1\\.wav")),
                 qPrintable(shown));
    }

    // jmac's exception without its class; an unknown tool's last lines without the Plugins
    // tool's verdict.
    void causeLineOfTheOutputAsPrinted_data() {
        // Each row gives a tool, its printed output and the cause ToolFailureCause must pick when
        // called without the pass's names.
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("cause");
        // The jmac exception line loses its class name and keeps only its message; MAC's own
        // closing "jmac reported a failure" is not the cause.
        QTest::newRow("jmac exception")
            << "MAC"
            << QByteArray("Compressing './.~878~o.ape~input.wav'...\n"
                          "davaguine.jmac.tools.JMACException: Input File Unsupported Channel "
                          "Count\n\tat davaguine.jmac.encoder.APECompressCreate.Start("
                          "APECompressCreate.java:160)\nMAC: jmac reported a failure\n")
            << "Input File Unsupported Channel Count";
        // Without a message, the simple class name is all that is left to show.
        QTest::newRow("java exception without a message")
            << "MAC"
            << QByteArray("Exception in thread \"main\" java.lang.NullPointerException\n"
                          "\tat a.B.c(B.java:1)\n")
            << "NullPointerException";
        // flac's cause is the "not a FLAC file" sentence; the error-code line before it and the
        // recovery hint after it are not included.
        QTest::newRow("flac's cause, not its hint")
            << "flac"
            << QByteArray("x.flac: *** Got error code 0:FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC"
                          "\nThe input file is either not a FLAC file or is corrupted.  If you "
                          "are\nconvinced it is a FLAC file, you can rerun the same command and "
                          "add the\n-F parameter to try and recover as much as possible from "
                          "the file.\nflac: flac failed (exit status 1)\n")
            << "The input file is either not a FLAC file or is corrupted.";
        // For a tool not handled by name, the last three lines are kept, and the closing "failed
        // (exit status 3)" verdict line does not count among them.
        QTest::newRow("unknown tool: last lines, no verdict")
            << "mytool"
            << QByteArray("one\ntwo\nthree\nfour\nmytool: mytool failed (exit status 3)\n")
            << "two\nthree\nfour";
        // A tool's own error before its banner or statistics; they alone say nothing.
        const QByteArray lameBanner =
            "LAME 3.100 64bits (http://lame.sf.net)\nUsing polyphase lowpass filter, transition "
            "band: 16538 Hz - 17071 Hz\nEncoding /music/a long folder name/a.wav\n       to "
            "/out/.~12~a.mp3\nEncoding as 44.1 kHz "
            "j-stereo MPEG-1 Layer III (11x) 128 kbps qval=3\n    Frame          |  CPU "
            "time/estim | REAL time/estim | play/CPU |    ETA\n";
        // The one line that follows lame's banner and frame header is the cause.
        QTest::newRow("lame's failed write")
            << "lame"
            << lameBanner + "Error writing mp3 output\nlame: lame failed (exit status 1)\n"
            << "Error writing mp3 output";
        // A banner followed only by the verdict gives no cause at all, not a banner line.
        QTest::newRow("lame's banner alone")
            << "lame" << lameBanner + "lame: lame failed (exit status 1)\n"
            << "";
        // oggenc's statistics, printed even after a failed write, must never be mistaken for the
        // cause.
        const QByteArray oggencStatistics =
            "Done encoding file \".~12~a.ogg\"\n\tFile length:  0m 07.0s\n\tElapsed time: 0m "
            "00.2s\n\tRate:         36.3496\n\tAverage bitrate: 70.8 kb/s\n"
            "oggenc: oggenc failed (exit status 1)\n";
        const QByteArray oggencStart = "Opening with wav module: WAV file reader\nEncoding "
                                       "\"a.wav\" to \n         \".~12~a.ogg\" \nat quality 3.00\n";
        // The write error sits between the start lines and the statistics, and is the line picked.
        QTest::newRow("oggenc's failed write")
            << "oggenc" << oggencStart + "Failed writing data to output stream\n" + oggencStatistics
            << "Failed writing data to output stream";
        QTest::newRow("oggenc's statistics alone")
            << "oggenc" << oggencStart + oggencStatistics << "";
    }
    // Called without the pass's names, unlike causeLineOfEachTool.
    void causeLineOfTheOutputAsPrinted() {
        QFETCH(QString, tool);
        QFETCH(QByteArray, output);
        QFETCH(QString, cause);
        QCOMPARE(ToolFailureCause(tool, output), cause);
    }

    // On a full disk every Plugins tool that fails says so, whatever its Debian tool makes of
    // it (flac blames its input, lame and oggenc name a failed write, some remove what they
    // wrote), and leaves nothing. Those that end well with what fitted (lame --decode, mpcenc,
    // mpcdec, speexdec, faad) are the converter's to find out.
    void fullDiskIsSaid_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args"); // {w}: a WAV, {f}: a fixture, {o}: the output
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("cause"); // the tool's own words; empty: not looked at
        // Encoders read this WAV fixture; decoders read a fixture of their own format instead.
        const QString wav = "wav-stereo-44k.wav";
        QTest::newRow("lame") << "lame" << QStringList{"{f}", "{o}.mp3"} << wav
                              << "Error writing mp3 output";
        QTest::newRow("oggenc") << "oggenc" << QStringList{"{f}", "-o", "{o}.ogg"} << wav
                                << "Failed writing data to output stream";
        QTest::newRow("oggdec") << "oggdec" << QStringList{"{f}", "-w", "{o}.wav"}
                                << "ogg-stereo-44k.ogg"
                                << "";
        QTest::newRow("flac") << "flac" << QStringList{"--output-name={o}.flac", "{f}"} << wav
                              << "";
        QTest::newRow("flac -d") << "flac" << QStringList{"-d", "{f}", "-o", "{o}.wav"}
                                 << "flac-stereo-44k.flac"
                                 << "";
        QTest::newRow("MAC") << "MAC" << QStringList{"{f}", "{o}.ape", "-c2000"} << wav << "";
        QTest::newRow("MAC -d") << "MAC" << QStringList{"{f}", "{o}.wav", "-d"}
                                << "ape-stereo-44k.ape"
                                << "";
        QTest::newRow("speexenc") << "speexenc" << QStringList{"{f}", "{o}.spx"} << wav << "";
        QTest::newRow("ttaenc") << "ttaenc" << QStringList{"-e", "-o", "{o}.tta", "{f}"} << wav
                                << "";
        QTest::newRow("ttaenc -d")
            << "ttaenc" << QStringList{"-d", "{f}", "-o", "{o}.wav"} << "tta-stereo-44k.tta"
            << "";
        QTest::newRow("wavpack") << "wavpack" << QStringList{"{f}", "{o}.wv"} << wav << "";
        QTest::newRow("wvunpack") << "wvunpack" << QStringList{"{f}", "{o}.wav"}
                                  << "wv-stereo-44k.wv"
                                  << "";
        QTest::newRow("faac") << "faac" << QStringList{"-o", "{o}.aac", "{f}"} << wav << "";
    }
    // Mounts an 8 KiB tmpfs, too small for any output, and runs the tool writing into it. It
    // requires exit status 1, a disk-full finding, the tool's own words where given, and an empty
    // file system afterwards.
    void fullDiskIsSaid() {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, fixture);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString small = dir.filePath("small");
        QVERIFY(QDir().mkpath(small));
        // mount(2) returns 0 on success; without the right to mount, the test is skipped rather
        // than failed.
        if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=8k") != 0)
            QSKIP("needs a small file system of its own (mounting one needs root)");
        // Declared after `dir`, so it runs first at scope exit and the tmpfs is detached before
        // QTemporaryDir removes the folder. It also runs when a QVERIFY returns early; MNT_DETACH
        // detaches even while the mount is still busy.
        const auto unmount =
            qScopeGuard([&] { ::umount2(QFile::encodeName(small).constData(), MNT_DETACH); });
        for (QString& arg : args)
            arg.replace("{f}", BuildDir() + "/fixtures/" + fixture).replace("{o}", small + "/out");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(BuildDir() + "/Plugins/" + tool, args);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        const QByteArray output = process.readAll();
        // Requires exactly 1, not merely nonzero; on failure the tool's output is printed as the
        // message.
        QVERIFY2(process.exitCode() == 1, output.constData());
        QVERIFY2(ToolFoundDiskFull(tool, output), output.constData());
        if (!cause.isEmpty())
            QCOMPARE(ToolFailureCause(tool, output), cause);
        // Counts hidden entries and folders too, so nothing at all may remain on the full disk.
        QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Each row gives the counts given to Rows and the summary they must make.
    void summaryCountsEachOutcome_data() {
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("warned");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("summary");
        // A single file takes the singular "file".
        QTest::newRow("one") << 1 << 0 << 0 << "1 file failed";
        // Counts of different outcomes are joined by ", ".
        QTest::newRow("mixed") << 3 << 1 << 0 << "3 files failed, 1 file converted with a warning";
        // Outcomes with a count of zero are left out, so a report of only missing sources names
        // only them.
        QTest::newRow("missing only") << 0 << 0 << 2 << "2 source files missing";
    }
    void summaryCountsEachOutcome() {
        QFETCH(int, failed);
        QFETCH(int, warned);
        QFETCH(int, missing);
        QFETCH(QString, summary);
        QCOMPARE(RunReportSummary(Rows(failed, warned, missing)), summary);
    }

    // Translated words; a translation whose placeholder does not fit gives the English text.
    void wordsComeFromTheLanguageFile() {
        // Under [Progress], 101 becomes the column header, 103 the copy button, 105 the outcome
        // word, and 111 and 112 the one- and many-failure summaries. 114 has two %d, and the
        // warning part comes out in English.
        const Language german("[Progress]\n101=Was geschah\n103=Kopieren\n105=Fehlgeschlagen\n"
                              "111=1 Datei fehlgeschlagen\n112=%d Dateien fehlgeschlagen\n"
                              "114=%d Dateien mit %d Warnungen\n");
        // The failure part uses key 112 with %d set to 2; the warning part falls back to English
        // because the translation's placeholders do not fit.
        QCOMPARE(RunReportSummary(Rows(2, 2)),
                 "2 Dateien fehlgeschlagen, 2 files converted with a warning");
        // The dialog is built while `german` lives, so it reads the German words.
        RunReportDialog dialog(nullptr, AppCaption, Rows(1));
        QCOMPARE(dialog.lblSummary->text(), "1 Datei fehlgeschlagen");
        QCOMPARE(dialog.sgReport->horizontalHeaderItem(1)->text(), "Was geschah");
        QCOMPARE(dialog.sgReport->item(0, 1)->text(), "Fehlgeschlagen");
        QCOMPARE(dialog.btnCopy->text(), "Kopieren");
        // The file has no word for OK, so the button keeps its English text.
        QCOMPARE(dialog.btnOK->text(), "OK");
    }

    // Sixty long-named files that oggdec refuses, a FLAC file that flac refuses and a WAV that
    // jmac refuses, through the real Plugins tools: each row shows the file's whole name and,
    // under Why, the line of the tool that names the cause.
    void realFailuresReadInTheDialog() {
        // Sends 62 bad inputs through a real conversion to APE with the built Plugins tools and
        // checks the dialog built from what the run reported.
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(
            "A folder with a rather long name for its music/And another long one below it/");
        QVERIFY(QDir().mkpath(folder));
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        ConversionJob job;
        job.outFormat = fmtAPE;
        // The run goes ahead without tags, with existing outputs renamed and MAC given -c2000, as
        // in the MAC rows above.
        job.options.outputExists = oePolicyRename;
        job.options.copyTags = false;
        job.options.commands.apeSwitches = QStringLiteral(" -c2000");
        auto add = [&job](const QString& source) {
            ConversionItem item;
            item.source = source;
            // Each item's row is its index in `items`, in the order they are added.
            item.row = int(job.items.size());
            job.items.push_back(item);
        };
        // The names are numbered 00 to 59 with two-digit zero padding, so they sort in run order.
        for (int i = 0; i < 60; ++i) {
            const QString name =
                folder +
                QStringLiteral("broken_file_number_%1_of_the_collection_with_a_long_name.ogg")
                    .arg(i, 2, 10, QLatin1Char('0'));
            // 4 KiB of noise named .ogg, so oggdec is the tool that refuses it.
            write(name, Junk().left(4096));
            add(name);
        }
        write(folder + "not really.flac", Junk());
        add(folder + "not really.flac");
        write(folder + "nine channels.wav", Wav(9, 44100, 16, 36000));
        add(folder + "nine channels.wav");

        // Points the run at the built tools, and is reset to empty right after the run so other
        // tests are not affected.
        SetPluginsDir(BuildDir() + "/Plugins/");
        // Records any message box instead of showing it; there must be none, since each failure
        // belongs in the report.
        MessageBoxRecorder boxes;
        RunReport report;
        // The run hands its report to this callback, which keeps a copy for the checks below.
        job.takeReport = [&report](const RunReport& rows) { report = rows; };
        ConversionRun run(nullptr);
        run.Start(std::move(job));
        DriveRun(run, {});
        SetPluginsDir({});
        QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));
        // 60 oggs plus the FLAC file plus the WAV file make 62 rows.
        QCOMPARE(report.size(), std::size_t(62));

        RunReportDialog dialog(nullptr, AppCaption, report);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
        // In each row's file cell, the first line is the bare file name, and the second is shorter
        // than the whole path.
        for (int row = 0; row < 62; ++row) {
            const QString path = report[std::size_t(row)].file;
            const QStringList lines = dialog.FileCellLines(row);
            QCOMPARE(lines.value(0), path.section('/', -1));
            QVERIFY2(lines.value(1).size() < path.size(), qPrintable(lines.value(1)));
        }
        auto why = [&dialog](int row) { return dialog.sgReport->item(row, 2)->text(); };
        // Row 0 is the first junk ogg, row 60 the FLAC file and row 61 the nine-channel WAV, in
        // the order they were added.
        QCOMPARE(why(0), "oggdec failed with exit status 1:\nFailed to open input as Vorbis");
        QCOMPARE(why(60), "flac failed with exit status 1:\nThe input file is either not a FLAC "
                          "file or is corrupted.");
        QCOMPARE(why(61), "MAC failed with exit status 1:\nInput File Unsupported Channel Count");
        // The folder still holds just the 62 inputs: no output, renamed copy or hidden file was
        // left.
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 62);
    }

    // Sixty failures: the dialog stays on the screen and its list scrolls.
    void manyRowsFitTheScreen() {
        // Sixty rows, each with a two-line reason, are more than fit, so the list must scroll
        // while the dialog stays inside the available screen area.
        RunReportDialog dialog(nullptr, AppCaption, Rows(60));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect free = dialog.screen()->availableGeometry();
        QVERIFY2(free.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())
                                .arg(free.width())
                                .arg(free.height())));
        QCOMPARE(dialog.sgReport->rowCount(), 60);
        // A scroll range above zero shows the rows are taller than the list's view.
        QVERIFY(dialog.sgReport->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog.btnOK->isVisible());
        // The OK button lies wholly inside the dialog, so it can be reached without resizing.
        QVERIFY(dialog.rect().contains(
            QRect(dialog.btnOK->mapTo(&dialog, QPoint(0, 0)), dialog.btnOK->size())));
        // The reason wraps: both its lines are in the cell.
        QVERIFY(dialog.sgReport->rowHeight(0) >
                dialog.sgReport->verticalHeader()->minimumSectionSize());
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        // Clicking OK accepts the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A few rows make a small dialog, not one as high as the screen.
    void fewRowsMakeASmallDialog() {
        // Replaces the two-line reason with a one-line one, so the row's height can be checked
        // against a single line.
        RunReport report = Rows(1);
        report[0].reason = "short";
        RunReportDialog dialog(nullptr, AppCaption, report);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Less than half the available height, so the dialog is sized by its rows and not by the
        // screen.
        QVERIFY(dialog.height() < dialog.screen()->availableGeometry().height() / 2);
        QCOMPARE(dialog.sgReport->verticalScrollBar()->maximum(), 0);
        // One line of text makes a row of one line.
        QVERIFY(dialog.sgReport->rowHeight(0) < 2 * dialog.fontMetrics().lineSpacing() + 8);
    }

    // Texts of files, reasons and language files show as they are, never as HTML.
    void textsArePlain() {
        // Tags in a translation, a file name and a reason must all be shown literally.
        const Language html("[Progress]\n111=<b>1</b> Datei\n");
        RunReport report{{"/m/<i>x</i>.wav", RunOutcome::Failed, "<a href='x'>bad</a> &amp;"}};
        RunReportDialog dialog(nullptr, AppCaption, report);
        // A plain-text label shows "<b>" as characters rather than making the text bold.
        QCOMPARE(dialog.lblSummary->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.lblSummary->text(), "<b>1</b> Datei");
        QCOMPARE(dialog.sgReport->item(0, 0)->text(), "/m/<i>x</i>.wav");
        QCOMPARE(dialog.sgReport->item(0, 2)->text(), "<a href='x'>bad</a> &amp;");
        // The tooltip holds the reason escaped, with < turned into &lt;, so it reads as text there
        // too.
        QVERIFY(dialog.sgReport->item(0, 2)->toolTip().contains("&lt;a href='x'&gt;bad"));
    }

    // Clears the clipboard first, so old text cannot pass the check.
    void copyPutsTheReportOnTheClipboard() {
        RunReportDialog dialog(nullptr, AppCaption, Rows(1, 1));
        QGuiApplication::clipboard()->clear();
        dialog.btnCopy->click();
        // Layout: the summary, then for each row a blank line, the path, the outcome and reason
        // indented four spaces, and further reason lines indented eight.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 "1 file failed, 1 file converted with a warning\n"
                 "\n/music/long folder name/track 0.mp3\n"
                 "    Failed: oggenc failed with exit status 1:\n"
                 "        ERROR: Input file \"track 0.wav\" is not a supported format\n"
                 "\n/music/w0.flac\n"
                 "    Converted with a warning: shorter than the source\n");
    }

    // The recorder takes the report and nothing shows; an empty report reaches nobody.
    void recorderTakesTheReport() {
        // While a RunReportRecorder lives, ShowRunReport hands it the title and rows instead of
        // showing anything.
        RunReportRecorder recorder;
        MessageBoxRecorder boxes;
        // An empty report is dropped before it reaches the recorder.
        ShowRunReport(nullptr, "Rip", {});
        QVERIFY(recorder.reports.empty());
        ShowRunReport(nullptr, "Rip", Rows(2));
        QCOMPARE(recorder.reports.size(), std::size_t(1));
        QCOMPARE(recorder.reports[0].title, "Rip");
        QCOMPARE(recorder.Rows().size(), std::size_t(2));
        QVERIFY(boxes.boxes.empty());
        // No modal dialog was left open by either call.
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
    }

    // With only message boxes recorded, the report is one box of its text.
    void withoutItsRecorderTheReportIsABox() {
        // With only a MessageBoxRecorder alive, the report arrives as a single box whose text is
        // RunReportText of the rows, with a warning icon.
        MessageBoxRecorder boxes;
        ShowRunReport(nullptr, AppCaption, Rows(1));
        QCOMPARE(boxes.Texts(), QStringList{RunReportText(Rows(1))});
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
    }
};

// Builds the application object that the dialogs, the screen checks and the clipboard need, then
// runs every private slot as a test.
QTEST_MAIN(TestRunReport)
#include "tst_runreport.moc"
