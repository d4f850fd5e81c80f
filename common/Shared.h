#pragma once

#include "platform/IniFile.h"

#include <QString>
#include <QVariantList>
#include <memory>

// State shared by the windows and the jobs they run, created before the first window and kept to
// the end.
extern std::unique_ptr<IniFile> LangIni; // the current language file, or none
extern const QString AppCaption;
extern QString SameAsSourceText;
extern QString EncodingText;
extern QString DecodingText;
extern QString RippingText;

// A text of the language file; the English default without one.
QString LangText(const char* section, const char* key, const char* english);
// A text of section "Strings" of the language file.
QString StringsText(const char* key, const char* english);
// A text with %s, %d or %f placeholders, filled with `args`. A translation whose placeholders
// do not fit the English text's is not used: the English text is filled instead.
QString LangFormat(const char* section, const char* key, const char* english,
                   const QVariantList& args);
QString StringsFormat(const char* key, const char* english, const QVariantList& args);
// A text of `section` that counts, so that a count reads as a number is read ("1 sector", not
// "1 sectors"): the text for one when `count` is 1, else the text for several with the count as
// its first value; `args` fill the rest of either.
struct KeyText {
    const char* key;
    const char* english;
};
QString LangCount(const char* section, int count, KeyText one, KeyText several,
                  const QVariantList& args = {});

// Encoder switch strings, built by the options dialog at start and by its OK; every switch in
// them begins with a blank.
extern QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches,
    WvSwitches, AacSwitches;

// Progress of a whole run in units (100 per one-pass file, 200 per two-pass file), shared by
// the conversion and the rip job.
extern int TotalUnits;
extern int DoneUnits;
// File-bar position already counted into the run's done units; a new pass starts from 0.
extern int PhasePercent;
