#pragma once

#include "audioinfo/AudioContent.h"
#include "platform/audiocodec/AudioMeasure.h"

#include <QString>
#include <optional>

using AudioCodec::KeepsSamples;
using AudioCodec::SampleDepth;

// The playing time of `path` counted by decoding it (see AudioCodec::DecodedLengthSeconds).
std::optional<double> DecodedLengthSeconds(const QString& path);
// How the samples of `path` are stored.
std::optional<SampleDepth> SampleDepthOf(const QString& path);

// What the check knows of one audio file: taken from the program's own stream readers where
// they know it, from FFmpeg where they do not.
struct AudioFacts {
    TContentKind content = TContentKind::Unknown; // the format its bytes show
    // Its bytes show a stream that the reader of that format took.
    bool recognised = false;
    std::optional<double> seconds;       // the length the file holds
    std::optional<double> statedSeconds; // the length its header states, where it states one
    // `seconds` counts the whole frames the file holds, so that it falls short of the stated
    // length only when the file does; otherwise it was found by decoding.
    bool counted = false;
    // How far its length may lie from that of the audio it was made from: its codec's priming
    // and padding, a frame or two. 0 for a format that holds the samples themselves.
    double edgeSeconds = 0;
    std::optional<SampleDepth> depth;
    int channels = 0; // as the stream reader tells them; 0 where it does not
    // The stream breaks off inside a frame, or an Ogg stream before its last page.
    bool breaksOff = false;
    // The header states more than the file holds, or the stream breaks off.
    bool Cut() const;
    // The header states more than the file holds: frames are missing.
    bool ShortOfStated() const;
};

// Reads `path` as what its bytes show, behind any ID3v2 tag. Where the reader cannot tell the
// length the file holds (Musepack), it is counted by decoding; the depth is read only when
// asked for.
AudioFacts MeasureAudio(const QString& path, bool withDepth);

// The channels of `path`, measured as `facts`: as its stream reader told them (FLAC, WAV,
// WavPack, TTA, Monkey's Audio), else as FFmpeg reads them; 0 when neither can.
int ChannelsOf(const QString& path, const AudioFacts& facts);

// The content a name's extension stands for does not match the file's: the reason, as
// "is a FLAC file named .mp3"; empty when the content is unknown or fits the name.
QString ContentNameMismatch(const QString& path, const AudioFacts& facts);
