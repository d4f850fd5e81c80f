/*
 * Turns the plain encoder-page values into switch strings, one builder per encoder. The helpers
 * add a switch only when its flag is on and, for number fields, only when the text is a whole
 * decimal number. A blank or non-numeric field therefore drops the switch and its value together.
 */
#include "settings/switches/EncoderSwitches.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr int OggRaiseAboveBitrate = 180; // kbit/s
constexpr int OggHighestRaisedRate = 24000;
constexpr int OggRaisedRate = 32000;

bool IsNumber(const QString& text) {
    // Anchored at both ends, so "12" and "-3" match, while "", "+3", " 12" and "1.5" do not.
    static const QRegularExpression number("^-?[0-9]+$");
    return number.match(text).hasMatch();
}

// Appends `name` followed by `value` when the value is a number.
bool AddNumber(QString& out, const char* name, const QString& value) {
    if (!IsNumber(value))
        return false;
    // The name carries its own separator: " -b " gives " -b 192", while " -q" glues the value on
    // as " -q3".
    out += QLatin1String(name) + value;
    return true;
}

void AddIf(QString& out, bool on, const char* name) {
    if (on)
        out += QLatin1String(name);
}

void AddNumberIf(QString& out, bool on, const char* name, const QString& value) {
    if (on)
        AddNumber(out, name, value);
}

// The lame filter pair: a frequency, then its width only when the frequency went in.
void AddFilter(QString& out, bool on, const QString& value, const char* name, bool widthOn,
               const QString& width, const char* widthName) {
    // A frequency of "0" means no filter even when the box is checked, and a width of "0" likewise
    // leaves the width out.
    if (!on || value == "0")
        return;
    if (!AddNumber(out, name, value))
        return;
    if (widthOn && width != "0")
        AddNumber(out, widthName, width);
}

} // namespace

int Mp3Bitrate(int position) {
    // Position 14 gives 192; -3 clamps to index 0 (8 kbit/s), and 30 clamps to index 17 (320).
    return Mp3BitrateTable[std::clamp(position, 0, int(Mp3BitrateTable.size()) - 1)];
}

QString BuildMp3Switches(const Mp3SwitchValues& v) {
    QString s = " -b " + QString::number(v.bitrate);
    static const char* const modes[] = {"", " -m s", " -m j", " -m f", " -m m"};
    // mode indexes the table in enum order, so DefaultMode adds nothing and Mono adds " -m m".
    s += QLatin1String(modes[v.mode]);
    AddIf(s, v.optimization == Mp3SwitchValues::SpeedOptimization, " -f");
    AddIf(s, v.optimization == Mp3SwitchValues::QualityOptimization, " -h");
    AddIf(s, v.crcCheck, " -p");
    AddIf(s, v.copyFlag, " -o");
    AddIf(s, v.copyrightFlag, " -c");
    // Only with VBR on; the defaults give " -V 4 -B 320", and with useAbr set, " --abr 256 -B
    // 320".
    if (v.vbr) {
        if (v.useAbr)
            AddNumber(s, " --abr ", v.targetAbr);
        else
            AddNumber(s, " -V ", v.vbrQuality);
        s += " -B " + QString::number(v.vbrBitrate);
        AddIf(s, v.enforceBitrate, " -F");
        AddIf(s, v.disableVbrTag, " -t");
    }
    AddIf(s, v.blockTypes, " -d");
    AddIf(s, v.disableFiltering, " -k");
    AddIf(s, v.disableReservoir, " --nores");
    AddIf(s, v.disableShortBlocks, " --noshort");
    AddIf(s, v.isoMpeg, " --strictly-enforce-ISO");
    static const char* const ath[] = {"", " --athonly", " --noath", " --athshort"};
    s += QLatin1String(ath[v.ath]);
    if (v.qualityLevel >= 0)
        s += " -q " + QString::number(v.qualityLevel);
    if (!v.outputRate.isEmpty())
        s += " --resample " + v.outputRate;
    AddFilter(s, v.highpass, v.highpassFreq, " --highpass ", v.highpassWidthOn, v.highpassWidth,
              " --highpass-width ");
    AddFilter(s, v.lowpass, v.lowpassFreq, " --lowpass ", v.lowpassWidthOn, v.lowpassWidth,
              " --lowpass-width ");
    return s;
}

