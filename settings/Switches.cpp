#include "settings/Switches.h"

#include "common/Shared.h"
#include "settings/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <initializer_list>
#include <utility>

namespace {

constexpr int OggRaiseAboveBitrate = 180; // kbit/s
constexpr int OggLowestRaisedIndex = 5;   // 24000 Hz and below are raised
constexpr int OggRaisedRate = 32000;

bool IsNumber(const QString& text) {
    static const QRegularExpression number("^-?[0-9]+$");
    return number.match(text).hasMatch();
}

// Appends `name` followed by `value` when the value is a number; an empty or damaged field
// would otherwise leave a bare switch that swallows the next argument.
bool AddNumber(QString& out, const char* name, const QString& value) {
    if (!IsNumber(value))
        return false;
    out += QLatin1String(name) + value;
    return true;
}

void AddIf(QString& out, const QAbstractButton* control, const char* name) {
    if (control->isChecked())
        out += QLatin1String(name);
}

void AddNumberIf(QString& out, const QAbstractButton* control, const char* name,
                 const QLineEdit* value) {
    if (control->isChecked())
        AddNumber(out, name, value->text());
}

QString FirstWord(const QString& text) {
    return text.section(' ', 0, 0);
}

QString SelectedText(const QComboBox* list, int defaultIndex) {
    return list->itemText(SelectorIndex(list, defaultIndex));
}

// The lame filter pair: a frequency, then its width only when the frequency went in.
void AddFilter(QString& out, const QCheckBox* enable, const QLineEdit* value, const char* name,
               const QCheckBox* widthEnable, const QLineEdit* width, const char* widthName) {
    if (!enable->isChecked() || value->text() == "0")
        return;
    if (!AddNumber(out, name, value->text()))
        return;
    if (widthEnable->isChecked() && width->text() != "0")
        AddNumber(out, widthName, width->text());
}

// The switch of the first checked button of a group, or null when none is checked.
const char*
CheckedSwitch(std::initializer_list<std::pair<const QRadioButton*, const char*>> group) {
    for (const auto& [button, name] : group)
        if (button->isChecked())
            return name;
    return nullptr;
}

} // namespace

QString BuildMp3Switches(const TfrmOptions& f) {
    QString s;
    AddNumber(s, " -b ", FirstWord(f.lblCurBitrate->text()));
    if (const char* mode = CheckedSwitch({{f.rbMp3Stereo, " -m s"},
                                          {f.rbMp3JStereo, " -m j"},
                                          {f.rbMp3FJStereo, " -m f"},
                                          {f.rbMp3Mono, " -m m"}}))
        s += QLatin1String(mode);
    AddIf(s, f.rbMp3SpeedOptim, " -f");
    AddIf(s, f.rbMp3QualOptim, " -h");
    AddIf(s, f.chbMp3CrcCheck, " -p");
    AddIf(s, f.chbMp3CopyFlag, " -o");
    AddIf(s, f.chbMp3CopyrightFlag, " -c");
    if (f.cbMp3VBR->isChecked()) {
        if (f.chbMp3UseABR->isChecked())
            AddNumber(s, " --abr ", f.edMp3TargetABR->text());
        else
            AddNumber(s, " -V ", f.edMp3VBRQual->text());
        AddNumber(s, " -B ", FirstWord(f.lblMp3VBRBitrate->text()));
        AddIf(s, f.chbMp3EnforceBitrate, " -F");
        AddIf(s, f.chbMp3DisableVBRTag, " -t");
    }
    AddIf(s, f.chbMp3BlockTypes, " -d");
    AddIf(s, f.chbMp3DisFiltering, " -k");
    AddIf(s, f.chbMp3DisReserv, " --nores");
    AddIf(s, f.chbMp3DisBlocks, " --noshort");
    AddIf(s, f.chbMp3IsoMpeg, " --strictly-enforce-ISO");
    static const char* const ath[] = {"", " --athonly", " --noath", " --athshort"};
    const int athIndex = SelectorIndex(f.cbMp3ATH, OptionDefaults::Mp3ATH);
    s += QLatin1String(athIndex < int(std::size(ath)) ? ath[athIndex] : "");
    if (SelectorIndex(f.cbMp3QLev, OptionDefaults::Mp3QLev) != 0)
        s += " -q " + SelectedText(f.cbMp3QLev, OptionDefaults::Mp3QLev);
    if (SelectorIndex(f.cbMp3OutFreq, OptionDefaults::Mp3OutFreq) != 0)
        s += " --resample " + FirstWord(SelectedText(f.cbMp3OutFreq, OptionDefaults::Mp3OutFreq));
    AddFilter(s, f.chbMp3HighFilt, f.edMp3HighFilt, " --highpass ", f.chbMp3HighWidth,
              f.edMp3HighWidth, " --highpass-width ");
    AddFilter(s, f.chbMp3LowFilt, f.edMp3LowFilt, " --lowpass ", f.chbMp3LowWidth, f.edMp3LowWidth,
              " --lowpass-width ");
    return s;
}

