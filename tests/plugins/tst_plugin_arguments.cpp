// What each tool of the Plugins folder passes to the Debian tool behind it, seen through fake
// Debian tools that log their arguments.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for every logged argument that names one of the hidden temporaries the tools write to
// (".~" digits "~", as the pattern in passesWhatTheDebianToolNeeds matches), so the expected lists
// do not depend on the name the tool picked.
const QString kTemporaryOutput = "{O}";

// When SONIVALE_BUILD_DIR is unset, qEnvironmentVariable gives an empty string and the path
// becomes "/Plugins".
QString PluginsDir() {
    return qEnvironmentVariable("SONIVALE_BUILD_DIR") + "/Plugins";
}

// The names the Plugins tools call: each gets a fake script of that name, so the table pairs
// wrappers and tools such as MAC with jmac or mppenc with mpcenc.
const QStringList kDebianTools = {"lame",   "oggenc",   "oggdec",   "flac",    "jmac",     "mpcenc",
                                  "mpcdec", "speexenc", "speexdec", "wavpack", "wvunpack", "faad"};

// A short WAV of 16-bit samples at 44.1 kHz under a plain header (format tag 1: PCM, what every
// encoder reads as it is in stereo; 0x50: MPEG Layer I or II).
QByteArray PlainWav(int channels = 2, int tag = 1) {
    // Little-endian bytes of the low `bytes` bytes of `v`; for example le(0x12345678, 2) gives
    // 0x78 then 0x56.
    auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // 4000 bytes of 0x10: in stereo that is 1000 sample frames, each 16-bit sample being 0x1010.
    const QByteArray data(4000, '\x10');
    // Bytes per sample frame, two per 16-bit channel; the byte rate follows from it, 44100 * 4 =
    // 176400 in stereo.
    const int align = 2 * channels;
    // The RIFF size counts everything after its own field: "WAVE", the 24 bytes of the fmt chunk
    // and the 8 of the data chunk's head make 36, plus the data.
    return "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(tag, 2) +
           le(channels, 2) + le(44100, 4) + le(44100 * align, 4) + le(align, 2) + le(16, 2) +
           "data" + le(data.size(), 4) + data;
}

} // namespace

// Both data-driven tests start a wrapper through RunTool and judge it by the log the fake it calls
// leaves behind.
class TestPluginArguments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void passesWhatTheDebianToolNeeds_data();
    void passesWhatTheDebianToolNeeds();
    void checksSwitchValues_data();
    void checksSwitchValues();

private:
    // Starts the Plugins `tool` with `args` beside the fake Debian tools; returns the file the
    // fake that runs logs its arguments to.
    QString RunTool(QProcess& p, const QString& tool, const QStringList& args);

    // The working folder of every run: it holds the fakes, the inputs and the log, and its hidden
    // temporaries are checked after each run.
    QTemporaryDir dir_;
    // Comes after the Plugins folder and before the system's folders on PATH, so the fakes shadow
    // any real Debian tool.
    QString fakes_;
};

