/*
 * Each message is a constant that pairs a key in the "Strings" section with its English text, and
 * two helpers pass a constant to the shared lookup. Tr is for texts without placeholders. Format
 * is for texts with %s or %d, whose values come in the argument list.
 */
#pragma once

#include "common/Shared.h"

#include <QVariantList>

// The engine's own words, in one place: each with its key in the language file and its English
// text, read in the language in use at the moment it is shown.
namespace RunMessages {

// Plain pointers to string literals, so each constant below is a compile-time value and, being
// inline, one object across every file that includes this header.
struct Text {
    const char* section;
    const char* key;
    const char* english;
};

// Message boxes.
inline constexpr Text kUnknownFormatBox{"Strings", "100", "Unknown output format"};
inline constexpr Text kCannotConvert{"Strings", "101", "Cannot convert file:"};

// Reasons in the run-end report.
inline constexpr Text kUnknownFormat{"Strings", "102", "unknown output format"};
inline constexpr Text kNoTool{"Strings", "103", "no tool converts this kind of file"};
// The single %s means this text goes through Format with one value, not through Tr.
inline constexpr Text kIntermediateDiskFull{
    "Strings", "104", "the disk of the intermediate WAV file is full: no space is left in %s"};
inline constexpr Text kOutputDiskFull{"Strings", "105",
                                      "the disk of the output is full: no space is left in %s"};
inline constexpr Text kTagsNotWrittenTo{"Strings", "106", "the tags could not be written to %s"};
inline constexpr Text kWmaFailed{"Strings", "107", "the WMA conversion failed"};
inline constexpr Text kNotStarted{"Strings", "108", "%s could not be started"};
// Two placeholders, %s then %d, so Format needs a text and then a number, in that order.
inline constexpr Text kKilled{"Strings", "109", "%s was killed (signal %d)"};
inline constexpr Text kExitStatus{"Strings", "110", "%s failed with exit status %d"};
inline constexpr Text kNoOutput{"Strings", "111", "%s wrote no output"};
inline constexpr Text kUnchecked{
    "Strings", "112",
    "the output could not be checked, as the length of the source or of the output cannot be read"};
inline constexpr Text kTagsNotWritten{"Strings", "113", "the tags could not be written"};
inline constexpr Text kSourceChanged{"Strings", "114", "the file changed during its conversion"};
inline constexpr Text kNotAudio{"Strings", "115", "does not look like audio"};
inline constexpr Text kSourceGone{"Strings", "117",
                                  "the file was no longer there when its turn came"};
inline constexpr Text kFolderReadOnly{"Strings", "118", "its folder does not allow deleting files"};
inline constexpr Text kNotDeleted{"Strings", "119", "it could not be deleted"};
// Keys continue at 360 and 380 in the same section; each key must stay unique within "Strings", or
// two messages would read one translation.
inline constexpr Text kDeletionSkipped{"Strings", "360", "its deletion was skipped: %s"};
inline constexpr Text kKeptForWarning{
    "Strings", "361", "the source was kept: its deletion was skipped because of this warning"};
inline constexpr Text kNoIntermediate{"Strings", "362",
                                      "the intermediate WAV file could not be made: %s"};
inline constexpr Text kNoOutputFile{"Strings", "380", "no file for the output could be made: %s"};
inline constexpr Text kNotPlaced{"Strings", "381", "the output could not be saved as %s: %s"};
inline constexpr Text kPlacedElsewhere{"Strings", "382",
                                       "saved as %s, as another file took the name %s meanwhile"};
inline constexpr Text kOutputGone{"Strings", "383", "its output is no longer where it was saved"};

// For messages without placeholders: the three parts go to LangText unchanged.
inline QString Tr(const Text& t) {
    return LangText(t.section, t.key, t.english);
}

// For messages with %s or %d, `args` supplies their values; for example, Format(kKilled, {name,
// 9}) fills both placeholders of kKilled.
inline QString Format(const Text& t, const QVariantList& args) {
    return LangFormat(t.section, t.key, t.english, args);
}

} // namespace RunMessages
