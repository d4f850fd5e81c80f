/*
 * Checks that the program's stored options reach its controls at start and come back out of them
 * at exit. Table() lists each stored value with its section, key, default, a second value and a
 * reader that turns the control's state into the text the store holds, so one list drives the
 * default, restore and save checks. Each test starts from an empty store: init() deletes the
 * settings file, the recent list and the data folder, Start() builds a fresh ProgramUnderTest, and
 * frmMain->FormClose() is the exit that writes the store. Other tests cover damaged values, the
 * hand-over from the sibling program, the language, the window place, the recent list and a failed
 * save.
 */
#include "AppTestSupport.h"
#include "app/ListFile.h"
#include "app/Main.h"
#include "app/StoredSettings.h"
#include "convert/Progress.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

using Reader = std::function<QString()>;

// One stored value: where it lives, its default, another value a user could choose, and how
// to read the state of the control that holds it, written as the store writes it.
struct Row {
    QString section;
    QString key;
    // What a first start shows and what its exit writes; other differs from it in the rows below,
    // so a restored value can be told from a default.
    QString def;
    QString other;
    // Called only after Start(), when frmMain and frmOptions exist; its result is compared as text
    // with def or other.
    Reader read;
};

// Flags are stored as "1" or "0", so a checkbox reads the same way.
QString Flag(bool on) {
    return on ? "1" : "0";
}

