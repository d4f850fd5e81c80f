#pragma once

#include "common/StreamReaders.h"

#include <QString>

// The stream-information cells of one row of the file list. A cell that could not be read
// stays empty.
struct StreamInfo {
    QString duration;   // minutes ":" seconds
    QString size;       // MB with two decimals
    QString bitRate;    // kbit/s
    QString sampleRate; // Hz
    QString channel;    // "Mono", "Stereo", "Joint Stereo", ...
};

// Reads the stream information of an audio file with the reader of its extension. A reader
// that fails or throws leaves its cells empty; the size comes from the file itself.
StreamInfo ReadStreamInfo(const QString& path);

// Cell texts.
QString DurationText(double seconds);    // 3600.7 -> "60:01"; halves go to the even second
QString SizeText(qint64 bytes);          // bytes in MB, two decimals
QString GeneralNumberText(double value); // up to 15 significant digits, no trailing zeros

// Reads a number written by the texts above (an empty or unreadable text gives `ok` false).
double CellNumber(const QString& text, bool* ok = nullptr);
