#pragma once

#include <QString>
#include <optional>

// What the program's own stream reader of a format gave for one file. A value it does not
// give stays unset.
struct StreamValues {
    std::optional<double> duration;   // seconds
    std::optional<double> bitRate;    // kbit/s
    std::optional<double> sampleRate; // Hz
    std::optional<QString> channel;   // "Mono", "Stereo", "Joint Stereo", ...
};

// Reads `path` with the reader of its lower-case extension (MP4 files through TagLib). Empty
// when no reader takes the extension, the reader does not recognise the file, or it throws.
std::optional<StreamValues> ReadStreamValues(const QString& path);

QString MonkeyChannelText(int channels); // 0 "Unknown", 1 "Mono", 2 "Stereo", else the count
QString MonoStereoText(int channels);    // "Mono" for one channel, "Stereo" otherwise
