/*
 * Tests the pure command and planning functions behind conversion: encoder command lines, output
 * extensions, the pass plan for each source extension and output format, progress units,
 * intermediate WAV names, the OGG resample note, percentage parsing and whole-number reading.
 * Expected commands are written as one-line templates with placeholders. Fill substitutes the
 * paths into a template, and Expect turns it into the text, program and argument list that
 * CompareCommand checks field by field. initTestCase sets the plugins folder first, so that {P} in
 * every template expands to kPlugins.
 */
#include "convert/Commands.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

// Ends in a slash although initTestCase passes the folder without one:
// pluginsDirIsBesideTheProgram shows PluginsDir() returns it with the slash added.
const QString kPlugins = QStringLiteral("/opt/sv/Plugins/");

// Each switch string starts with a blank, which the expected command text keeps; for AAC that
// gives the two blanks seen in the faac template. apeConvertLevel shows up only in the APE-to-APE
// command, as -n2000.
CommandOptions Options() {
    CommandOptions o;
    o.mp3Switches = " -b 128 -m j";
    o.oggSwitches = " -q4 --downmix";
    o.flacSwitches = " -5";
    o.apeSwitches = " -c4000";
    o.mpcSwitches = " --standard";
    o.spxSwitches = " --quality 8 --comp 3 --nframes 1";
    o.wvSwitches = " -h";
    o.aacSwitches = " -q 100";
    o.apeConvertLevel = "2000";
    return o;
}

struct Paths {
    QString S, I, O, T;
};

// {P} is replaced first, then each path in turn.
QString Fill(QString s, const Paths& p) {
    return s.replace("{P}", kPlugins)
        .replace("{S}", p.S)
        .replace("{I}", p.I)
        .replace("{O}", p.O)
        .replace("{T}", p.T);
}

// The command a one-line text stands for: the quoted program, then the rest with the quotes
// taken out, split on blanks (the paths of the placeholders may hold blanks of their own).
ToolCommand Expect(const QString& templ, const Paths& p) {
    ToolCommand c;
    c.text = Fill(templ, p);
    // The template must open with a quote; close is the second quote, so for "{P}lame" -b 128 the
    // program becomes /opt/sv/Plugins/lame.
    const int close = templ.indexOf('"', 1);
    c.program = Fill(templ.mid(1, close - 1), p);
    // Quotes are removed and the text split before the paths are filled in. A substituted path
    // with blanks or quotes therefore stays one argument, and --output-name="{O}" becomes the
    // single argument --output-name=/o/....
    QString rest = templ.mid(close + 1);
    for (const QString& token : rest.remove('"').split(' ', Qt::SkipEmptyParts))
        c.arguments << Fill(token, p);
    return c;
}

void CompareCommand(const ToolCommand& got, const ToolCommand& want) {
    QCOMPARE(got.text, want.text);
    QCOMPARE(got.program, want.program);
    QCOMPARE(got.arguments, want.arguments);
}

// Keyed by output format; WAV and WMA have no entry, so encoderCommands expects an empty command
// for them and for out-of-range formats.
const std::map<int, QString>& EncoderTemplates() {
    static const std::map<int, QString> t = {
        {fmtMP3, R"("{P}lame" -b 128 -m j "{I}" "{O}")"},
        {fmtOGG, R"("{P}oggenc" -q4 --downmix "{I}" -o "{O}")"},
        {fmtFLAC, R"("{P}flac" --output-name="{O}" -5 "{I}")"},
        {fmtAPE, R"("{P}MAC" "{I}" "{O}" -c4000)"},
        {fmtMPC, R"("{P}mppenc" --standard "{I}" "{O}")"},
        {fmtSPX, R"("{P}speexenc" --quality 8 --comp 3 --nframes 1 "{I}" "{O}")"},
        {fmtTTA, R"("{P}ttaenc" -e -o "{O}" "{I}")"},
        {fmtWV, R"("{P}wavpack" -h "{I}" "{O}")"},
        {fmtAAC, R"("{P}faac"  -q 100 -o  "{O}" "{I}")"},
    };
    return t;
}

// toWav writes the source straight to the WAV output, decode writes it to the intermediate T, and
// same re-encodes it into its own format; an empty string means no such command.
struct SourceExpectation {
    QString toWav, decode, same;
    // Indexed by output format in the order outputExtensions lists: mp3, wav, wma, ogg, flac, ape,
    // mpc, spx, tta, wv, aac.
    QString passes; // per output format: S same format, W to WAV, E encode only, D decode and
                    // encode, - passed over
};

