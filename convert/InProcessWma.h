#pragma once

// WMA decoded and encoded inside the program, through the audio library, with the progress
// window kept responsive and Stop and Skip looked at after every block.

#include <QString>
#include <cstdint>
#include <functional>

class AudioLibrary;
class QWidget;

// What the in-process passes touch of the window that runs them.
struct WmaPassWindow {
    QWidget* parent = nullptr; // of the message boxes
    const bool* stopRequested = nullptr;
    const bool* skipRequested = nullptr;
    bool* currentFileFailed = nullptr;
    QString* failure = nullptr; // the library's message of a failure, for the run's report
    std::function<void(const QString&)> setOutputSize; // lblOutputSize
    std::function<void(int)> setFileBar;               // the file bar
    // The total bar; also refreshes the title and tray hint.
    std::function<void(int)> setTotalBar;
    int* doneUnits = nullptr;
    const int* totalUnits = nullptr;
    int* phasePercent = nullptr;
    // Serves the window's events; QCoreApplication::processEvents when empty.
    std::function<void()> pumpEvents;
};

// Bit rates in kbit/s by the item index of the WMA bit-rate choice; 0 outside the eight items.
int WmaBitRate(int attributesIndex);

// The output size as lblOutputSize shows it: megabytes with two decimals.
QString OutputSizeText(int64_t bytes);

// The header of a 16-bit (or 8-bit) PCM WAV file holding `dataBytes` of samples: 44 bytes, or for
// more than two channels a WAVE_FORMAT_EXTENSIBLE one naming the speakers of `channelMask`.
// Lengths beyond the 32-bit fields read as "to the end of the file" (all ones).
QByteArray WavHeader(int channels, int sampleRate, bool eightBit, int64_t dataBytes,
                     uint32_t channelMask = 0);

// Starts the library on its no-sound device; shows the library's message when it cannot.
bool InitBass(AudioLibrary& library, QWidget* parent);

// Decodes the WMA file into a new PCM WAV file. Unless quiet, shows the growing output size.
// Sets the window's CurrentFileFailed on failure, leaving no WAV file behind.
void DecodeWmaToWav(WmaPassWindow& window, bool quiet, const QString& wmaPath,
                    const QString& wavPath);

// Encodes the WAV file into a new WMA file at the bit rate of `attributesIndex`, moving the file
// bar and the run's total. PCM and float samples are read as they stand, others (mu-law, ADPCM...)
// decoded on the way. Sets the window's CurrentFileFailed on failure, leaving no WMA file.
void EncodeWavToWma(WmaPassWindow& window, const QString& wavPath, const QString& wmaPath,
                    int attributesIndex);
