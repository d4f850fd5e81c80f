/*
 * Moves option values between the settings file and the controls of the options dialog. Each
 * StoredValue names a section, a key, a control and a default text. Loader writes a stored text
 * into whichever kind of control the value holds, and Saver turns the control's state back into
 * text with the same encoding, so a saved state loads back unchanged. The interface style and the
 * language are loaded separately, because their change handlers must run after the lists are set.
 * RipCDSettings reads and writes a plain struct in section "RipCD" without touching the dialog.
 */
#include "settings/SettingsStore.h"

#include "platform/IniFile.h"
#include "settings/Options.h"
#include "settings/Styles.h"
#include "settings/UpDown.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QValidator>
#include <algorithm>

namespace {

// The highest output-format index that RipCDSettings::Load accepts: a stored 14 becomes 10, and a
// stored -2 becomes 0.
constexpr int LastOutputFormat = 10; // AAC
const QString General = QStringLiteral("General");
// Used both as the name read when no language is stored and as the fallback when the stored name
// is not in the list.
const QString DefaultLanguage = QStringLiteral("English");

// An integer as the store holds it; `def` when the text is not one.
int ParseInteger(const QString& text, int def) {
    // Leading and trailing spaces are ignored, so " 12 " gives 12. Text that is not a whole
    // decimal number, including empty text and numbers beyond int range, gives `def`.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : def;
}

// The flag encoding shared by check boxes, menu items and two-button groups.
QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Clamps an index into a list of `count` items: 12 in 5 items gives 4, and -3 gives 0. The max
// keeps the upper bound at 0 for an empty list, since std::clamp needs its low bound not above its
// high bound.
int IndexWithin(int index, int count) {
    return std::clamp(index, 0, std::max(count - 1, 0));
}

// An edit with a validator (a numeric edit) takes only what a user could have typed into it.
bool EditTakes(const QLineEdit* edit, const QString& text) {
    // Text longer than maxLength is refused before the validator is consulted.
    if (edit->maxLength() < text.size())
        return false;
    const QValidator* validator = edit->validator();
    if (!validator)
        return true;
    // validate may change the text and the position it is given, hence the copy. Only Acceptable
    // passes, so Intermediate text, which a validator reports for input that is not yet complete,
    // is refused.
    QString copy = text;
    int pos = 0;
    return validator->validate(copy, pos) == QValidator::Acceptable;
}

// Returns the index of the first checked button, or -1 when none is checked; Saver turns -1 into
// the default.
int CheckedIndex(const RadioGroup& group) {
    for (std::size_t i = 0; i < group.buttons.size(); ++i)
        if (group.buttons[i]->isChecked())
            return int(i);
    return -1;
}

// Puts one stored text into a control; std::visit picks the overload by the kind of control the
// value holds. The struct holds only references, so it must not outlive the call that built it.
struct Loader {
    const QString& text;
    const QString& def;

    // Parses the stored text as a number, then the default, then falls back to 0: text "x" with
    // default "11" gives 11.
    int Integer() const { return ParseInteger(text, ParseInteger(def, 0)); }
    // Any nonzero number counts as on, so "2" checks a box.
    bool Bool() const { return Integer() != 0; }

