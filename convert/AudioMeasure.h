#pragma once

#include "platform/audiocodec/AudioMeasure.h"

#include <QString>
#include <optional>

using AudioCodec::KeepsSamples;
using AudioCodec::SampleDepth;

// The playing time of `path` counted by decoding it (see AudioCodec::DecodedLengthSeconds).
std::optional<double> DecodedLengthSeconds(const QString& path);
// How the samples of `path` are stored.
std::optional<SampleDepth> SampleDepthOf(const QString& path);
