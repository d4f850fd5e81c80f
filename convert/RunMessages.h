#pragma once

// The engine's own words for the run-end message, in one place with their English texts.
namespace RunMessages {
inline constexpr const char* kHeading = "Not every file was converted as asked:";
inline constexpr const char* kUnknownFormat = "unknown output format";
inline constexpr const char* kNoTool = "no tool converts this kind of file";
inline constexpr const char* kIntermediateDiskFull =
    "no space is left on the disk of the intermediate WAV file, which may be cut off";
inline constexpr const char* kOutputDiskFull =
    "no space is left on the disk of the output, which may be cut off";
inline constexpr const char* kTagsWarning =
    "converted with a warning: the tags could not be written to ";
inline constexpr const char* kWmaFailed = "the WMA conversion failed";
inline constexpr const char* kNotStarted = " could not be started";
inline constexpr const char* kKilled = " was killed (signal ";
inline constexpr const char* kExitStatus = " failed with exit status ";
inline constexpr const char* kNoOutput = " wrote no output";
inline constexpr const char* kSourceKept = "source kept: ";
inline constexpr const char* kUnchecked =
    "the output could not be checked, as the length of the source or of the output cannot be read";
inline constexpr const char* kTagsNotWritten = "the tags could not be written";
inline constexpr const char* kSourceChanged = "the file changed during its conversion";
inline constexpr const char* kNotAudio = "does not look like audio";
inline constexpr const char* kOutputIs = "the output is ";
inline constexpr const char* kLongSourceIs = " long, the source ";
} // namespace RunMessages
