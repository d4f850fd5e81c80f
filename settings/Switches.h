#pragma once

#include "common/JobOptions.h"
#include "settings/switches/EncoderSwitches.h"

#include <QString>

class TfrmOptions;

// The values the switch builders read, taken from the encoder pages of the dialog `f`. A list
// with no valid selection counts as showing its design choice.
SwitchValues SwitchValuesFrom(const TfrmOptions& f);

// Rebuilds the eight switch-string globals of the conversion engine, MP3 first, AAC last.
void BuildSwitchStrings(const TfrmOptions& f);

// The options a conversion job takes from the dialog `f` and the switch strings; the dialog's
// design states when there is no dialog.
CommandOptions CommandOptionsFrom(const TfrmOptions* f);
ConversionOptions ConversionOptionsFrom(const TfrmOptions* f);
