#pragma once

// The encoder switch strings, built from plain values: what the options dialog's encoder pages
// show, taken out of their controls by the dialog (settings/Switches.h). Qt Core only, so the
// rules can be used and tested without a window.

#include <QString>
#include <array>

// Bit rates (kbit/s) of the positions 0 to 17 of both MP3 track bars.
inline constexpr std::array<int, 18> Mp3BitrateTable = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                                        96, 112, 128, 144, 160, 192, 224, 256, 320};
// The bit rate (kbit/s) at a position of an MP3 track bar; positions out of range are clamped.
int Mp3Bitrate(int position);

// Rates (Hz) of the items of the Ogg resample list.
inline constexpr std::array<int, 9> OggResampleRates = {8000,  11025, 12000, 16000, 22050,
                                                        24000, 32000, 44100, 48000};

// Every value starts at the dialog's design state. Texts are what a number field holds, as typed:
// a switch whose field is empty or holds no number is left out whole, so that no bare switch
// swallows the next argument.

struct Mp3SwitchValues {
    enum Mode { DefaultMode, Stereo, JointStereo, ForcedJointStereo, Mono };
    enum Optimization { NoOptimization, SpeedOptimization, QualityOptimization };
    // Items of the ATH list.
    enum Ath { AthDefault, AthOnly, AthDisabled, AthShortBlocks };

    int bitrate = 128; // kbit/s
    Mode mode = JointStereo;
    Optimization optimization = NoOptimization;
    bool crcCheck = false, copyFlag = false, copyrightFlag = false;
    bool vbr = false, useAbr = false, enforceBitrate = false, disableVbrTag = false;
    QString vbrQuality = QStringLiteral("4");
    QString targetAbr = QStringLiteral("256");
    int vbrBitrate = 320; // kbit/s
    bool blockTypes = false, disableFiltering = false, disableReservoir = false,
         disableShortBlocks = false, isoMpeg = false;
    Ath ath = AthDefault;
    int qualityLevel = -1; // 0 to 9, or -1 for the encoder's default
    QString outputRate;    // kHz as the list shows it ("44.1"), or empty for the default
    bool highpass = false, highpassWidthOn = false, lowpass = false, lowpassWidthOn = false;
    QString highpassFreq = QStringLiteral("0"), highpassWidth = QStringLiteral("0");
    QString lowpassFreq = QStringLiteral("0"), lowpassWidth = QStringLiteral("0");

    bool operator==(const Mp3SwitchValues&) const = default;
};

struct OggSwitchValues {
    bool qualityOn = false, minimumOn = false, maximumOn = false, nominalOn = false;
    QString quality = QStringLiteral("3");
    QString minimum = QStringLiteral("64");
    QString maximum = QStringLiteral("256");
    QString nominal = QStringLiteral("192"); // also read by the resample rule when unchecked
    bool managed = false, resample = false, downmix = false;
    int resampleRate = 44100; // Hz, one of OggResampleRates
    bool operator==(const OggSwitchValues&) const = default;
};

struct FlacSwitchValues {
    bool defaultLevelOn = true; // the level list rules out every expert switch
    int defaultLevel = 5;
    bool blocksizeOn = false;
    int blocksize = 1152;
    bool residualOn = false;
    QString residualMin = QStringLiteral("2"), residualMax = QStringLiteral("2");
    bool midSideEach = false, midSideAll = false, exhaustive = false;
    bool maxLpcOn = false;
    QString lpcOrder = QStringLiteral("0");
    bool operator==(const FlacSwitchValues&) const = default;
};

struct ApeSwitchValues {
    int level = 4000; // 1000 (fast) to 5000 (insane), or 0 when no button is checked
    bool operator==(const ApeSwitchValues&) const = default;
};

struct MpcSwitchValues {
    enum Quality { NoQuality, Thumb, Radio, Standard, Xtreme };
    Quality quality = Standard;
    bool operator==(const MpcSwitchValues&) const = default;
};

struct SpxSwitchValues {
    QString quality = QStringLiteral("8"), complexity = QStringLiteral("3"),
            frames = QStringLiteral("1");
    bool bitrateOn = false;
    QString bitrate = QStringLiteral("0");
    bool vbr = false, voiceDetection = false, dtx = false, denoise = false, gainControl = false;
    bool operator==(const SpxSwitchValues&) const = default;
};

struct WvSwitchValues {
    bool fastMode = false, hybrid = false;
    QString hybridBitrate = QStringLiteral("100");
    bool maxHybrid = false, peakNoise = false, practicalFloat = false, newRiffHeader = false,
         storeMd5 = false;
    bool operator==(const WvSwitchValues&) const = default;
};

struct AacSwitchValues {
    QString quality = QStringLiteral("100");
    bool bitrateOn = false, bandwidthOn = false;
    QString bitrate = QStringLiteral("110"), bandwidth = QStringLiteral("22050");
    bool operator==(const AacSwitchValues&) const = default;
};

// The values of all eight encoder pages.
struct SwitchValues {
    Mp3SwitchValues mp3;
    OggSwitchValues ogg;
    FlacSwitchValues flac;
    ApeSwitchValues ape;
    MpcSwitchValues mpc;
    SpxSwitchValues spx;
    WvSwitchValues wv;
    AacSwitchValues aac;
    bool operator==(const SwitchValues&) const = default;
};

// The switch strings of the encoders. Every switch begins with a blank.
QString BuildMp3Switches(const Mp3SwitchValues& v);
QString BuildOggSwitches(const OggSwitchValues& v);
QString BuildFlacSwitches(const FlacSwitchValues& v);
// With no compression level chosen the string stays `previous`.
QString BuildApeSwitches(const ApeSwitchValues& v, const QString& previous);
QString BuildMpcSwitches(const MpcSwitchValues& v);
QString BuildSpxSwitches(const SpxSwitchValues& v);
QString BuildWvSwitches(const WvSwitchValues& v);
QString BuildAacSwitches(const AacSwitchValues& v);

// The rate the Ogg encoder resamples to: 32000 Hz in place of a chosen rate of 24000 Hz or less
// when the nominal bit rate is above 180 kbit/s, else the chosen rate.
int OggResampleRate(const OggSwitchValues& v);
// True when OggResampleRate replaces the chosen rate by 32000 Hz.
bool OggResampleRaised(const OggSwitchValues& v);
