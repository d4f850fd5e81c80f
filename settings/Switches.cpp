/*
 * Reads the options dialog's controls into per-encoder value structs and turns them into the
 * shared switch strings for each encoder. SwitchValuesFrom gathers the values: each MP3, Ogg,
 * FLAC, Speex, WavPack and AAC page has a reader here, and the APE and MPC radio groups are read
 * inline. BuildSwitchStrings passes those values to the Build functions and stores the results in
 * the shared strings. CommandOptionsFrom and ConversionOptionsFrom copy the shared strings as they
 * stand, so BuildSwitchStrings must run first for them to reflect the dialog. With no dialog they
 * return only the strings, and all other fields keep their defaults.
 */
#include "settings/Switches.h"

#include "common/Shared.h"
#include "settings/Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Text up to the first space, or the whole text when there is none. For example, "44100 Hz" gives
// "44100".
QString FirstWord(const QString& text) {
    return text.section(' ', 0, 0);
}

// Text of the item at the index SelectorIndex reports for the list and its default, rather than
// the list's own current index.
QString SelectedText(const QComboBox* list, int defaultIndex) {
    return list->itemText(SelectorIndex(list, defaultIndex));
}

// The choice of the first checked button of a group, or `none` when none is checked.
template <typename Choice>
Choice CheckedChoice(std::initializer_list<std::pair<const QRadioButton*, Choice>> group,
                     Choice none) {
    // Buttons are checked in list order, so when more than one is checked the earliest one in the
    // list decides.
    for (const auto& [button, choice] : group)
        if (button->isChecked())
            return choice;
    return none;
}

Mp3SwitchValues Mp3ValuesFrom(const TfrmOptions& f) {
    using V = Mp3SwitchValues;
    V v;
    // The slider's position is not itself the bitrate; it goes through Mp3Bitrate. The VBR slider
    // below is read the same way.
    v.bitrate = Mp3Bitrate(f.tbMp3CurBitrate->value());
    v.mode = CheckedChoice<V::Mode>({{f.rbMp3Stereo, V::Stereo},
                                     {f.rbMp3JStereo, V::JointStereo},
                                     {f.rbMp3FJStereo, V::ForcedJointStereo},
                                     {f.rbMp3Mono, V::Mono}},
                                    V::DefaultMode);
    v.optimization = CheckedChoice<V::Optimization>(
        {{f.rbMp3SpeedOptim, V::SpeedOptimization}, {f.rbMp3QualOptim, V::QualityOptimization}},
        V::NoOptimization);
    v.crcCheck = f.chbMp3CrcCheck->isChecked();
    v.copyFlag = f.chbMp3CopyFlag->isChecked();
    v.copyrightFlag = f.chbMp3CopyrightFlag->isChecked();
    v.vbr = f.cbMp3VBR->isChecked();
    v.useAbr = f.chbMp3UseABR->isChecked();
    v.enforceBitrate = f.chbMp3EnforceBitrate->isChecked();
    v.disableVbrTag = f.chbMp3DisableVBRTag->isChecked();
    v.vbrQuality = f.edMp3VBRQual->text();
    v.targetAbr = f.edMp3TargetABR->text();
    v.vbrBitrate = Mp3Bitrate(f.tbMp3VBR->value());
    v.blockTypes = f.chbMp3BlockTypes->isChecked();
    v.disableFiltering = f.chbMp3DisFiltering->isChecked();
    v.disableReservoir = f.chbMp3DisReserv->isChecked();
    v.disableShortBlocks = f.chbMp3DisBlocks->isChecked();
    v.isoMpeg = f.chbMp3IsoMpeg->isChecked();
    // The list index is clamped to 0 through AthShortBlocks, so an index past the last item still
    // casts to a valid Ath value.
    v.ath = V::Ath(
        std::clamp(SelectorIndex(f.cbMp3ATH, OptionDefaults::Mp3ATH), 0, int(V::AthShortBlocks)));
    // The first item of both lists is the encoder's default; the q level items are 0 to 9.
    v.qualityLevel = SelectorIndex(f.cbMp3QLev, OptionDefaults::Mp3QLev) - 1;
    // The first item leaves outputRate as Mp3SwitchValues initialises it. Any other item
    // contributes only its first word.
    if (SelectorIndex(f.cbMp3OutFreq, OptionDefaults::Mp3OutFreq) != 0)
        v.outputRate = FirstWord(SelectedText(f.cbMp3OutFreq, OptionDefaults::Mp3OutFreq));
    v.highpass = f.chbMp3HighFilt->isChecked();
    v.highpassFreq = f.edMp3HighFilt->text();
    v.highpassWidthOn = f.chbMp3HighWidth->isChecked();
    v.highpassWidth = f.edMp3HighWidth->text();
    v.lowpass = f.chbMp3LowFilt->isChecked();
    v.lowpassFreq = f.edMp3LowFilt->text();
    v.lowpassWidthOn = f.chbMp3LowWidth->isChecked();
    v.lowpassWidth = f.edMp3LowWidth->text();
    return v;
}

