#include "convert/OutputCheck.h"

#include "common/FileNames.h"
#include "common/Shared.h"
#include "common/StreamReaders.h"
#include "convert/RunMessages.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Outputs measured by decoding: their tools may end well after a short write, and a WAV header
// may stand without samples.
const QStringList kDecodedOutputs = {QStringLiteral(".wav"), QStringLiteral(".mpc")};

// Whole seconds, so that "10 s of 30 s" reads at a glance.
QString SecondsText(double s) {
    return QString::number(std::llround(s)) + QStringLiteral(" s");
}

QString DepthText(const SampleDepth& depth) {
    return depth.isFloat ? StringsFormat("204", "%d-bit float", {depth.bits})
                         : StringsFormat("203", "%d-bit", {depth.bits});
}

} // namespace

std::optional<double> StreamSeconds(const QString& path) {
    const std::optional<StreamValues> values = ReadStreamValues(path);
    if (!values || !values->duration || !std::isfinite(*values->duration) || *values->duration <= 0)
        return std::nullopt;
    return *values->duration;
}

std::optional<double> OutputSeconds(const QString& path) {
    if (kDecodedOutputs.contains(LowerExtension(path)))
        return DecodedLengthSeconds(path);
    return StreamSeconds(path);
}

OutputCheck CheckLengths(std::optional<double> sourceSeconds, std::optional<double> outputSeconds) {
    OutputCheck c;
    c.sourceSeconds = sourceSeconds;
    c.outputSeconds = outputSeconds;
    if (outputSeconds && *outputSeconds <= 0) {
        c.verdict = OutputVerdict::NotAudio;
    } else if (sourceSeconds && outputSeconds) {
        const double tolerance = std::max(1.0, *sourceSeconds * 0.02);
        c.verdict = std::abs(*outputSeconds - *sourceSeconds) <= tolerance
                        ? OutputVerdict::Good
                        : OutputVerdict::LengthDiffers;
    } else if (!sourceSeconds && outputSeconds && *outputSeconds < 1.0) {
        c.verdict = OutputVerdict::NotAudio;
    }
    return c;
}

OutputCheck CheckOutput(std::optional<double> sourceSeconds, std::optional<double> outputSeconds,
                        std::optional<SampleDepth> sourceDepth,
                        std::optional<SampleDepth> outputDepth) {
    OutputCheck c = CheckLengths(sourceSeconds, outputSeconds);
    c.sourceDepth = sourceDepth;
    c.outputDepth = outputDepth;
    if (c.verdict == OutputVerdict::Good && sourceDepth && outputDepth &&
        !KeepsSamples(*sourceDepth, *outputDepth))
        c.verdict = OutputVerdict::SamplesLost;
    return c;
}

QString OutputCheck::Reason() const {
    switch (verdict) {
    case OutputVerdict::NotAudio:
        return RunMessages::Tr(RunMessages::kNotAudio);
    case OutputVerdict::LengthDiffers: {
        const QVariantList lengths = {SecondsText(outputSeconds.value_or(0)),
                                      SecondsText(sourceSeconds.value_or(0))};
        return outputSeconds.value_or(0) < sourceSeconds.value_or(0)
                   ? StringsFormat("200", "shorter than the source (%s of %s)", lengths)
                   : StringsFormat("201", "longer than the source (%s of %s)", lengths);
    }
    case OutputVerdict::SamplesLost:
        return StringsFormat("202",
                             "the output format cannot hold the source's samples exactly "
                             "(%s into %s)",
                             {DepthText(sourceDepth.value_or(SampleDepth{})),
                              DepthText(outputDepth.value_or(SampleDepth{}))});
    default:
        return {};
    }
}

FileIdentity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool NoSpaceLeftIn(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0 || fs.f_blocks == 0)
        return false;
    // The blocks kept back for root are free to root.
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}