bool OggResampleRaised(const TfrmOptions& f) {
    bool ok = false;
    const int nominal = f.edOggBitrate->text().toInt(&ok);
    return ok && IsNumber(f.edOggBitrate->text()) && nominal > OggRaiseAboveBitrate &&
           SelectorIndex(f.cbOggResample, OptionDefaults::OggResample) <= OggLowestRaisedIndex;
}

int OggResampleRate(const TfrmOptions& f) {
    if (OggResampleRaised(f))
        return OggRaisedRate;
    return OggResampleRates[SelectorIndex(f.cbOggResample, OptionDefaults::OggResample)];
}

QString BuildOggSwitches(const TfrmOptions& f) {
    QString s;
    if (f.chbOggQuality->isChecked()) {
        AddNumber(s, " -q", f.edOggQuality->text());
    } else {
        AddNumberIf(s, f.chbOggBitrMin, " -m", f.edOggMinBitrate);
        AddNumberIf(s, f.chbOggBitrMax, " -M", f.edOggMaxBitrate);
    }
    AddNumberIf(s, f.chbOggBitrate, " -b", f.edOggBitrate);
    AddIf(s, f.chbOggBitrManage, " --managed");
    if (f.chbOggResample->isChecked())
        s += " --resample " + QString::number(OggResampleRate(f));
    AddIf(s, f.chbOggStereoMono, " --downmix");
    return s;
}

QString BuildFlacSwitches(const TfrmOptions& f) {
    if (f.chbFlacDefaultLevel->isChecked())
        return " -" + QString::number(
                          SelectorIndex(f.cbFlacDefaultLevel, OptionDefaults::FlacDefaultLevel));
    QString s;
    if (f.chbFlacBlocksize->isChecked())
        AddNumber(s, " -b ", SelectedText(f.cbFlacBlocksize, OptionDefaults::FlacBlocksize));
    if (f.chbFlacResidual->isChecked() && IsNumber(f.edFlacResidualMin->text()) &&
        IsNumber(f.edFlacResidualMax->text()))
        s += " -r " + f.edFlacResidualMin->text() + "," + f.edFlacResidualMax->text();
    AddIf(s, f.chbFlacMidSideEach, " -m");
    AddIf(s, f.chbFlacMidSideAll, " -M");
    AddIf(s, f.chbFlacExhaustive, " -e");
    AddNumberIf(s, f.chbFlacMaxLpc, " -l ", f.edFlacLpcOrder);
    return s;
}

QString BuildApeSwitches(const TfrmOptions& f, const QString& previous) {
    const char* level = CheckedSwitch({{f.raApeFast, " -c1000"},
                                       {f.raApeNormal, " -c2000"},
                                       {f.raApeHight, " -c3000"},
                                       {f.raApeExtraHight, " -c4000"},
                                       {f.raApeInsane, " -c5000"}});
    return level ? QString::fromLatin1(level) : previous;
}

QString BuildMpcSwitches(const TfrmOptions& f) {
    const char* quality = CheckedSwitch({{f.raMpcThumb, " --thumb"},
                                         {f.raMpcRadio, " --radio"},
                                         {f.raMpcStandard, " --standard"},
                                         {f.raMpcXtreme, " --xtreme"}});
    return quality ? QString::fromLatin1(quality) : QString();
}