const std::map<QString, SourceExpectation>& SourceTemplates() {
    // Only index 1, WAV, is a direct W; every other output needs a decode and an encode.
    static const QString others = "DWDDDDDDDDD";
    // The S at index 4 makes FLAC to FLAC a single re-encode with the -5 switches.
    static const SourceExpectation flac{R"("{P}flac" -d --output-name="{O}" "{S}")",
                                        R"("{P}flac" -d "{S}" -o "{T}")",
                                        R"("{P}flac" --output-name="{O}" -5 "{S}")", "DWDDSDDDDDD"};
    static const SourceExpectation aac{
        R"("{P}faad" -o  "{O}" "{S}")", R"("{P}faad" -o  "{T}" "{S}")", {}, others};
    static const std::map<QString, SourceExpectation> t = {
        {".mp3",
         {R"("{P}lame" --decode "{S}" "{O}")", R"("{P}lame" --decode "{S}" "{T}")",
          R"("{P}lame" -b 128 -m j "{S}" "{O}")", "SWDDDDDDDDD"}},
        {".wav", {{}, {}, {}, "E-EEEEEEEEE"}},
        {".wma", {{}, {}, {}, others}},
        {".ogg", {R"("{P}oggdec" "{S}" -w "{O}")", R"("{P}oggdec" "{S}" -w "{T}")", {}, others}},
        {".flac", flac},
        {".fla", flac},
        {".ape",
         {R"("{P}MAC" "{S}" "{O}" -d)", R"("{P}MAC" "{S}" "{T}" -d)",
          R"("{P}MAC" "{S}" "{O}" -n2000)", "DWDDDSDDDDD"}},
        {".mpc", {R"("{P}mppdec" "{S}" "{O}")", R"("{P}mppdec" "{S}" "{T}")", {}, others}},
        {".spx", {R"("{P}speexdec" "{S}" "{O}")", R"("{P}speexdec" "{S}" "{T}")", {}, others}},
        {".tta",
         {R"("{P}ttaenc" -d "{S}" -o "{O}")", R"("{P}ttaenc" -d "{S}" -o "{T}")", {}, others}},
        {".wv", {R"("{P}wvunpack" "{S}" "{O}")", R"("{P}wvunpack" "{S}" "{T}")", {}, others}},
        {".aac", aac},
        {".m4a", aac},
        {".m4b", aac},
    };
    return t;
}

// For these outputs the encoding pass is expected to be indeterminate instead of reading a
// percentage; percentageRules shows the same four formats yielding no value.
bool ShowsNoPercentage(int format) {
    return format == fmtWAV || format == fmtFLAC || format == fmtAPE || format == fmtSPX;
}

// WMA encodes in process, so its pass carries an empty command. fmtWAV never reaches here, because
// its column in every passes string is W or -, and at would throw for a format with no template.
ToolCommand EncoderFor(int format, const Paths& p) {
    return format == fmtWMA ? ToolCommand{} : Expect(EncoderTemplates().at(format), p);
}

// Field order matches the brace initialisers in passTable, so reordering fields silently changes
// what each value means.
struct PassWanted {
    PassStart start;
    bool inProcess;
    ToolCommand command;
    QString input, output;
    bool parseProgress, indeterminate, encodePending;
};