    void operator()(QCheckBox* box) const { box->setChecked(Bool()); }
    void operator()(QAction* item) const { item->setChecked(Bool()); }
    // An empty list keeps its state. Otherwise an out-of-range index is pulled to the nearest
    // item, so 20 in a 12-item list selects item 11.
    void operator()(QComboBox* list) const {
        if (list->count() > 0)
            list->setCurrentIndex(IndexWithin(Integer(), list->count()));
    }
    // A position outside the bar's range is pulled to the nearer end.
    void operator()(QSlider* bar) const {
        bar->setValue(std::clamp(Integer(), bar->minimum(), bar->maximum()));
    }
    void operator()(UpDown* upDown) const { upDown->SetPosition(Integer()); }
    // The stored text is used only if the edit could accept it; otherwise the default goes in
    // without being checked.
    void operator()(QLineEdit* edit) const { edit->setText(EditTakes(edit, text) ? text : def); }
    void operator()(const RadioGroup& group) const {
        if (group.buttons.empty())
            return;
        // A flag group maps off to its first button and on to its second, so WV "ModeHigh" "1" or
        // "5" checks raWvHightMode. Other groups take the clamped number, so MP3 "Mode" "9" checks
        // rbMp3DefMode.
        const int index = group.flag ? int(Bool()) : Integer();
        group.buttons[IndexWithin(index, int(group.buttons.size()))]->setChecked(true);
    }
    // Matches the item's exact text, not its position, so APE ConvertLevel "3000" finds its item
    // wherever it sits. An unknown text falls back to the default's item; if that is missing too,
    // the selection is left as it was.
    void operator()(const ListText& choice) const {
        int index = choice.list->findText(text);
        if (index < 0)
            index = choice.list->findText(def);
        if (index >= 0)
            choice.list->setCurrentIndex(index);
    }
};

// The reverse of Loader: it gives the text that Loader would turn back into the control's present
// state.
struct Saver {
    const QString& def;

    QString operator()(QCheckBox* box) const { return Flag(box->isChecked()); }
    QString operator()(QAction* item) const { return Flag(item->isChecked()); }
    // With no item selected, the default's index is written instead of -1.
    QString operator()(QComboBox* list) const {
        return QString::number(SelectorIndex(list, ParseInteger(def, 0)));
    }
    QString operator()(QSlider* bar) const { return QString::number(bar->value()); }
    QString operator()(UpDown* upDown) const { return QString::number(upDown->Position()); }
    // Written exactly as it stands, with no check; Loader checks it when it is read back in.
    QString operator()(QLineEdit* edit) const { return edit->text(); }
    QString operator()(const RadioGroup& group) const {
        const int index = CheckedIndex(group);
        if (index < 0)
            return def;
        // A two-button flag group writes "1" only when its second button is checked.
        return group.flag ? Flag(index == 1) : QString::number(index);
    }
    QString operator()(const ListText& choice) const {
        // Writes the item's text, since Loader finds items by text; with no selection, the default
        // text is written.
        return choice.list->currentIndex() >= 0 ? choice.list->currentText() : def;
    }
};

} // namespace

// Reads the key's text with value.def as the fallback, then hands both texts to Loader, so a text
// the control refuses can still fall back to the default.
void LoadStoredValue(const IniFile& store, const StoredValue& value) {
    const QString text = store.ReadString(value.section, value.key, value.def);
    std::visit(Loader{text, value.def}, value.control);
}

QString StoredText(const StoredValue& value) {
    return std::visit(Saver{value.def}, value.control);
}

void SaveStoredValue(IniFile& store, const StoredValue& value) {
    store.WriteString(value.section, value.key, StoredText(value));
}

// Values are loaded in list order, so if two entries name the same control, the later one wins.
void LoadStoredValues(const IniFile& store, const std::vector<StoredValue>& values) {
    for (const StoredValue& v : values)
        LoadStoredValue(store, v);
}

void SaveStoredValues(IniFile& store, const std::vector<StoredValue>& values) {
    for (const StoredValue& v : values)
        SaveStoredValue(store, v);
}

// Values of the program page in section "General". Their defaults match OptionDefaults where both
// exist; for example, DestExist "2" is Ask.
std::vector<StoredValue> ProgramPageValues(TfrmOptions& f) {
    return {
        // No media-player program is assumed: the user names one.
        {"General", "Winamp", f.edWinAmp, ""},
        {"General", "DestExist", f.cbOutputExists, "2"},
        {"General", "ConvComplete", f.cbConvComplete, "0"},
        {"General", "ClearGrid", f.chbPrClearGrid, "1"},
        {"General", "DelSource", f.chbPrDelSource, "0"},
        {"General", "CopyTags", f.chbPrCopyTags, "1"},
    };
}

