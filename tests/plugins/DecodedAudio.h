#pragma once

#include <QProcess>
#include <QString>

// Seconds of audio the file decodes to, by FFmpeg; -1 when it does not decode.
inline double DecodedSeconds(const QString& path) {
    QProcess p;
    p.start("ffmpeg",
            {"-v", "error", "-i", "file:" + path, "-f", "s16le", "-ac", "1", "-ar", "8000", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return double(p.readAllStandardOutput().size()) / 16000.0;
}