OggSwitchValues OggValuesFrom(const TfrmOptions& f) {
    OggSwitchValues v;
    v.qualityOn = f.chbOggQuality->isChecked();
    v.quality = f.edOggQuality->text();
    v.minimumOn = f.chbOggBitrMin->isChecked();
    v.minimum = f.edOggMinBitrate->text();
    v.maximumOn = f.chbOggBitrMax->isChecked();
    v.maximum = f.edOggMaxBitrate->text();
    v.nominalOn = f.chbOggBitrate->isChecked();
    v.nominal = f.edOggBitrate->text();
    v.managed = f.chbOggBitrManage->isChecked();
    v.resample = f.chbOggResample->isChecked();
    // The selected index is used directly as a position in OggResampleRates, so the list's items
    // must line up with that table.
    v.resampleRate = OggResampleRates[SelectorIndex(f.cbOggResample, OptionDefaults::OggResample)];
    v.downmix = f.chbOggStereoMono->isChecked();
    return v;
}

FlacSwitchValues FlacValuesFrom(const TfrmOptions& f) {
    FlacSwitchValues v;
    v.defaultLevelOn = f.chbFlacDefaultLevel->isChecked();
    v.defaultLevel = SelectorIndex(f.cbFlacDefaultLevel, OptionDefaults::FlacDefaultLevel);
    v.blocksizeOn = f.chbFlacBlocksize->isChecked();
    // Block size is parsed from the item text. QString::toInt returns 0 when the text is not a
    // whole number.
    v.blocksize = SelectedText(f.cbFlacBlocksize, OptionDefaults::FlacBlocksize).toInt();
    v.residualOn = f.chbFlacResidual->isChecked();
    v.residualMin = f.edFlacResidualMin->text();
    v.residualMax = f.edFlacResidualMax->text();
    v.midSideEach = f.chbFlacMidSideEach->isChecked();
    v.midSideAll = f.chbFlacMidSideAll->isChecked();
    v.exhaustive = f.chbFlacExhaustive->isChecked();
    v.maxLpcOn = f.chbFlacMaxLpc->isChecked();
    v.lpcOrder = f.edFlacLpcOrder->text();
    return v;
}

SpxSwitchValues SpxValuesFrom(const TfrmOptions& f) {
    SpxSwitchValues v;
    v.quality = f.edSpxQual->text();
    v.complexity = f.edSpxComplex->text();
    v.frames = f.edSpxFrames->text();
    v.bitrateOn = f.chbSpxBitrate->isChecked();
    v.bitrate = f.edSpxBitrate->text();
    v.vbr = f.chbSpxVbr->isChecked();
    v.voiceDetection = f.chbSpxVoice->isChecked();
    v.dtx = f.chbSpxTransmis->isChecked();
    v.denoise = f.chbSpxDenoise->isChecked();
    v.gainControl = f.chbSpxGain->isChecked();
    return v;
}