void ComparePass(const Pass& got, const PassWanted& want) {
    QCOMPARE(got.start, want.start);
    QCOMPARE(got.inProcess, want.inProcess);
    CompareCommand(got.command, want.command);
    QCOMPARE(got.input, want.input);
    QCOMPARE(got.output, want.output);
    QCOMPARE(got.parseProgress, want.parseProgress);
    QCOMPARE(got.indeterminate, want.indeterminate);
    QCOMPARE(got.encodePending, want.encodePending);
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetPluginsDir("/opt/sv/Plugins"); }

    void pluginsDirIsBesideTheProgram() {
        SetPluginsDir({});
        QCOMPARE(PluginsDir(), QCoreApplication::applicationDirPath() + "/Plugins/");
        SetPluginsDir("/opt/sv/Plugins");
        QCOMPARE(PluginsDir(), kPlugins);
    }

    void encoderCommands_data() {
        QTest::addColumn<int>("format");
        // Runs from -1 to kOutputFormatCount inclusive, so both out-of-range ends are checked to
        // give an empty command.
        for (int f = -1; f <= kOutputFormatCount; ++f)
            QTest::addRow("format %d", f) << f;
    }
    void encoderCommands() {
        QFETCH(int, format);
        // The input holds a blank and quotes and the output name starts with a dash, to show each
        // path still travels as one argument.
        const Paths p{{}, "/m/my \"song\"1.wav", "/o/-my song" + OutputExtension(format, 0), {}};
        const ToolCommand got = BuildEncoderCommand(format, p.I, p.O, Options());
        if (!EncoderTemplates().count(format)) {
            QVERIFY(got.IsEmpty());
            QVERIFY(got.text.isEmpty());
            return;
        }
        CompareCommand(got, Expect(EncoderTemplates().at(format), p));
    }

    void outputExtensions() {
        const QStringList want{".mp3", ".wav", ".wma", ".ogg", ".flac", ".ape",
                               ".mpc", ".spx", ".tta", ".wv",  ".aac"};
        for (int f = 0; f < kOutputFormatCount; ++f)
            QCOMPARE(OutputExtension(f, 0), want[f]);
        // The second argument picks AAC's alternative extension, .mp4; MP3 ignores it.
        QCOMPARE(OutputExtension(fmtAAC, 1), QString(".mp4"));
        QCOMPARE(OutputExtension(fmtMP3, 1), QString(".mp3"));
        QCOMPARE(OutputExtension(11, 0), QString());
    }

    // The double blank before -q survives in the text but yields no empty argument.
    void switchStringsSplitOnBlanks() {
        CommandOptions o;
        o.mp3Switches = " -b 128 --highpass  -q 2";
        const ToolCommand c = BuildEncoderCommand(fmtMP3, "/i.wav", "/o.mp3", o);
        QCOMPARE(c.arguments,
                 (QStringList{"-b", "128", "--highpass", "-q", "2", "/i.wav", "/o.mp3"}));
        QCOMPARE(c.text,
                 QString(R"("/opt/sv/Plugins/lame" -b 128 --highpass  -q 2 "/i.wav" "/o.mp3")"));
    }

    void passTable_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("format");
        for (const auto& [ext, _] : SourceTemplates())
            for (int f = 0; f < kOutputFormatCount; ++f)
                QTest::addRow("%s to %d", qPrintable(ext), f) << ext << f;
    }
    void passTable() {
        QFETCH(QString, extension);
        QFETCH(int, format);
        const SourceExpectation& want = SourceTemplates().at(extension);
        // The extension is upper-cased, so the plan must match source extensions regardless of
        // case.
        const QString source = "/m/my song" + extension.toUpper();
        const Paths direct{source, source, "/o/my song" + OutputExtension(format, 0), "/m/x1.wav"};
        Paths viaTemp = direct;
        viaTemp.I = direct.T;
        const bool wma = extension == ".wma";

        const PassPlan plan = PlanPasses(direct.S, format, direct.O, direct.T, Options());
        // For example, .mp3 to OGG reads index 3 of "SWDDDDDDDDD", a D, so the plan has two passes
        // and 200 units.
        const QChar kind = want.passes[format];
        // A file of one pass (or none) counts 100 progress units, a decode and encode 200.
        QCOMPARE(ProgressUnitsOf(direct.S, format, Options()),
                 QStringLiteral("-WSE").contains(kind) ? 100 : 200);
        if (kind == '-') {
            QCOMPARE(plan.kind, PassPlan::Kind::PassedOver);
            QVERIFY(plan.passes.empty());
            return;
        }
        QCOMPARE(plan.kind, PassPlan::Kind::Passes);
        const bool percent = !ShowsNoPercentage(format);
        if (kind == 'W') {
            QCOMPARE(plan.passes.size(), size_t(1));
            // WMA and OGG sources report starting in Decoding even when written straight to WAV. A
            // WMA pass runs in process with no command, and a W pass never parses progress and is
            // always indeterminate.
            const bool decoding = wma || extension == ".ogg";
            ComparePass(plan.passes[0], {decoding ? PassStart::Decoding : PassStart::Encoding, wma,
                                         wma ? ToolCommand{} : Expect(want.toWav, direct), direct.S,
                                         direct.O, false, true, false});
        } else if (kind == 'S') {
            QCOMPARE(plan.passes.size(), size_t(1));
            ComparePass(plan.passes[0], {PassStart::Encoding, false, Expect(want.same, direct),
                                         direct.S, direct.O, true, !percent, false});
        } else if (kind == 'E') {
            QCOMPARE(plan.passes.size(), size_t(1));
            ComparePass(plan.passes[0],
                        {PassStart::Encoding, format == fmtWMA, EncoderFor(format, direct),
                         direct.S, direct.O, true, !percent, false});
        } else {
            QCOMPARE(plan.passes.size(), size_t(2));
            ComparePass(plan.passes[0], {PassStart::Decoding, wma,
                                         wma ? ToolCommand{} : Expect(want.decode, direct),
                                         direct.S, direct.T, false, true, true});
            ComparePass(plan.passes[1],
                        {PassStart::Encoding, format == fmtWMA, EncoderFor(format, viaTemp),
                         direct.T, direct.O, true, !percent, false});
        }
    }

    // Unknown sources and out-of-range formats plan Kind None, unlike PassedOver. Their units
    // still count 200, except an unknown source to WAV at 100.
    void unknownSourcesAndFormatsRunNothing_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("units"); // of the run's progress
        QTest::newRow("unknown extension") << "/m/track01.cda" << int(fmtMP3) << 200;
        QTest::newRow("unknown extension to WAV") << "/m/track01.cda" << int(fmtWAV) << 100;
        QTest::newRow("no extension") << "/m.d/song" << int(fmtMP3) << 200;
        QTest::newRow("format past the last") << "/m/song.mp3" << 11 << 200;
        QTest::newRow("negative format") << "/m/song.wav" << -1 << 200;
    }
    void unknownSourcesAndFormatsRunNothing() {
        QFETCH(QString, source);
        QFETCH(int, format);
        QFETCH(int, units);
        const PassPlan plan = PlanPasses(source, format, "/o/x", "/m/x1.wav", Options());
        QCOMPARE(plan.kind, PassPlan::Kind::None);
        QVERIFY(plan.passes.empty());
        QCOMPARE(ProgressUnitsOf(source, format, Options()), units);
    }

    // The name is the source without its extension plus the lowest free number from 1: song.mp3
    // gives song1.wav, then song3.wav once 1 and 2 exist, then song4.wav once 3 is a dangling
    // link.
    void intermediateWavTakesTheFirstFreeNumber() {
        QTemporaryDir dir;
        const QString base = dir.filePath("my.album/song");
        QVERIFY(QDir().mkpath(dir.filePath("my.album")));
        QCOMPARE(IntermediateWavName(base + ".mp3"), base + "1.wav");
        for (const char* taken : {"1.wav", "2.wav"}) {
            QFile f(base + taken);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(IntermediateWavName(base + ".mp3"), base + "3.wav");
        // A dangling link is not free: the decoder would write through it.
        QVERIFY(QFile::link(dir.filePath("nowhere"), base + "3.wav"));
        QCOMPARE(IntermediateWavName(base + ".mp3"), base + "4.wav");
        // Only the name's extension is cut, never part of a dotted folder.
        QCOMPARE(IntermediateWavName(dir.filePath("my.album/noext")),
                 dir.filePath("my.album/noext1.wav"));
    }

    // The note appears only in the rows with resampling on, bit rates 192 or 181 and rate indexes
    // 4 or 5. It stays hidden at index 6, at 180 with index 0, with resampling off or with an
    // empty bit rate.
    void oggResampleNote_data() {
        QTest::addColumn<bool>("resample");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<bool>("shown");
        QTest::newRow("192 at 22.05 kHz") << true << "192" << 4 << true;
        QTest::newRow("181 at 24 kHz") << true << "181" << 5 << true;
        QTest::newRow("180 at 8 kHz") << true << "180" << 0 << false;
        QTest::newRow("192 at 32 kHz") << true << "192" << 6 << false;
        QTest::newRow("resampling off") << false << "192" << 4 << false;
        QTest::newRow("bit rate emptied") << true << "" << 4 << false;
    }
    void oggResampleNote() {
        QFETCH(bool, resample);
        QFETCH(QString, bitrate);
        QFETCH(int, rateIndex);
        QFETCH(bool, shown);
        CommandOptions o;
        o.oggResample = resample;
        o.oggBitrate = bitrate;
        o.oggResampleIndex = rateIndex;
        QCOMPARE(OggResampleNoteNeeded(o), shown);
        MessageBoxRecorder boxes;
        // A null parent is passed, and the test expects exactly one recorded box when the note is
        // due and none otherwise.
        QCOMPARE(ShowOggResampleNote(nullptr, o), shown);
        QCOMPARE(boxes.boxes.size(), size_t(shown ? 1 : 0));
        if (shown) {
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Information);
            QCOMPARE(boxes.boxes[0].caption, OggResampleNoteCaption);
            QCOMPARE(boxes.boxes[0].text, OggResampleNoteText);
        }
        QCOMPARE(OggResampleNoteCaption, QString("Converting to OGG"));
        QCOMPARE(OggResampleNoteText,
                 QString("The samplerate with the current bitrate should be at least 32000 Hz. "
                         "The program automatically determines the frequency of 32000 Hz"));
    }

    // MP3 and AAC need "(N%)|", where 100 reads as 0 and -2 as nothing, and MPC takes the whole
    // part before the dot. By these rows OGG adds 15 (45.3 gives 60, 84.9 gives 99) and gives
    // nothing from 85, while TTA adds 10 (42 gives 52) and gives nothing at 95.
    void percentageRules_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar"); // -1: the bar stays
        QTest::newRow("MP3 24") << int(fmtMP3) << "  5632/12345 (24%)|  0:01/  0:04| 24" << 24;
        QTest::newRow("MP3 5 keeps the bracket") << int(fmtMP3) << "(5%)|" << -1;
        QTest::newRow("MP3 100 reads 0") << int(fmtMP3) << "(100%)|" << 0;
        QTest::newRow("MP3 no marker") << int(fmtMP3) << "(24%) " << -1;
        QTest::newRow("MP3 -2 is the failed read") << int(fmtMP3) << "(-2%)|" << -1;
        QTest::newRow("OGG 45.3") << int(fmtOGG) << "\t[ 45.3%] [ 0m02s remaining]" << 60;
        QTest::newRow("OGG 90.0 stays") << int(fmtOGG) << "\t[ 90.0%] [ 0m00s remaining]" << -1;
        QTest::newRow("OGG 84.9") << int(fmtOGG) << "[ 84.9%]" << 99;
        QTest::newRow("OGG 85.0 stays") << int(fmtOGG) << "[ 85.0%]" << -1;
        QTest::newRow("OGG no bracket drops nothing") << int(fmtOGG) << " 12.3%" << 27;
        QTest::newRow("OGG short") << int(fmtOGG) << "5%" << -1;
        QTest::newRow("MPC") << int(fmtMPC) << " 45.2  1:02.3/2:11.0" << 45;
        QTest::newRow("MPC no blank") << int(fmtMPC) << "7.5" << 7;
        QTest::newRow("MPC no dot") << int(fmtMPC) << " 45" << -1;
        QTest::newRow("TTA 42") << int(fmtTTA) << "Encode: wrote 1024 bytes, 42% complete" << 52;
        QTest::newRow("TTA 95 stays") << int(fmtTTA) << "wrote 9 bytes, 95%" << -1;
        QTest::newRow("TTA no comma") << int(fmtTTA) << "80%" << 90;
        QTest::newRow("WV title") << int(fmtWV) << "45% (WavPack)" << 45;
        QTest::newRow("WV no title") << int(fmtWV) << "" << -1;
        QTest::newRow("AAC") << int(fmtAAC) << "  123/456 ( 27%)|  0.5  |" << 27;
        QTest::newRow("AAC trailing text") << int(fmtAAC) << "(27 %)" << -1;
        QTest::newRow("FLAC reads nothing") << int(fmtFLAC) << "(24%)| [ 45.3%]" << -1;
        QTest::newRow("APE reads nothing") << int(fmtAPE) << "(24%)|" << -1;
        QTest::newRow("SPX reads nothing") << int(fmtSPX) << "(24%)|" << -1;
        QTest::newRow("WAV reads nothing") << int(fmtWAV) << "(24%)|" << -1;
    }
    void percentageRules() {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(int, bar);
        QCOMPARE(ProgressFromText(format, text).value_or(-1), bar);
    }

    void progressSources() {
        const std::map<int, ProgressSource> want = {
            {fmtMP3, ProgressSource::ConsoleOutput}, {fmtOGG, ProgressSource::ConsoleOutput},
            {fmtMPC, ProgressSource::ConsoleOutput}, {fmtTTA, ProgressSource::ConsoleOutput},
            {fmtAAC, ProgressSource::ConsoleOutput}, {fmtWV, ProgressSource::ConsoleTitle}};
        for (int f = 0; f < kOutputFormatCount; ++f)
            QCOMPARE(ProgressSourceOf(f), want.count(f) ? want.at(f) : ProgressSource::None);
    }

    // Leading blanks and a sign are accepted. Trailing blanks, an empty or sign-only text, a
    // decimal and a value beyond int all give no number.
    void wholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -99: not a number
        QTest::newRow("leading blanks") << "  45" << 45;
        QTest::newRow("sign") << "+7" << 7;
        QTest::newRow("negative") << "-12" << -12;
        QTest::newRow("trailing blank") << "45 " << -99;
        QTest::newRow("empty") << "" << -99;
        QTest::newRow("sign only") << "-" << -99;
        QTest::newRow("too big") << "99999999999" << -99;
        QTest::newRow("decimal") << "4.5" << -99;
    }
    void wholeNumbers() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ReadWholeNumber(text).value_or(-99), value);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
