/*
 * Turns the format ReadWavFormat reports for a WAV file into a WavLayout: channel count, sample
 * rate, the audio library's sample flags, the speaker mask and the byte range of the samples.
 */
#include "convert/WavLayout.h"

#include "platform/AudioLibrary.h"
#include "plugins/WavHeader.h"

namespace {

// The library's sample flags for samples of that width.
uint32_t SampleFlags(const WavFormat& format) {
    // Float samples get the float flag, and doubles also get the 64-bit flag; 16-bit integers,
    // like any width not listed, get no flag.
    if (format.isFloat)
        return AudioLibrary::SampleFloat | (format.bits == 64 ? AudioLibrary::Sample64Bits : 0);
    switch (format.bits) {
    case 8:
        return AudioLibrary::Sample8Bits;
    case 24:
        return AudioLibrary::Sample24Bits;
    case 32:
        return AudioLibrary::Sample32Bits;
    default:
        return 0;
    }
}

} // namespace

std::optional<WavLayout> ReadWavLayout(QFile& file) {
    // Only the file's name is used: the header is read from that path, encoded in the local 8-bit
    // encoding.
    const std::optional<WavFormat> format =
        ReadWavFormat(QFile::encodeName(file.fileName()).toStdString());
    // The library takes integers of 8 to 32 bits.
    if (!format || (!format->isFloat && format->bits > 32))
        return std::nullopt;
    WavLayout layout;
    layout.channels = format->channels;
    layout.sampleRate = format->sampleRate;
    layout.flags = SampleFlags(*format);
    layout.channelMask = format->extensible ? format->channelMask : 0;
    layout.dataStart = qint64(format->dataStart);
    layout.dataEnd = qint64(format->dataStart + format->dataBytes);
    return layout;
}