void TestPluginArguments::initTestCase() {
    QVERIFY(dir_.isValid());
    fakes_ = dir_.path() + "/fakes";
    QVERIFY(QDir().mkpath(fakes_));
    for (const QString& tool : kDebianTools) {
        QFile script(fakes_ + "/" + tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The fake writes its own base name and then each argument on a line of its own into
        // $FAKE_LOG, replacing any earlier log, and it creates no output file.
        script.write("#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > \"$FAKE_LOG\"\n");
        script.close();
        // PATH lookup runs only executable files, so without this the wrappers would fall through
        // to the system's tools or fail to find any.
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    // The inputs' names choose the rows' paths: "-in.wav" tests the leading minus, and the
    // extensions decide what a wrapper adds, such as --mp3input for s.mp3.
    for (const char* input :
         {"-in.wav", "in.wav", "s.mp3", "s.ogg", "s.flac", "s.mpc", "s.spx", "s.wv", "s.aac"}) {
        QFile file(dir_.path() + "/" + QString(input));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the WAVs get content; the other inputs stay empty.
        if (QString(input).endsWith(".wav"))
            file.write(PlainWav());
    }
    // four.wav gives the four-channel plain header that makes wavpack get speaker names; the two
    // with format tag 0x50 lead lame to --mp2input, whatever their extension.
    const QList<std::tuple<const char*, int, int>> wavs = {
        {"four.wav", 4, 1}, {"layer2.wav", 2, 0x50}, {"layer2.mp3", 2, 0x50}};
    for (const auto& [name, channels, tag] : wavs) {
        QFile file(dir_.path() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PlainWav(channels, tag));
    }
    // A real APE file: re-encoding decodes it first.
    QProcess jmac;
    // Relative names such as in.wav resolve in the temporary folder.
    jmac.setWorkingDirectory(dir_.path());
    // This jmac is found on the test's own PATH, where the fakes are not, so it writes a real APE
    // file at level c1.
    jmac.start("jmac", {"c1", "in.wav", "s.ape"});
    // The "MAC -n5000" row needs an APE file that can be decoded, so an empty s.ape fails the
    // setup here.
    QVERIFY(jmac.waitForFinished(60000) && QFileInfo(dir_.path() + "/s.ape").size() > 0);
}

// Only starts the tool; the caller waits. The log is removed first, so a log left by an earlier
// row can never count as this run's.
QString TestPluginArguments::RunTool(QProcess& p, const QString& tool, const QStringList& args) {
    const QString log = dir_.path() + "/log";
    QFile::remove(log);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The Plugins folder comes first on PATH: a tool must never run itself.
    env.insert("PATH", PluginsDir() + ":" + fakes_ + ":" + env.value("PATH"));
    // Read by the fake scripts as the file to log to.
    env.insert("FAKE_LOG", log);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir_.path());
    // Merged so that one readAll shows the wrapper's errors and usage messages whichever stream
    // they went to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(PluginsDir() + "/" + tool, args);
    return log;
}

void TestPluginArguments::passesWhatTheDebianToolNeeds_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // the Debian tool's name, then its arguments

    // Short name so that the rows below stay readable.
    const QString O = kTemporaryOutput;
    // "--highpass" is followed by another switch instead of its value, so the wrapper drops it,
    // and "-in.wav" is passed as "./-in.wav" so the tool does not read it as a switch.
    QTest::newRow("lame: --nohist, an emptied value dropped, a leading '-' made a path")
        << "lame"
        << QStringList{"-b", "128", "-m", "j", "--highpass", "--lowpass", "15", "-in.wav", "o.mp3"}
        << QStringList{"lame", "--nohist",  "-b", "128",       "-m",
                       "j",    "--lowpass", "15", "./-in.wav", O};
    QTest::newRow("lame re-encoding MP3")
        << "lame" << QStringList{"-b", "128", "s.mp3", "o.mp3"}
        << QStringList{"lame", "--nohist", "--mp3input", "-b", "128", "s.mp3", O};
    QTest::newRow("lame --decode")
        << "lame" << QStringList{"--decode", "s.mp3", "o.wav"}
        << QStringList{"lame", "--decode", "--mp3input", "-S", "s.mp3", O};
    // With --mp3input lame decodes Layer II to no samples.
    QTest::newRow("lame --decode, Layer II in a WAV wrapper")
        << "lame" << QStringList{"--decode", "layer2.wav", "o.wav"}
        << QStringList{"lame", "--decode", "--mp2input", "-S", "layer2.wav", O};
    QTest::newRow("lame re-encoding Layer II in a WAV wrapper named .mp3")
        << "lame" << QStringList{"-b", "128", "layer2.mp3", "o.mp3"}
        << QStringList{"lame", "--nohist", "--mp2input", "-b", "128", "layer2.mp3", O};
    QTest::newRow("oggenc") << "oggenc"
                            << QStringList{"-q3", "--resample", "32000", "in.wav", "-o", "o.ogg"}
                            << QStringList{"oggenc", "-q3", "--resample", "32000",
                                           "-o",     O,     "in.wav"};
    QTest::newRow("oggdec: raw samples to -o instead of -w")
        << "oggdec" << QStringList{"s.ogg", "-w", "o.wav"}
        << QStringList{"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", O, "s.ogg"};
    QTest::newRow("flac level") << "flac" << QStringList{"--output-name=o.flac", "-5", "in.wav"}
                                << QStringList{"flac", "-f", "-s", "--channel-map=none",
                                               "-5",   "-o", O,    "in.wav"};
    QTest::newRow("flac outside the subset: --lax")
        << "flac"
        << QStringList{"--output-name=o.flac", "-b", "8192", "-r", "3,5", "-l", "32", "in.wav"}
        << QStringList{"flac", "-f",   "-s", "--lax", "--channel-map=none",
                       "-b",   "8192", "-r", "3,5",   "-l",
                       "32",   "-o",   O,    "in.wav"};
    QTest::newRow("flac -d -o") << "flac" << QStringList{"-d", "s.flac", "-o", "t.wav"}
                                << QStringList{"flac", "-d", "-f", "-s", "-o", O, "s.flac"};
    QTest::newRow("flac -d named") << "flac" << QStringList{"-d", "--output-name=o.wav", "s.flac"}
                                   << QStringList{"flac", "-d", "-f", "-s", "-o", O, "s.flac"};
    // The level reaches jmac in thousands: -c3000 gives c3, and -n5000 below gives c5.
    QTest::newRow("MAC -c3000") << "MAC" << QStringList{"in.wav", "o.ape", "-c3000"}
                                << QStringList{"jmac", "c3", "in.wav", O};
    // Both of jmac's file names are hidden temporaries, the decoded WAV and the new APE file, so
    // both log as the placeholder.
    QTest::newRow("MAC -n5000: decoded into a hidden WAV, encoded anew")
        << "MAC" << QStringList{"s.ape", "o.ape", "-n5000"} << QStringList{"jmac", "c5", O, O};
    QTest::newRow("mppenc: --overwrite")
        << "mppenc" << QStringList{"--xtreme", "in.wav", "o.mpc"}
        << QStringList{"mpcenc", "--overwrite", "--xtreme", "in.wav", O};
    QTest::newRow("mppdec") << "mppdec" << QStringList{"s.mpc", "o.wav"}
                            << QStringList{"mpcdec", "s.mpc", O};
    // The expected list shows --quality 80 arriving as 10, -bitrate20 as --bitrate 20000, the
    // one-dash switches in their two-dash spellings, and -denoise and -agc gone.
    QTest::newRow("speexenc: its own spellings, kbit/s to bit/s, no denoise or AGC")
        << "speexenc" << QStringList{"--quality", "80",         "--comp", "3",    "--nframes",
                                     "1",         "-bitrate20", "-vbr",   "-vad", "-dtx",
                                     "-denoise",  "-agc",       "in.wav", "o.spx"}
        << QStringList{"speexenc",  "--quality", "10",    "--comp", "3",     "--nframes", "1",
                       "--bitrate", "20000",     "--vbr", "--vad",  "--dtx", "in.wav",    O};
    QTest::newRow("speexenc: bit rate 0 is none")
        << "speexenc" << QStringList{"-bitrate0", "in.wav", "o.spx"}
        << QStringList{"speexenc", "in.wav", O};
    QTest::newRow("speexdec") << "speexdec" << QStringList{"s.spx", "o.wav"}
                              << QStringList{"speexdec", "s.spx", O};
    QTest::newRow("wavpack hybrid: -o, -y, title progress; no -p, no correction file")
        << "wavpack" << QStringList{"-h", "-b320", "-cc", "-n", "-p", "-r", "-m", "in.wav", "o.wv"}
        << QStringList{"wavpack", "-y", "-q", "-z1", "-h", "-b320",
                       "-n",      "-r", "-m", "-o",  O,    "in.wav"};
    QTest::newRow("wavpack: -n only in hybrid mode")
        << "wavpack" << QStringList{"-f", "-n", "in.wav", "o.wv"}
        << QStringList{"wavpack", "-y", "-q", "-z1", "-f", "-o", O, "in.wav"};
    // Without names wavpack would take four channels for 3.1.
    QTest::newRow("wavpack: a plain header's speakers named")
        << "wavpack" << QStringList{"-h", "four.wav", "o.wv"}
        << QStringList{"wavpack", "-y", "-q", "-z1",     "--channel-order=FL,FR,BL,BR",
                       "-h",      "-o", O,    "four.wav"};
    QTest::newRow("wvunpack") << "wvunpack" << QStringList{"s.wv", "o.wav"}
                              << QStringList{"wvunpack", "-y", "-q", "-o", O, "s.wv"};
    QTest::newRow("faad") << "faad" << QStringList{"-o", "o.wav", "s.aac"}
                          << QStringList{"faad", "-o", O, "s.aac"};
}

