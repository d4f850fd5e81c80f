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

// The most decimals a length is shown with: milliseconds.
constexpr int kMostDecimals = 3;

// `seconds` with `decimals` decimals, trailing zeros dropped: "10 s", "0.4 s", "9.96 s".
QString SecondsText(double seconds, int decimals) {
    QString text = QString::number(seconds, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text + QStringLiteral(" s");
}

// Two lengths as a row shows them, `part` of `whole`: whole seconds from 10 s up and tenths
// below, so that "10 s of 30 s" and "0.4 s of 20 s" read at a glance; finer where two lengths
// that differ would read alike ("9.96 s of 10 s"), and where a little would read as nothing.
QVariantList LengthFigures(double part, double whole) {
    const auto decimals = [](double s) { return s < 9.95 ? 1 : 0; };
    int partDecimals = decimals(part), wholeDecimals = decimals(whole);
    while (part != whole && wholeDecimals < kMostDecimals &&
           SecondsText(part, partDecimals) == SecondsText(whole, wholeDecimals))
        partDecimals = wholeDecimals = std::max(partDecimals, wholeDecimals) + 1;
    while (part > 0 && partDecimals < kMostDecimals &&
           SecondsText(part, partDecimals) == SecondsText(0, 0))
        ++partDecimals;
    return {SecondsText(part, partDecimals), SecondsText(whole, wholeDecimals)};
}

// Why the source counts as cut: the length it holds of the length stated, or where its stream
// breaks off when it states none.
QString CutText(const AudioFacts& source) {
    const double held = source.seconds.value_or(0);
    if (source.ShortOfStated())
        return StringsFormat("212", "the source is cut: %s of %s",
                             LengthFigures(held, source.statedSeconds.value_or(0)));
    return StringsFormat("215", "the source is cut: it breaks off after %s",
                         {LengthFigures(held, held).front()});
}

// The length the source is known to have: the length it states, where it is whole.
double SourceSeconds(const AudioFacts& source) {
    return source.statedSeconds.value_or(source.seconds.value_or(0));
}

// How far an output's length may lie from its source's: the priming and padding of both
// codecs, and a resampler's rounding.
double LengthTolerance(const AudioFacts& source, const AudioFacts& output) {
    constexpr double kRounding = 0.001;
    return source.edgeSeconds + output.edgeSeconds + kRounding;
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
    } else if (*out < SourceSeconds(source) - LengthTolerance(source, output)) {
        c.verdict = OutputVerdict::LengthDiffers;
    } else if (*in < kShortestVouching) {
        c.verdict = OutputVerdict::Unverified;
    } else if (*out > SourceSeconds(source) + LengthTolerance(source, output)) {
        c.verdict = OutputVerdict::LengthDiffers;
    } else if (source.depth && output.depth && !KeepsSamples(*source.depth, *output.depth)) {
        c.verdict = OutputVerdict::SamplesLost;
    } else {
        c.verdict = OutputVerdict::Good;
    }
    return c;
}

QString OutputCheck::Reason() const {
    const double in = SourceSeconds(source);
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
        const QVariantList lengths = LengthFigures(out, in);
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