WvSwitchValues WvValuesFrom(const TfrmOptions& f) {
    WvSwitchValues v;
    v.fastMode = f.raWvFastMode->isChecked();
    v.hybrid = f.chbWvHybridEnable->isChecked();
    v.hybridBitrate = f.edWvBitrate->text();
    v.maxHybrid = f.chbWvMaxHybrid->isChecked();
    v.peakNoise = f.chbWvPeakNoise->isChecked();
    v.practicalFloat = f.chbWvPractStorage->isChecked();
    v.newRiffHeader = f.chbWvGenRiff->isChecked();
    v.storeMd5 = f.chbWvStoreMd5->isChecked();
    return v;
}

AacSwitchValues AacValuesFrom(const TfrmOptions& f) {
    AacSwitchValues v;
    v.quality = f.edAacQuality->text();
    v.bitrateOn = f.chbAacBitrate->isChecked();
    v.bitrate = f.edAacBitrate->text();
    v.bandwidthOn = f.chbAacFrequency->isChecked();
    v.bandwidth = f.edAacFrequency->text();
    return v;
}

} // namespace

SwitchValues SwitchValuesFrom(const TfrmOptions& f) {
    SwitchValues v;
    v.mp3 = Mp3ValuesFrom(f);
    v.ogg = OggValuesFrom(f);
    v.flac = FlacValuesFrom(f);
    // The five APE radio buttons map to levels 1000 to 5000; with none checked the level is 0.
    v.ape.level = CheckedChoice<int>({{f.raApeFast, 1000},
                                      {f.raApeNormal, 2000},
                                      {f.raApeHight, 3000},
                                      {f.raApeExtraHight, 4000},
                                      {f.raApeInsane, 5000}},
                                     0);
    using Mpc = MpcSwitchValues;
    // MPC quality takes the first checked preset, or NoQuality when no preset button is checked.
    v.mpc.quality = CheckedChoice<Mpc::Quality>({{f.raMpcThumb, Mpc::Thumb},
                                                 {f.raMpcRadio, Mpc::Radio},
                                                 {f.raMpcStandard, Mpc::Standard},
                                                 {f.raMpcXtreme, Mpc::Xtreme}},
                                                Mpc::NoQuality);
    v.spx = SpxValuesFrom(f);
    v.wv = WvValuesFrom(f);
    v.aac = AacValuesFrom(f);
    return v;
}

// Rewrites all eight shared switch strings from the dialog's current state.
void BuildSwitchStrings(const TfrmOptions& f) {
    const SwitchValues v = SwitchValuesFrom(f);
    Mp3Switches = BuildMp3Switches(v.mp3);
    OggSwitches = BuildOggSwitches(v.ogg);
    FlacSwitches = BuildFlacSwitches(v.flac);
    // Unlike the other encoders, APE's builder also receives the current ApeSwitches string along
    // with the new values.
    ApeSwitches = BuildApeSwitches(v.ape, ApeSwitches);
    MpcSwitches = BuildMpcSwitches(v.mpc);
    SpxSwitches = BuildSpxSwitches(v.spx);
    WvSwitches = BuildWvSwitches(v.wv);
    AacSwitches = BuildAacSwitches(v.aac);
}

// Copies the shared strings whether or not a dialog is given. The container, Ogg resample, nominal
// bitrate and APE convert-level fields are read only when f is not null.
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

// Without a dialog, returns the command options with every conversion field left at its default.
ConversionOptions ConversionOptionsFrom(const TfrmOptions* f) {
    ConversionOptions o;
    o.commands = CommandOptionsFrom(f);
    if (!f)
        return o;
    // Stored as list indexes, as SelectorIndex reports them, not as item texts.
    o.outputExists = SelectorIndex(f->cbOutputExists, OptionDefaults::OutputExists);
    o.completionAction = SelectorIndex(f->cbConvComplete, OptionDefaults::ConvComplete);
    o.copyTags = f->chbPrCopyTags->isChecked();
    o.deleteSource = f->chbPrDelSource->isChecked();
    o.clearList = f->chbPrClearGrid->isChecked();
    o.wmaAttributes = SelectorIndex(f->cbWmaAttributes, OptionDefaults::WmaAttributes);
    return o;
}