void TestPluginArguments::passesWhatTheDebianToolNeeds() {
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);

    QProcess p;
    const QString log = RunTool(p, tool, args);
    QVERIFY(p.waitForFinished(20000));
    // The fakes write no output, so every run fails, and leaves nothing behind.
    QVERIFY(p.exitCode() != 0);
    QFile file(log);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(p.readAll()));
    // One argument per line, as the fake prints them; an argument that is itself a line break
    // would be lost.
    QStringList logged = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Matches a hidden temporary's name, with or without a leading "./", at the start of an
    // argument: "./.~123~.wav" matches, "o.~1~" does not.
    static const QRegularExpression temporary(R"(^(\./)?\.~[0-9]+~)");
    for (QString& arg : logged)
        if (temporary.match(arg).hasMatch())
            arg = kTemporaryOutput;
    QCOMPARE(logged, expected);
    // Even though the run failed, the wrapper must remove every hidden temporary it made in the
    // working folder.
    QCOMPARE(QDir(dir_.path()).entryList({".~*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A switch value of the wrong shape is a usage error before any Debian tool runs; the shapes
// that are right reach the tool.
void TestPluginArguments::checksSwitchValues_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("valid");
    // Builds the lame command with the switch under test placed ahead of the input and output
    // names.
    const auto lame = [](const QString& option, const QString& value) {
        return QStringList{option, value, "in.wav", "o.mp3"};
    };
    // Builds the flac command with the switch under test placed ahead of the input.
    const auto flac = [](const QString& option, const QString& value) {
        return QStringList{"--output-name=o.flac", option, value, "in.wav"};
    };
    QTest::newRow("integer") << "lame" << lame("-b", "128") << true;
    QTest::newRow("integer, negative") << "lame" << lame("-q", "-1") << true;
    QTest::newRow("integer with a fraction") << "lame" << lame("-b", "1.5") << false;
    QTest::newRow("integer, letters") << "lame" << lame("-b", "12x") << false;
    QTest::newRow("integer, a lone minus") << "lame" << lame("-q", "-") << false;
    QTest::newRow("number with a fraction") << "lame" << lame("-V", "2.5") << true;
    QTest::newRow("number, negative") << "lame" << lame("--resample", "-4") << true;
    QTest::newRow("number ending in a point") << "lame" << lame("-V", "2.") << false;
    QTest::newRow("number starting with a point") << "lame" << lame("-V", ".5") << false;
    QTest::newRow("number, two points") << "lame" << lame("-V", "1.2.3") << false;
    QTest::newRow("pair") << "flac" << flac("-r", "0,6") << true;
    QTest::newRow("pair without its second") << "flac" << flac("-r", "0,") << false;
    QTest::newRow("pair, negative") << "flac" << flac("-r", "-1,6") << false;
    QTest::newRow("pair, one number") << "flac" << flac("-r", "6") << false;
}

void TestPluginArguments::checksSwitchValues() {
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(bool, valid);

    QProcess p;
    const QString log = RunTool(p, tool, args);
    QVERIFY(p.waitForFinished(20000));
    const QString said = QString::fromUtf8(p.readAll());
    // The log exists only when a fake ran, which RunTool guarantees by removing any old log: a
    // valid value must reach the Debian tool, an invalid one must stop before it.
    QCOMPARE(QFile::exists(log), valid);
    if (!valid) {
        // Exit code 2 with "bad value" in the merged output marks a usage error, as distinct from
        // the failure every fake run ends in.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(said.contains("bad value"), qPrintable(said));
    }
}

// The tests need no GUI, so they run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestPluginArguments)
#include "tst_plugin_arguments.moc"