QString BuildSpxSwitches(const TfrmOptions& f) {
    QString s;
    AddNumber(s, " --quality ", f.edSpxQual->text());
    AddNumber(s, " --comp ", f.edSpxComplex->text());
    AddNumber(s, " --nframes ", f.edSpxFrames->text());
    AddNumberIf(s, f.chbSpxBitrate, " -bitrate", f.edSpxBitrate);
    AddIf(s, f.chbSpxVbr, " -vbr");
    AddIf(s, f.chbSpxVoice, " -vad");
    AddIf(s, f.chbSpxTransmis, " -dtx");
    AddIf(s, f.chbSpxDenoise, " -denoise");
    AddIf(s, f.chbSpxGain, " -agc");
    return s;
}

QString BuildWvSwitches(const TfrmOptions& f) {
    QString s = f.raWvFastMode->isChecked() ? " -f" : " -h";
    AddNumberIf(s, f.chbWvHybridEnable, " -b", f.edWvBitrate);
    AddIf(s, f.chbWvMaxHybrid, " -cc");
    AddIf(s, f.chbWvPeakNoise, " -n");
    AddIf(s, f.chbWvPractStorage, " -p");
    AddIf(s, f.chbWvGenRiff, " -r");
    AddIf(s, f.chbWvStoreMd5, " -m");
    return s;
}

QString BuildAacSwitches(const TfrmOptions& f) {
    QString s;
    AddNumber(s, " -q ", f.edAacQuality->text());
    AddNumberIf(s, f.chbAacBitrate, " -b ", f.edAacBitrate);
    AddNumberIf(s, f.chbAacFrequency, " -c ", f.edAacFrequency);
    return s;
}

void BuildSwitchStrings(const TfrmOptions& f) {
    Mp3Switches = BuildMp3Switches(f);
    OggSwitches = BuildOggSwitches(f);
    FlacSwitches = BuildFlacSwitches(f);
    ApeSwitches = BuildApeSwitches(f, ApeSwitches);
    MpcSwitches = BuildMpcSwitches(f);
    SpxSwitches = BuildSpxSwitches(f);
    WvSwitches = BuildWvSwitches(f);
    AacSwitches = BuildAacSwitches(f);
}

CommandOptions CommandOptionsFrom(const TfrmOptions* f) {
    CommandOptions o;
    o.mp3Switches = Mp3Switches;
    o.oggSwitches = OggSwitches;
    o.flacSwitches = FlacSwitches;
    o.apeSwitches = ApeSwitches;
    o.mpcSwitches = MpcSwitches;
    o.spxSwitches = SpxSwitches;
    o.wvSwitches = WvSwitches;
    o.aacSwitches = AacSwitches;
    if (f) {
        o.aacContainer = SelectorIndex(f->cbAacContainer, OptionDefaults::AacContainer);
        o.oggResample = f->chbOggResample->isChecked();
        o.oggBitrate = f->edOggBitrate->text();
        o.oggResampleIndex = SelectorIndex(f->cbOggResample, OptionDefaults::OggResample);
        o.apeConvertLevel =
            f->cmbApeConvert->itemText(SelectorIndex(f->cmbApeConvert, OptionDefaults::ApeConvert));
    }
    return o;
}

ConversionOptions ConversionOptionsFrom(const TfrmOptions* f) {
    ConversionOptions o;
    o.commands = CommandOptionsFrom(f);
    if (!f)
        return o;
    o.outputExists = SelectorIndex(f->cbOutputExists, OptionDefaults::OutputExists);
    o.completionAction = SelectorIndex(f->cbConvComplete, OptionDefaults::ConvComplete);
    o.copyTags = f->chbPrCopyTags->isChecked();
    o.deleteSource = f->chbPrDelSource->isChecked();
    o.clearList = f->chbPrClearGrid->isChecked();
    o.wmaAttributes = SelectorIndex(f->cbWmaAttributes, OptionDefaults::WmaAttributes);
    return o;
}