// Values of every encoder page, one section per format. The key names are what the file holds, so
// renaming a key leaves its old value unread. Several defaults repeat OptionDefaults: MP3 Bitrate
// "11", VBRBitrate "17", WMA Attribute "4", OGG Resample "7", FLAC CompressionLevel "5" and
// BlockSize "2".
std::vector<StoredValue> EncoderPageValues(TfrmOptions& f) {
    return {
        {"MP3", "Bitrate", f.tbMp3CurBitrate, "11"},
        {"MP3", "Mode",
         RadioGroup{{f.rbMp3Stereo, f.rbMp3JStereo, f.rbMp3FJStereo, f.rbMp3Mono, f.rbMp3DefMode}},
         "1"},
        {"MP3", "Optimization", RadioGroup{{f.rbMp3NoneOptim, f.rbMp3SpeedOptim, f.rbMp3QualOptim}},
         "0"},
        {"MP3", "CRCChecksum", f.chbMp3CrcCheck, "0"},
        {"MP3", "CopyFlag", f.chbMp3CopyFlag, "0"},
        {"MP3", "CopyrightFlag", f.chbMp3CopyrightFlag, "0"},
        {"MP3", "EnableVBR", f.cbMp3VBR, "0"},
        {"MP3", "VBRBitrate", f.tbMp3VBR, "17"},
        {"MP3", "VBRQuality", f.udMp3VBRQual, "4"},
        {"MP3", "WriteVRBTag", f.chbMp3DisableVBRTag, "0"},
        {"MP3", "EnforceMinBitrate", f.chbMp3EnforceBitrate, "0"},
        {"MP3", "UseABR", f.chbMp3UseABR, "0"},
        {"MP3", "BlockDiffer", f.chbMp3BlockTypes, "0"},
        {"MP3", "AllFiltering", f.chbMp3DisFiltering, "0"},
        {"MP3", "BitReservoir", f.chbMp3DisReserv, "0"},
        {"MP3", "ShortBlocks", f.chbMp3DisBlocks, "0"},
        {"MP3", "CopyISOMPEG", f.chbMp3IsoMpeg, "0"},
        {"MP3", "ATH", f.cbMp3ATH, "0"},
        {"MP3", "qLevel", f.cbMp3QLev, "0"},
        {"MP3", "OutputFreq", f.cbMp3OutFreq, "0"},
        {"MP3", "EnableHighpass", f.chbMp3HighFilt, "0"},
        {"MP3", "ValueHighpass", f.edMp3HighFilt, "0"},
        {"MP3", "EnableHighpassWidth", f.chbMp3HighWidth, "0"},
        {"MP3", "ValueHighpassWidth", f.edMp3HighWidth, "0"},
        {"MP3", "EnableLowpass", f.chbMp3LowFilt, "0"},
        {"MP3", "ValueLowpass", f.edMp3LowFilt, "0"},
        {"MP3", "EnableLowpassWidth", f.chbMp3LowWidth, "0"},
        {"MP3", "ValueLowpassWidth", f.edMp3LowWidth, "0"},
        {"MP3", "TargetABR", f.udMp3TargetABR, "256"},

        {"WMA", "Attribute", f.cbWmaAttributes, "4"},

        {"OGG", "EnbBitrate", f.chbOggBitrate, "0"},
        {"OGG", "Bitrate", f.udOggBitrate, "192"},
        {"OGG", "EnbMinBitrate", f.chbOggBitrMin, "0"},
        {"OGG", "MinBitrate", f.udOggMinBitrate, "64"},
        {"OGG", "MaxBitrate", f.udOggMaxBitrate, "256"},
        {"OGG", "BitrateManaged", f.chbOggBitrManage, "0"},
        {"OGG", "EnbQuality", f.chbOggQuality, "0"},
        {"OGG", "Quality", f.udOggQuality, "3"},
        {"OGG", "EnbResample", f.chbOggResample, "0"},
        {"OGG", "Resample", f.cbOggResample, "7"},
        {"OGG", "StereoMono", f.chbOggStereoMono, "0"},
        {"OGG", "EnbMaxBitrate", f.chbOggBitrMax, "0"},

        {"FLAC", "DefCompressionLev", f.chbFlacDefaultLevel, "1"},
        {"FLAC", "CompressionLevel", f.cbFlacDefaultLevel, "5"},
        {"FLAC", "EnbBlockSize", f.chbFlacBlocksize, "0"},
        {"FLAC", "BlockSize", f.cbFlacBlocksize, "2"},
        {"FLAC", "EnResidual", f.chbFlacResidual, "0"},
        {"FLAC", "ResMin", f.udFlacResidualMin, "2"},
        {"FLAC", "ResMax", f.udFlacResidualMax, "2"},
        {"FLAC", "MidSideEach", f.chbFlacMidSideEach, "0"},
        {"FLAC", "MidSideAll", f.chbFlacMidSideAll, "0"},
        {"FLAC", "Exhaustive", f.chbFlacExhaustive, "0"},
        {"FLAC", "EnbMaxLpc", f.chbFlacMaxLpc, "0"},
        {"FLAC", "MaxLpc", f.udFlacLpcOrder, "0"},

        {"APE", "CompressMode",
         RadioGroup{{f.raApeFast, f.raApeNormal, f.raApeHight, f.raApeExtraHight, f.raApeInsane}},
         "3"},
        {"APE", "ConvertLevel", ListText{f.cmbApeConvert}, "3000"},

        {"MPC", "CompressMode",
         RadioGroup{{f.raMpcThumb, f.raMpcRadio, f.raMpcStandard, f.raMpcXtreme}}, "2"},
        {"MPC", "FadeInOut", f.chbMpcFade, "0"},
        {"MPC", "FadeInOutSec", f.udMpcFade, "3"},

        {"SPX", "Quality", f.udSpxQual, "8"},
        {"SPX", "Complexity", f.udSpxComplex, "3"},
        {"SPX", "EnbCustBitr", f.chbSpxBitrate, "0"},
        {"SPX", "CustBitrate", f.udSpxBitrate, "0"},
        {"SPX", "VBR", f.chbSpxVbr, "0"},
        {"SPX", "Voise", f.chbSpxVoice, "0"},
        {"SPX", "Transmission", f.chbSpxTransmis, "0"},
        {"SPX", "Denoise", f.chbSpxDenoise, "0"},
        {"SPX", "Gain", f.chbSpxGain, "0"},
        {"SPX", "Frames", f.udSpxFrames, "1"},

        {"WV", "ModeHigh", RadioGroup{{f.raWvFastMode, f.raWvHightMode}, true}, "1"},
        {"WV", "EnbHybrid", f.chbWvHybridEnable, "0"},
        {"WV", "Hybrid", f.udWvBitrate, "100"},
        {"WV", "MaxHybrid", f.chbWvMaxHybrid, "0"},
        {"WV", "PeakNoise", f.chbWvPeakNoise, "0"},
        {"WV", "PractStorage", f.chbWvPractStorage, "0"},
        {"WV", "GenRiff", f.chbWvGenRiff, "0"},
        {"WV", "StoreMd5", f.chbWvStoreMd5, "0"},

        {"AAC", "EnbABR", f.chbAacBitrate, "0"},
        {"AAC", "EnbBandwidth", f.chbAacFrequency, "0"},
        {"AAC", "Quality", f.udAacQuality, "100"},
        {"AAC", "ABR", f.udAacBitrate, "110"},
        {"AAC", "Bandwidth", f.udAacFrequency, "22050"},
        {"AAC", "Format", f.cbAacContainer, "0"},
    };
}