bool OggResampleRaised(const OggSwitchValues& v) {
    // Nominal "192" with a chosen 22050 Hz gives true, so the rate becomes 32000. Nominal "160",
    // or a chosen 44100, gives false. Nominal counts even when its checkbox is off.
    return IsNumber(v.nominal) && v.nominal.toInt() > OggRaiseAboveBitrate &&
           v.resampleRate <= OggHighestRaisedRate;
}

int OggResampleRate(const OggSwitchValues& v) {
    return OggResampleRaised(v) ? OggRaisedRate : v.resampleRate;
}

QString BuildOggSwitches(const OggSwitchValues& v) {
    QString s;
    // A quality setting excludes the minimum and maximum bit rates; the nominal rate is added
    // either way.
    if (v.qualityOn) {
        AddNumber(s, " -q", v.quality);
    } else {
        AddNumberIf(s, v.minimumOn, " -m", v.minimum);
        AddNumberIf(s, v.maximumOn, " -M", v.maximum);
    }
    AddNumberIf(s, v.nominalOn, " -b", v.nominal);
    AddIf(s, v.managed, " --managed");
    if (v.resample)
        s += " --resample " + QString::number(OggResampleRate(v));
    AddIf(s, v.downmix, " --downmix");
    return s;
}

QString BuildFlacSwitches(const FlacSwitchValues& v) {
    // A preset level returns at once, as " -5" by default, and every expert switch is ignored.
    if (v.defaultLevelOn)
        return " -" + QString::number(v.defaultLevel);
    QString s;
    if (v.blocksizeOn)
        s += " -b " + QString::number(v.blocksize);
    // Both residual bounds must be numbers, else -r is dropped; the defaults give " -r 2,2".
    if (v.residualOn && IsNumber(v.residualMin) && IsNumber(v.residualMax))
        s += " -r " + v.residualMin + "," + v.residualMax;
    AddIf(s, v.midSideEach, " -m");
    AddIf(s, v.midSideAll, " -M");
    AddIf(s, v.exhaustive, " -e");
    AddNumberIf(s, v.maxLpcOn, " -l ", v.lpcOrder);
    return s;
}

QString BuildApeSwitches(const ApeSwitchValues& v, const QString& previous) {
    // Level 4000 gives " -c4000"; 0 keeps whatever string was built before.
    return v.level > 0 ? " -c" + QString::number(v.level) : previous;
}

QString BuildMpcSwitches(const MpcSwitchValues& v) {
    static const char* const qualities[] = {"", " --thumb", " --radio", " --standard", " --xtreme"};
    return QString::fromLatin1(qualities[v.quality]);
}

QString BuildSpxSwitches(const SpxSwitchValues& v) {
    QString s;
    // These three have no checkbox: each is added whenever its text is a number.
    AddNumber(s, " --quality ", v.quality);
    AddNumber(s, " --comp ", v.complexity);
    AddNumber(s, " --nframes ", v.frames);
    AddNumberIf(s, v.bitrateOn, " -bitrate", v.bitrate);
    AddIf(s, v.vbr, " -vbr");
    AddIf(s, v.voiceDetection, " -vad");
    AddIf(s, v.dtx, " -dtx");
    AddIf(s, v.denoise, " -denoise");
    AddIf(s, v.gainControl, " -agc");
    return s;
}

QString BuildWvSwitches(const WvSwitchValues& v) {
    // Starts with " -f" or " -h", so the result is never empty.
    QString s = v.fastMode ? " -f" : " -h";
    AddNumberIf(s, v.hybrid, " -b", v.hybridBitrate);
    AddIf(s, v.maxHybrid, " -cc");
    AddIf(s, v.peakNoise, " -n");
    AddIf(s, v.practicalFloat, " -p");
    AddIf(s, v.newRiffHeader, " -r");
    AddIf(s, v.storeMd5, " -m");
    return s;
}

QString BuildAacSwitches(const AacSwitchValues& v) {
    QString s;
    AddNumber(s, " -q ", v.quality);
    AddNumberIf(s, v.bitrateOn, " -b ", v.bitrate);
    AddNumberIf(s, v.bandwidthOn, " -c ", v.bandwidth);
    return s;
}
