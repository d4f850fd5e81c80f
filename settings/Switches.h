#pragma once

#include "common/JobOptions.h"

#include <QString>
#include <array>

class TfrmOptions;

// Bit rates (kbit/s) of the positions 0 to 17 of both MP3 track bars.
inline constexpr std::array<int, 18> Mp3BitrateTable = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                                        96, 112, 128, 144, 160, 192, 224, 256, 320};
// Rates (Hz) of the items of the Ogg resample list.
inline constexpr std::array<int, 9> OggResampleRates = {8000,  11025, 12000, 16000, 22050,
                                                        24000, 32000, 44100, 48000};

// The switch strings of the encoders, read from the option controls. Every switch begins with
// a blank. A switch whose number field is empty or holds no number is left out whole, and a
// list with no valid selection counts as showing its design choice.
QString BuildMp3Switches(const TfrmOptions& f);
QString BuildOggSwitches(const TfrmOptions& f);
QString BuildFlacSwitches(const TfrmOptions& f);
// The checked compression button sets the string; with none checked it stays `previous`.
QString BuildApeSwitches(const TfrmOptions& f, const QString& previous);
QString BuildMpcSwitches(const TfrmOptions& f);
QString BuildSpxSwitches(const TfrmOptions& f);
QString BuildWvSwitches(const TfrmOptions& f);
QString BuildAacSwitches(const TfrmOptions& f);

// The rate the Ogg encoder resamples to: 32000 Hz in place of a chosen rate of 24000 Hz or less
// when the nominal bit rate is above 180 kbit/s, else the chosen rate.
int OggResampleRate(const TfrmOptions& f);
// True when OggResampleRate replaces the chosen rate by 32000 Hz.
bool OggResampleRaised(const TfrmOptions& f);

// Rebuilds the eight switch-string globals of the conversion engine, MP3 first, AAC last.
void BuildSwitchStrings(const TfrmOptions& f);

// The options a conversion job takes from the dialog `f` and the switch strings; the dialog's
// design states when there is no dialog.
CommandOptions CommandOptionsFrom(const TfrmOptions* f);
ConversionOptions ConversionOptionsFrom(const TfrmOptions* f);