// A name that matches no child of frmOptions ends the whole test process through qFatal, because a
// reader returns a string and cannot fail a single check.
template <class W> W* Control(const char* name) {
    W* w = frmOptions->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Each reader captures the control's name, not the control, so it finds the control of whichever
// program Start() last built.
Reader Check(const char* name) {
    return [name] { return Flag(Control<QCheckBox>(name)->isChecked()); };
}
Reader Index(const char* name) {
    return [name] { return QString::number(Control<QComboBox>(name)->currentIndex()); };
}
Reader Track(const char* name) {
    return [name] { return QString::number(Control<QSlider>(name)->value()); };
}
Reader Edit(const char* name) {
    return [name] { return Control<QLineEdit>(name)->text(); };
}
// Gives the position in names of the first checked button. For mp3Modes with rbMp3Mono checked it
// returns "3". With none checked it returns "none", which equals no def or other, so that row
// fails.
Reader Radio(const QList<const char*>& names) {
    return [names] {
        for (int i = 0; i < names.size(); ++i)
            if (Control<QRadioButton>(names[i])->isChecked())
                return QString::number(i);
        return QString("none");
    };
}

// The rip folder's default is the user's Music folder as QStandardPaths reports it on this
// machine, so it is looked up, not written out.
QString MusicFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

// Every stored value but the interface language and the window geometry, which have tests of
// their own.
QList<Row> Table() {
    // The order is the stored index: rbMp3Stereo is 0 and rbMp3DefMode is 4, so the default "1"
    // means rbMp3JStereo is checked.
    const QList<const char*> mp3Modes{"rbMp3Stereo", "rbMp3JStereo", "rbMp3FJStereo", "rbMp3Mono",
                                      "rbMp3DefMode"};
    return {
        {"General", "ProgramStyle", "4", "7", Index("cbInterfaceStyle")},
        {"General", "Winamp", "", "/usr/bin/audacious", Edit("edWinAmp")},
        {"General", "DestExist", "2", "0", Index("cbOutputExists")},
        {"General", "ConvComplete", "0", "3", Index("cbConvComplete")},
        {"General", "ClearGrid", "1", "0", Check("chbPrClearGrid")},
        {"General", "DelSource", "0", "1", Check("chbPrDelSource")},
        {"General", "CopyTags", "1", "0", Check("chbPrCopyTags")},
        {"General", "WatchWinamp", "1", "0",
         [] { return Flag(frmMain->mWatchWinamp->isChecked()); }},
        {"General", "SearchFooter", "1", "0",
         [] {
             // The footer counts as on only when it is visible and both its menu item and its
             // toggle button are checked; any one of them off reads as "0".
             return Flag(!frmMain->SearchFooter->isHidden() && frmMain->mSearchFoot->isChecked() &&
                         frmMain->gbtnSearch->isChecked());
         }},
        {"General", "Autosearch", "1", "0", [] { return Flag(frmMain->mAutosearch->isChecked()); }},
        {"General", "OutFormat", "0", "9",
         [] { return QString::number(frmMain->cbFormatSel->currentIndex()); }},
        {"General", "OutDir", "", "/srv/converted/", [] { return frmMain->edOutDir->text(); }},

        {"RipCD", "OutFormat", "1", "3",
         [] { return QString::number(RipCDControlValues().OutFormat); }},
        {"RipCD", "OutDir", MusicFolder(), "/srv/rips", [] { return RipCDControlValues().OutDir; }},
        {"RipCD", "RefreshCDInfo", "1", "0",
         [] { return Flag(RipCDControlValues().RefreshCDInfo); }},
        {"RipCD", "RipToOneTrack", "0", "1",
         [] { return Flag(RipCDControlValues().RipToOneTrack); }},
        {"RipCD", "CDDBServ", "gnudb.gnudb.org", "cddb.example.org",
         [] { return RipCDControlValues().CDDBServ; }},
        {"RipCD", "CDDBRenFiles", "1", "0", [] { return Flag(RipCDControlValues().CDDBRenFiles); }},

        {"MP3", "Bitrate", "11", "17", Track("tbMp3CurBitrate")},
        {"MP3", "Mode", "1", "3", Radio(mp3Modes)},
        {"MP3", "Optimization", "0", "2",
         Radio({"rbMp3NoneOptim", "rbMp3SpeedOptim", "rbMp3QualOptim"})},
        {"MP3", "CRCChecksum", "0", "1", Check("chbMp3CrcCheck")},
        {"MP3", "CopyFlag", "0", "1", Check("chbMp3CopyFlag")},
        {"MP3", "CopyrightFlag", "0", "1", Check("chbMp3CopyrightFlag")},
        {"MP3", "EnableVBR", "0", "1", Check("cbMp3VBR")},
        {"MP3", "VBRBitrate", "17", "5", Track("tbMp3VBR")},
        {"MP3", "VBRQuality", "4", "7", Edit("edMp3VBRQual")},
        {"MP3", "WriteVRBTag", "0", "1", Check("chbMp3DisableVBRTag")},
        {"MP3", "EnforceMinBitrate", "0", "1", Check("chbMp3EnforceBitrate")},
        {"MP3", "UseABR", "0", "1", Check("chbMp3UseABR")},
        {"MP3", "BlockDiffer", "0", "1", Check("chbMp3BlockTypes")},
        {"MP3", "AllFiltering", "0", "1", Check("chbMp3DisFiltering")},
        {"MP3", "BitReservoir", "0", "1", Check("chbMp3DisReserv")},
        {"MP3", "ShortBlocks", "0", "1", Check("chbMp3DisBlocks")},
        {"MP3", "CopyISOMPEG", "0", "1", Check("chbMp3IsoMpeg")},
        {"MP3", "ATH", "0", "2", Index("cbMp3ATH")},
        {"MP3", "qLevel", "0", "4", Index("cbMp3QLev")},
        {"MP3", "OutputFreq", "0", "6", Index("cbMp3OutFreq")},
        {"MP3", "EnableHighpass", "0", "1", Check("chbMp3HighFilt")},
        {"MP3", "ValueHighpass", "0", "120", Edit("edMp3HighFilt")},
        {"MP3", "EnableHighpassWidth", "0", "1", Check("chbMp3HighWidth")},
        {"MP3", "ValueHighpassWidth", "0", "15", Edit("edMp3HighWidth")},
        {"MP3", "EnableLowpass", "0", "1", Check("chbMp3LowFilt")},
        {"MP3", "ValueLowpass", "0", "16000", Edit("edMp3LowFilt")},
        {"MP3", "EnableLowpassWidth", "0", "1", Check("chbMp3LowWidth")},
        {"MP3", "ValueLowpassWidth", "0", "900", Edit("edMp3LowWidth")},
        {"MP3", "TargetABR", "256", "192", Edit("edMp3TargetABR")},

        {"WMA", "Attribute", "4", "6", Index("cbWmaAttributes")},

        {"OGG", "EnbBitrate", "0", "1", Check("chbOggBitrate")},
        {"OGG", "Bitrate", "192", "320", Edit("edOggBitrate")},
        {"OGG", "EnbMinBitrate", "0", "1", Check("chbOggBitrMin")},
        {"OGG", "MinBitrate", "64", "96", Edit("edOggMinBitrate")},
        {"OGG", "MaxBitrate", "256", "400", Edit("edOggMaxBitrate")},
        {"OGG", "BitrateManaged", "0", "1", Check("chbOggBitrManage")},
        {"OGG", "EnbQuality", "0", "1", Check("chbOggQuality")},
        {"OGG", "Quality", "3", "-1", Edit("edOggQuality")},
        {"OGG", "EnbResample", "0", "1", Check("chbOggResample")},
        {"OGG", "Resample", "7", "3", Index("cbOggResample")},
        {"OGG", "StereoMono", "0", "1", Check("chbOggStereoMono")},
        {"OGG", "EnbMaxBitrate", "0", "1", Check("chbOggBitrMax")},

        {"FLAC", "DefCompressionLev", "1", "0", Check("chbFlacDefaultLevel")},
        {"FLAC", "CompressionLevel", "5", "8", Index("cbFlacDefaultLevel")},
        {"FLAC", "EnbBlockSize", "0", "1", Check("chbFlacBlocksize")},
        {"FLAC", "BlockSize", "2", "10", Index("cbFlacBlocksize")},
        {"FLAC", "EnResidual", "0", "1", Check("chbFlacResidual")},
        {"FLAC", "ResMin", "2", "4", Edit("edFlacResidualMin")},
        {"FLAC", "ResMax", "2", "9", Edit("edFlacResidualMax")},
        {"FLAC", "MidSideEach", "0", "1", Check("chbFlacMidSideEach")},
        {"FLAC", "MidSideAll", "0", "1", Check("chbFlacMidSideAll")},
        {"FLAC", "Exhaustive", "0", "1", Check("chbFlacExhaustive")},
        {"FLAC", "EnbMaxLpc", "0", "1", Check("chbFlacMaxLpc")},
        {"FLAC", "MaxLpc", "0", "12", Edit("edFlacLpcOrder")},

        {"APE", "CompressMode", "3", "0",
         Radio({"raApeFast", "raApeNormal", "raApeHight", "raApeExtraHight", "raApeInsane"})},
        {"APE", "ConvertLevel", "3000", "5000",
         [] { return Control<QComboBox>("cmbApeConvert")->currentText(); }},

        {"MPC", "CompressMode", "2", "3",
         Radio({"raMpcThumb", "raMpcRadio", "raMpcStandard", "raMpcXtreme"})},
        {"MPC", "FadeInOut", "0", "1", Check("chbMpcFade")},
        {"MPC", "FadeInOutSec", "3", "12", Edit("edMpcFade")},

        {"SPX", "Quality", "8", "10", Edit("edSpxQual")},
        {"SPX", "Complexity", "3", "7", Edit("edSpxComplex")},
        {"SPX", "EnbCustBitr", "0", "1", Check("chbSpxBitrate")},
        {"SPX", "CustBitrate", "0", "24", Edit("edSpxBitrate")},
        {"SPX", "VBR", "0", "1", Check("chbSpxVbr")},
        {"SPX", "Voise", "0", "1", Check("chbSpxVoice")},
        {"SPX", "Transmission", "0", "1", Check("chbSpxTransmis")},
        {"SPX", "Denoise", "0", "1", Check("chbSpxDenoise")},
        {"SPX", "Gain", "0", "1", Check("chbSpxGain")},
        {"SPX", "Frames", "1", "4", Edit("edSpxFrames")},

        {"WV", "ModeHigh", "1", "0",
         [] {
             // High mode reads as "1" only when its radio button is checked and the fast one is
             // not, so a state with both or neither checked reads as "0".
             return Flag(Control<QRadioButton>("raWvHightMode")->isChecked() &&
                         !Control<QRadioButton>("raWvFastMode")->isChecked());
         }},
        {"WV", "EnbHybrid", "0", "1", Check("chbWvHybridEnable")},
        {"WV", "Hybrid", "100", "320", Edit("edWvBitrate")},
        {"WV", "MaxHybrid", "0", "1", Check("chbWvMaxHybrid")},
        {"WV", "PeakNoise", "0", "1", Check("chbWvPeakNoise")},
        {"WV", "PractStorage", "0", "1", Check("chbWvPractStorage")},
        {"WV", "GenRiff", "0", "1", Check("chbWvGenRiff")},
        {"WV", "StoreMd5", "0", "1", Check("chbWvStoreMd5")},

        {"AAC", "EnbABR", "0", "1", Check("chbAacBitrate")},
        {"AAC", "EnbBandwidth", "0", "1", Check("chbAacFrequency")},
        {"AAC", "Quality", "100", "250", Edit("edAacQuality")},
        {"AAC", "ABR", "110", "128", Edit("edAacBitrate")},
        {"AAC", "Bandwidth", "22050", "16000", Edit("edAacFrequency")},
        {"AAC", "Format", "0", "1", Index("cbAacContainer")},
    };
}

QString RecentListPath() {
    return DataFolderPath() + RecentListName;
}

// Writes all values in one BeginUpdate/EndUpdate pair. A failed EndUpdate fails the test through
// QVERIFY, which returns from this helper only, not from its caller.
void WriteStore(const QList<std::tuple<QString, QString, QString>>& values) {
    IniFile ini(SettingsFilePath());
    ini.BeginUpdate();
    for (const auto& [section, key, value] : values)
        ini.WriteString(section, key, value);
    QVERIFY(ini.EndUpdate());
}

// An absent key reads as "<missing>", not as empty. A row whose default is empty, such as Winamp,
// therefore passes only when exit really wrote the key.
QString Stored(const QString& section, const QString& key) {
    return IniFile(SettingsFilePath()).ReadString(section, key, "<missing>");
}

} // namespace