// The stored style is read only when section General exists; a missing or non-numeric ProgramStyle
// keeps style 4.
void LoadStyleAndLanguage(const IniFile& store, TfrmOptions& f) {
    int style = OptionDefaults::InterfaceStyle;
    if (store.SectionExists(General))
        style = ParseInteger(store.ReadString(General, "ProgramStyle", QString()), style);
    {
        // The list's signal is blocked and its handler is called by hand below, so the handler
        // runs exactly once, even when the index does not change.
        const QSignalBlocker quiet(f.cbInterfaceStyle);
        f.cbInterfaceStyle->setCurrentIndex(InterfaceStyleIndex(style));
    }
    f.cbInterfaceStyleChange();

    // Names match without regard to case, as the file names they come from.
    const auto find = [&f](const QString& name) {
        return f.cbLanguages->findText(name, Qt::MatchFixedString);
    };
    int language = find(store.ReadString(General, "Language", DefaultLanguage));
    if (language < 0)
        language = find(DefaultLanguage);
    // Neither is installed: the first language found, rather than a list showing one language
    // while the windows show another.
    if (language < 0 && f.cbLanguages->count() > 0 &&
        !f.cbLanguages->itemData(0).toString().isEmpty())
        language = 0;
    if (language < 0)
        return;
    {
        // Blocked for the same reason as the style list. The handler is then called only when the
        // chosen item names a file.
        const QSignalBlocker quiet(f.cbLanguages);
        f.cbLanguages->setCurrentIndex(language);
    }
    // The list's own "English" names no file: with no language files nothing is applied.
    if (!f.cbLanguages->itemData(language).toString().isEmpty())
        f.cbLanguagesChange();
}

