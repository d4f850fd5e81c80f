#include "convert/FormatNotes.h"

#include "audioinfo/Monkey.h"
#include "common/FileNames.h"
#include "common/Shared.h"
#include "convert/AudioMeasure.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The highest level the APE tool writes.
constexpr int kTopApeLevel = 5000;

bool IsApe(const QString& path) {
    return LowerExtension(path) == QLatin1String(".ape");
}

// The level the options ask for: the re-encoding level for an APE source, else the one of the
// switch string (" -c4000").
int AskedApeLevel(const QString& source, const CommandOptions& options) {
    if (IsApe(source))
        return options.apeConvertLevel.toInt();
    const auto match = QRegularExpression(QStringLiteral("-c(\\d+)")).match(options.apeSwitches);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString ApeLevelNote(const QString& source, const QString& output, const CommandOptions& options) {
    const int asked = std::min(AskedApeLevel(source, options), kTopApeLevel);
    TMonkey ape;
    if (!ape.ReadFromFile(QFile::encodeName(output).toStdString()) ||
        int(ape.CompressionLevel) >= asked)
        return {};
    return StringsFormat("240",
                         "written at compression level %s instead of %s, as FFmpeg, which players "
                         "use, misreads this audio at that level",
                         {QString::number(ape.CompressionLevel), QString::number(asked)});
}

bool IsFlac(const QString& path) {
    const QString extension = LowerExtension(path);
    return extension == QLatin1String(".flac") || extension == QLatin1String(".fla");
}

// FLAC could hold integers of more than 24 bits, but FFmpeg 5.1 reads no such file: the output
// keeps 24, and says why it lost the rest.
QString FlacDepthNote(const OutputCheck& check) {
    const std::optional<SampleDepth>& in = check.source.depth;
    const std::optional<SampleDepth>& out = check.output.depth;
    if (check.verdict != OutputVerdict::SamplesLost || !in || !out || in->isFloat ||
        in->bits <= out->bits)
        return {};
    return StringsFormat("242",
                         "written as %d-bit, as FFmpeg, which players use, reads no FLAC of "
                         "more bits",
                         {out->bits});
}

} // namespace

QString FormatNote(const QString& source, const QString& output, const OutputCheck& check,
                   const CommandOptions& options) {
    if (IsApe(output))
        return ApeLevelNote(source, output, options);
    if (IsFlac(output))
        return FlacDepthNote(check);
    // Only a stereo output of a surround source: fewer channels than that were asked for in the
    // switches (a mono mode), not forced by the format.
    const int to = ChannelsOf(output, check.output);
    if (to != 2)
        return {};
    const int from = ChannelsOf(source, check.source);
    if (from <= to)
        return {};
    return StringsFormat(
        "241", "mixed down from %d channels to %d, as the output format takes no more", {from, to});
}