// Each test builds its own program. tmp holds files that are not part of the program's store, such
// as a scratch language file and a note.
class TestStoredSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    QTemporaryDir tmp;

    // The old program is destroyed before the new one is built, so the two never exist at the same
    // time.
    void Start() {
        program.reset();
        program = std::make_unique<ProgramUnderTest>();
    }

private slots:
    // Runs before every test, so each one meets a first start with no stored values and no recent
    // list; the program is destroyed first, before the files are removed.
    void init() {
        program.reset();
        QFile::remove(SettingsFilePath());
        QFile::remove(RecentListPath());
        QDir(DataFolderPath()).removeRecursively();
    }
    // Destroys the last test's program, since init() only resets it before the next test.
    void cleanupTestCase() { program.reset(); }

    // A first start shows every design default, and its exit writes them all.
    void firstStartThenExitWritesDefaults() {
        Start();
        // Every control shows its design default when the store holds nothing.
        for (const Row& row : Table())
            QVERIFY2(row.read() == row.def, qPrintable(row.section + '/' + row.key));
        // Default format index 0 has format options, so the button is enabled.
        QVERIFY(frmMain->btnOutFormatOptions->isEnabled());
        // FormClose is the exit path that writes every section.
        frmMain->FormClose();
        for (const Row& row : Table())
            QVERIFY2(
                Stored(row.section, row.key) == row.def,
                qPrintable(row.section + '/' + row.key + " = " + Stored(row.section, row.key)));
        // Exit also writes the program's own path and version at the root.
        QCOMPARE(Stored("", "ProgramPath"), ProgramFile());
        QCOMPARE(Stored("", "Version"), QString("2.6"));
        // No language file is installed: the list holds its own "English".
        QCOMPARE(Stored("General", "Language"), QString("English"));
        QCOMPARE(Stored("General", "Maximized"), QString("0"));
        // The window's size and place are written from frmMain as it stands at exit.
        QCOMPARE(Stored("General", "SizeWidth"), QString::number(frmMain->width()));
        QCOMPARE(Stored("General", "PosTop"), QString::number(frmMain->y()));
        QVERIFY(QFile::exists(RecentListPath()));
    }

    void restartRestoresEveryOption() {
        QList<std::tuple<QString, QString, QString>> values;
        for (const Row& row : Table())
            values << std::tuple(row.section, row.key, row.other);
        // The second value of every row is in the store before the program starts, so the load
        // must read each one.
        WriteStore(values);
        Start();
        for (const Row& row : Table())
            QVERIFY2(row.read() == row.other,
                     qPrintable(row.section + '/' + row.key + " shows " + row.read()));
        // The switch strings come from the restored options.
        QCOMPARE(Mp3Switches,
                 QString(" -b 320 -m m -h -p -o -c --abr 192 -B 48 -F -t -d -k --nores "
                         "--noshort --strictly-enforce-ISO --noath -q 3 --resample 24 "
                         "--highpass 120 --highpass-width 15 --lowpass 16000 "
                         "--lowpass-width 900"));
        QCOMPARE(WvSwitches, QString(" -f -b320 -cc -n -p -r -m"));

        // With the settings file removed before exit, each value found afterwards was written by
        // the exit save, not left over from WriteStore.
        QFile::remove(SettingsFilePath());
        frmMain->FormClose();
        for (const Row& row : Table())
            QVERIFY2(
                Stored(row.section, row.key) == row.other,
                qPrintable(row.section + '/' + row.key + " = " + Stored(row.section, row.key)));
    }

    // Another program writes while the window is open: the exit save writes every value its
    // windows hold over that program's, and keeps what it does not write.
    void exitSaveWritesItsValuesKeepsTheRest() {
        Start();
        // Written after Start(), when the windows already hold the defaults, as another program
        // writing during the session would.
        WriteStore({{"General", "Winamp", "/opt/other-player"},
                    {"MP3", "Bitrate", "3"},
                    {"", "QVConvertOutputFormat", "FLAC"},
                    {"", "QVConvertOutputDir", "/music/out"},
                    {"General", "Unknown", "kept"},
                    {"Elsewhere", "Key", "kept too"}});
        frmMain->FormClose();
        // Winamp and MP3 Bitrate are values the windows hold, so exit writes their defaults (""
        // and "11") over the other program's values.
        QCOMPARE(Stored("General", "Winamp"), QString());
        QCOMPARE(Stored("MP3", "Bitrate"), QString("11"));
        // Exit does not write the root hand-over values, so the other program's FLAC and folder
        // stay.
        QCOMPARE(Stored("", "QVConvertOutputFormat"), QString("FLAC"));
        QCOMPARE(Stored("", "QVConvertOutputDir"), QString("/music/out"));
        // Keys and sections the program does not know survive the save.
        QCOMPARE(Stored("General", "Unknown"), QString("kept"));
        QCOMPARE(Stored("Elsewhere", "Key"), QString("kept too"));
    }

    // A damaged value takes its default, an index or position outside its control is
    // clamped, and the values after it still load.
    void damagedValues_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("list index not a number") << "General"
                                                 << "DestExist"
                                                 << "Ask"
                                                 << "2";
        // 77 is clamped to the list's last index, 5, so that list has six entries.
        QTest::newRow("list index too large") << "General"
                                              << "ConvComplete"
                                              << "77"
                                              << "5";
        QTest::newRow("list index negative") << "OGG"
                                             << "Resample"
                                             << "-3"
                                             << "0";
        // A style outside the list is not clamped: both 99 and -1 give the default 4.
        QTest::newRow("style too large") << "General"
                                         << "ProgramStyle"
                                         << "99"
                                         << "4";
        QTest::newRow("style negative") << "General"
                                        << "ProgramStyle"
                                        << "-1"
                                        << "4";
        QTest::newRow("flag not a number") << "General"
                                           << "ClearGrid"
                                           << "yes"
                                           << "1";
        // Any number other than zero reads as on, so -2 shows as "1".
        QTest::newRow("flag any number") << "MP3"
                                         << "CRCChecksum"
                                         << "-2"
                                         << "1";
        // 18 lies past the track bar's top, 17, and is clamped to it; -1 is clamped to 0.
        QTest::newRow("track bar too high") << "MP3"
                                            << "Bitrate"
                                            << "18"
                                            << "17";
        QTest::newRow("track bar negative") << "MP3"
                                            << "VBRBitrate"
                                            << "-1"
                                            << "0";
        // Five MP3 mode buttons: 5 is clamped to the last, 4; for APE, -1 is clamped to the first.
        QTest::newRow("radio too large") << "MP3"
                                         << "Mode"
                                         << "5"
                                         << "4";
        QTest::newRow("radio negative") << "APE"
                                        << "CompressMode"
                                        << "-1"
                                        << "0";
        // The up-down control holds 500 at most and 100 at least for AAC Bandwidth, so 9999 shows
        // 500 and 5 shows 100.
        QTest::newRow("up-down beyond its range") << "OGG"
                                                  << "Bitrate"
                                                  << "9999"
                                                  << "500";
        QTest::newRow("up-down below its range") << "AAC"
                                                 << "Bandwidth"
                                                 << "5"
                                                 << "100";
        // Text where a number is expected takes the default, 8.
        QTest::newRow("up-down text") << "SPX"
                                      << "Quality"
                                      << "high"
                                      << "8";
        // A filter value holding a switch, or one too long, is refused and shows 0.
        QTest::newRow("filter with a switch in it") << "MP3"
                                                    << "ValueLowpass"
                                                    << "1 --x"
                                                    << "0";
        QTest::newRow("filter too long") << "MP3"
                                         << "ValueHighpass"
                                         << "1234567"
                                         << "0";
        // 40 is clamped to the last format index, 10; the rip format -1 is clamped to 0.
        QTest::newRow("format too large") << "General"
                                          << "OutFormat"
                                          << "40"
                                          << "10";
        QTest::newRow("rip format negative") << "RipCD"
                                             << "OutFormat"
                                             << "-1"
                                             << "0";
        // A level that is not in the list takes the default, 3000.
        QTest::newRow("level not listed") << "APE"
                                          << "ConvertLevel"
                                          << "9000"
                                          << "3000";
    }
    void damagedValues() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Values on both sides of the damaged one in the load's order.
        WriteStore(
            {{"General", "Winamp", "/opt/player"}, {section, key, stored}, {"AAC", "Format", "1"}});
        Start();
        // Only the row whose section and key match the damaged value is compared.
        for (const Row& row : Table()) {
            if (row.section == section && row.key == key)
                QCOMPARE(row.read(), shown);
        }
        QCOMPARE(frmOptions->edWinAmp->text(), QString("/opt/player"));
        QCOMPARE(frmOptions->cbAacContainer->currentIndex(), 1);
        // Non-empty AAC switches show that the switch strings were built after a load that met
        // damage.
        QVERIFY(!AacSwitches.isEmpty());
    }

    void formatOptionsButtonFollowsStoredFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("enabled");
        // WAV (1) and TTA (8) have no format options, so the button is disabled; OGG (3) enables
        // it.
        QTest::newRow("WAV") << "1" << false;
        QTest::newRow("TTA") << "8" << false;
        QTest::newRow("OGG") << "3" << true;
    }
    void formatOptionsButtonFollowsStoredFormat() {
        QFETCH(QString, format);
        QFETCH(bool, enabled);
        WriteStore({{"General", "OutFormat", format}});
        Start();
        // The stored number is the combo box index as it stands.
        QCOMPARE(frmMain->cbFormatSel->currentIndex(), format.toInt());
        QCOMPARE(frmMain->btnOutFormatOptions->isEnabled(), enabled);
    }

    void placeholderFolderSavesEmpty() {
        Start();
        // With the placeholder text set, ShowSameAsSource puts it in the folder field; exit must
        // store an empty folder, not that text.
        SameAsSourceText = "<Same as source>";
        frmMain->ShowSameAsSource();
        frmMain->FormClose();
        QCOMPARE(Stored("General", "OutDir"), QString());
    }

    void languageByName() {
        Start();
        // Only these two names are offered, so any other stored name has to fall back to one of
        // them.
        frmOptions->cbLanguages->addItems({"Deutsch", "English"});
        IniFile ini(tmp.filePath("lang.ini"));
        ini.WriteString("General", "Language", "Deutsch");
        LoadStyleAndLanguage(ini, *frmOptions);
        QCOMPARE(frmOptions->cbLanguages->currentText(), QString("Deutsch"));
        // A name not in the list selects "English", and saving then writes "English".
        ini.WriteString("General", "Language", "Klingon");
        LoadStyleAndLanguage(ini, *frmOptions);
        QCOMPARE(frmOptions->cbLanguages->currentText(), QString("English"));
        SaveStyleAndLanguage(ini, *frmOptions);
        QCOMPARE(ini.ReadString("General", "Language", ""), QString("English"));
        // With nothing selected the save writes an empty value; the read default "x" shows the key
        // is present and empty, not removed.
        frmOptions->cbLanguages->setCurrentIndex(-1);
        SaveStyleAndLanguage(ini, *frmOptions);
        QCOMPARE(ini.ReadString("General", "Language", "x"), QString());
    }

    void geometryRestored() {
        Start();
        frmMain->show();
        // The window manager may move the window, so the left edge is compared with where it
        // really is, while width and height must be exactly what was set.
        frmMain->setGeometry(40, 60, 700, 520);
        frmMain->FormClose();
        // The client area is stored: the frame is the window manager's.
        QCOMPARE(Stored("General", "PosLeft"), QString::number(frmMain->geometry().x()));
        QCOMPARE(Stored("General", "SizeWidth"), QString("700"));
        QCOMPARE(Stored("General", "SizeHeight"), QString("520"));
        // A second program restores the stored geometry exactly.
        const QRect saved = frmMain->geometry();
        Start();
        frmMain->show();
        QCOMPARE(frmMain->geometry(), saved);
        frmMain->hide();
    }

    // Maximised, the place of the normal state is stored, so that it comes back behind it.
    void maximisedWindowSavesItsNormalPlace() {
        Start();
        frmMain->show();
        // The normal place is set before maximising, and exit must store it instead of the
        // maximised geometry.
        frmMain->setGeometry(50, 70, 640, 480);
        frmMain->showMaximized();
        QTRY_VERIFY(frmMain->isMaximized());
        frmMain->FormClose();
        // The maximised flag is stored apart from the normal place, which a restart brings back
        // behind it.
        QCOMPARE(Stored("General", "Maximized"), QString("1"));
        QCOMPARE(Stored("General", "PosLeft"), QString("50"));
        QCOMPARE(Stored("General", "SizeWidth"), QString("640"));
        QCOMPARE(Stored("General", "SizeHeight"), QString("480"));
        frmMain->hide();
    }

    // The list comes back in its order, every row ticked, hidden rows included.
    void recentListRestored() {
        Start();
        // Two rows are given with false and one without; after the restart all three must come
        // back ticked.
        FillList({{"/music/", "b.mp3", false}, {"/music/", "a.ogg"}, {"/x/", "c.wv", false}});
        // A hidden row is still written to the list and comes back.
        frmMain->sg->setRowHidden(2, true);
        frmMain->FormClose();
        Start();
        QTableWidget* sg = frmMain->sg;
        QCOMPARE(sg->rowCount(), 3);
        const QStringList names{"b.mp3", "a.ogg", "c.wv"};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(sg->item(row, colName)->text(), names[row]);
            QVERIFY(frmMain->IsRowTicked(row));
            // Restored rows carry an icon, unlike the rows of a hand-over list.
            QVERIFY(!sg->item(row, colName)->icon().isNull());
        }
        // A restored list enables Convert.
        QVERIFY(frmMain->gbtnConvert->isEnabled());
    }

    void failedSaveIsReportedOnce() {
        Start();
        // The store points into /proc/self, where the missing folder cannot be made, so the exit
        // save fails.
        SettingsReg = std::make_unique<IniFile>("/proc/self/no-such/Sonivale.ini");
        MessageBoxRecorder boxes;
        frmMain->FormClose();
        // Exit writes many sections, yet the failure brings exactly one message, which names the
        // file.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].text.contains("/proc/self/no-such/Sonivale.ini"));
    }

    // A hand-over that is not hidden: the list, format and folder it names, and nothing
    // started; at exit only the root values are written.
    void visibleHandOver_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("index");
        // The format name is matched without regard to case; a name the program does not know
        // selects MP3.
        QTest::newRow("lower case") << "ogg" << int(fmtOGG);
        QTest::newRow("TTA") << "TTA" << int(fmtTTA);
        QTest::newRow("unknown") << "MP4" << int(fmtMP3);
    }
    void visibleHandOver() {
        QFETCH(QString, format);
        QFETCH(int, index);
        QDir().mkpath(DataFolderPath());
        QFile list(DataFolderPath() + "convertlist.lst");
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("8,3\r\n1,1,x.flac\r\n2,1,/in/\r\n1,2,y.wav\r\n2,2,/in/\r\n");
        list.close();
        // The hand-over names OGG or another format and /out/, while the store holds format 4 and
        // /stored/; the window must show the hand-over's values.
        WriteStore({{"", "QVConvertFromLarkspire", "1"},
                    {"", "QVConvertHidden", "0"},
                    {"", "QVConvertOutputFormat", format},
                    {"", "QVConvertOutputDir", "/out/"},
                    {"General", "OutFormat", "4"},
                    {"General", "OutDir", "/stored/"},
                    {"MP3", "Bitrate", "3"}});
        Start();
        QVERIFY(HandOverMode);
        QVERIFY(!HandOverHidden);
        // A visible hand-over starts nothing: neither the hidden-start timer nor the Winamp watch
        // runs.
        QVERIFY(!frmMain->TimerStartHidden->isActive());
        QVERIFY(!frmMain->TimerWinamp->isActive());
        QCOMPARE(frmMain->cbFormatSel->currentIndex(), index);
        QCOMPARE(frmMain->btnOutFormatOptions->isEnabled(), index != fmtTTA);
        QCOMPARE(frmMain->edOutDir->text(), QString("/out/"));
        QCOMPARE(frmMain->sg->rowCount(), 2);
        QVERIFY(frmMain->IsRowTicked(0) && frmMain->IsRowTicked(1));
        // Rows from a hand-over list have no icon, unlike restored recent rows.
        QVERIFY(frmMain->sg->item(0, colName)->icon().isNull());
        // Start clears both hand-over flags in the store, so a later start is an ordinary one.
        QCOMPARE(Stored("", "QVConvertFromLarkspire"), QString("0"));
        QCOMPARE(Stored("", "QVConvertHidden"), QString("0"));
        // The list file is left where it is.
        QVERIFY(list.exists());

        // A changed option that a full save would write; the checks below show it is not written.
        frmOptions->chbPrDelSource->setChecked(true);
        const QStringList before = IniFile(SettingsFilePath()).ReadSection("");
        frmMain->FormClose();
        IniFile after(SettingsFilePath());
        // After a hand-over exit only ProgramPath and Version join the root keys, General and MP3
        // keep only the keys WriteStore put there, RipCD is not written and no recent list is
        // saved.
        QCOMPARE(after.ReadSection(""), before + QStringList({"ProgramPath", "Version"}));
        QCOMPARE(after.ReadSection("General"), QStringList({"OutFormat", "OutDir"}));
        QCOMPARE(after.ReadSection("MP3"), QStringList{"Bitrate"});
        QVERIFY(!after.SectionExists("RipCD"));
        QVERIFY(!QFile::exists(RecentListPath()));
    }

    // A hidden hand-over naming a file that is no list (a note whose first line is blank): the
    // file is refused with a message, and the run that follows leaves it where it is.
    void handOverKeepsAFileThatIsNoList() {
        const QString note = tmp.filePath("note.txt");
        QFile f(note);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A blank first line is enough for the file to be refused as a list.
        f.write("\nShopping: milk, bread\nCall back on Monday\n");
        f.close();
        WriteStore({{"", "QVConvertFromLarkspire", "1"},
                    {"", "QVConvertHidden", "1"},
                    {"", "QVConvertListFileName", note}});
        // The recorder exists before Start, so it catches the message the start-up shows.
        MessageBoxRecorder boxes;
        Start();
        QCOMPARE(boxes.Texts(), QStringList{"File contains no data or corrupt file " + note});
        QVERIFY(frmMain->ListIsEmpty());
        // Closes any modal window the hidden run opens, so the call below returns.
        ModalCloser closer;
        // The timer's slot is called directly, without waiting for the timer.
        frmMain->TimerStartHiddenTimer();
        QVERIFY(QFile::exists(note));
        // The list file's name is cleared in the store, while the note itself stays.
        QCOMPARE(Stored("", "QVConvertListFileName"), QString());
    }
};

// QTEST_MAIN gives the application the windows and controls these tests build.
QTEST_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