// Writes the shown language name, which LoadStyleAndLanguage looks up by text, or no name when
// nothing is selected. It also writes the style list's index, or 4 when none is selected.
void SaveStyleAndLanguage(IniFile& store, const TfrmOptions& f) {
    store.WriteString(General, "Language",
                      f.cbLanguages->currentIndex() >= 0 ? f.cbLanguages->currentText()
                                                         : QString());
    store.WriteInteger(General, "ProgramStyle",
                       SelectorIndex(f.cbInterfaceStyle, OptionDefaults::InterfaceStyle));
}

// The output folder defaults to the user's music folder as QStandardPaths reports it.
RipCDSettings::RipCDSettings()
    : OutDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)) {}

// Each field passes its constructed value as the store's default. Only OutFormat is bounded, to
// 0..10.
RipCDSettings RipCDSettings::Load(const IniFile& store) {
    const QString s = QStringLiteral("RipCD");
    RipCDSettings r;
    r.OutFormat = std::clamp(store.ReadInteger(s, "OutFormat", r.OutFormat), 0, LastOutputFormat);
    r.OutDir = store.ReadString(s, "OutDir", r.OutDir);
    r.RefreshCDInfo = store.ReadBool(s, "RefreshCDInfo", r.RefreshCDInfo);
    r.RipToOneTrack = store.ReadBool(s, "RipToOneTrack", r.RipToOneTrack);
    r.CDDBServ = store.ReadString(s, "CDDBServ", r.CDDBServ);
    r.CDDBRenFiles = store.ReadBool(s, "CDDBRenFiles", r.CDDBRenFiles);
    return r;
}

// Writes the fields as they stand, under the same keys Load reads, with no clamping.
void RipCDSettings::Save(IniFile& store) const {
    const QString s = QStringLiteral("RipCD");
    store.WriteInteger(s, "OutFormat", OutFormat);
    store.WriteString(s, "OutDir", OutDir);
    store.WriteBool(s, "RefreshCDInfo", RefreshCDInfo);
    store.WriteBool(s, "RipToOneTrack", RipToOneTrack);
    store.WriteString(s, "CDDBServ", CDDBServ);
    store.WriteBool(s, "CDDBRenFiles", CDDBRenFiles);
}
