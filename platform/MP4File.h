#pragma once

#include <filesystem>

// The stream information of an MP4 file (".m4a", ".m4b", ".mp4"), read through TagLib.
struct TMP4StreamInfo {
    double Duration = 0; // seconds
    int BitRate = 0;     // kbit/s
    int SampleRate = 0;  // Hz
    int Channels = 0;
};

// False when the file is not an MP4 file with an audio track (an ADTS stream named ".m4a" is
// not one); `info` is then left as it was.
bool ReadMP4StreamInfo(const std::filesystem::path& fileName, TMP4StreamInfo& info);
