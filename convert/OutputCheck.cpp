#include "convert/OutputCheck.h"

#include "common/FileNames.h"
#include "common/Shared.h"
#include "convert/RunMessages.h"
#include "platform/spawn/OwnedFile.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace {

// Whole seconds, so that "10 s of 30 s" reads at a glance.
QString SecondsText(double s) {
    return QString::number(std::llround(s)) + QStringLiteral(" s");
}

// A cut source's lengths, in tenths under 10 s: "0.4 s of 20 s" says more than "0 s of 20 s".
QString CutSecondsText(double s) {
    const double tenths = std::round(s * 10) / 10;
    if (tenths >= 10 || tenths == std::floor(tenths))
        return SecondsText(s);
    return QString::number(tenths, 'f', 1) + QStringLiteral(" s");
}

// Why the source counts as cut: the length it holds of the length stated, or where its stream
// breaks off when it states none.
QString CutText(const AudioFacts& source) {
    const QString held = CutSecondsText(source.seconds.value_or(0));
    if (source.ShortOfStated())
        return StringsFormat("212", "the source is cut: %s of %s",
                             {held, CutSecondsText(source.statedSeconds.value_or(0))});
    return StringsFormat("215", "the source is cut: it breaks off after %s", {held});
}

QString DepthText(const SampleDepth& depth) {
    return depth.isFloat ? StringsFormat("204", "%d-bit float", {depth.bits})
                         : StringsFormat("203", "%d-bit", {depth.bits});
}

} // namespace

OutputCheck CheckOutput(const AudioFacts& source, const AudioFacts& output) {
    OutputCheck c;
    c.source = source;
    c.output = output;
    const std::optional<double>& in = source.seconds;
    const std::optional<double>& out = output.seconds;
    const bool sourceKnown = source.recognised && in && *in > 0;
    if (out && *out <= 0) {
        c.verdict = OutputVerdict::NotAudio;
    } else if (!out) {
        c.verdict = OutputVerdict::Unverified;
    } else if (!sourceKnown) {
        c.verdict = *out < 1.0 ? OutputVerdict::NotAudio : OutputVerdict::Unverified;
    } else if (source.Cut()) {
        c.verdict = OutputVerdict::SourceCut;
    } else if (std::abs(*out - *in) > std::max(1.0, *in * 0.02)) {
        c.verdict = OutputVerdict::LengthDiffers;
    } else if (*in < kShortestVouching) {
        c.verdict = OutputVerdict::Unverified;
    } else if (source.depth && output.depth && !KeepsSamples(*source.depth, *output.depth)) {
        c.verdict = OutputVerdict::SamplesLost;
    } else {
        c.verdict = OutputVerdict::Good;
    }
    return c;
}

QString OutputCheck::Reason() const {
    const double in = source.seconds.value_or(0);
    const double out = output.seconds.value_or(0);
    const QString cut = source.Cut() ? CutText(source) : QString();
    switch (verdict) {
    case OutputVerdict::NotAudio: {
        const QString what = output.seconds && *output.seconds <= 0
                                 ? StringsText("213", "the output holds no audio")
                                 : RunMessages::Tr(RunMessages::kNotAudio);
        return cut.isEmpty() ? what : what + QStringLiteral("; ") + cut;
    }
    case OutputVerdict::SourceCut:
        return cut;
    case OutputVerdict::LengthDiffers: {
        const QVariantList lengths = {SecondsText(out), SecondsText(in)};
        return out < in ? StringsFormat("200", "shorter than the source (%s of %s)", lengths)
                        : StringsFormat("201", "longer than the source (%s of %s)", lengths);
    }
    case OutputVerdict::SamplesLost:
        return StringsFormat("202",
                             "the output format cannot hold the source's samples exactly "
                             "(%s into %s)",
                             {DepthText(source.depth.value_or(SampleDepth{})),
                              DepthText(output.depth.value_or(SampleDepth{}))});
    default:
        return {};
    }
}

QString OutputCheck::SourceKeptBecause() const {
    if (verdict == OutputVerdict::Good)
        return {};
    if (verdict == OutputVerdict::Unverified && source.recognised && source.seconds &&
        output.seconds && *source.seconds < kShortestVouching)
        return StringsText("214", "the source is too short for its output to be checked");
    return RunMessages::Tr(RunMessages::kUnchecked);
}

FileIdentity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool NoSpaceLeftIn(const QString& folder) {
    return HeldFolder(QFile::encodeName(folder).toStdString()).NoSpaceLeft();
}
