#include "convert/FormatNotes.h"

#include "audioinfo/Monkey.h"
#include "audioinfo/WAVPackFile.h"
#include "common/FileNames.h"
#include "common/Shared.h"
#include "convert/AudioMeasure.h"
#include "platform/audiocodec/AudioCodec.h"
#include "platform/audiocodec/Speakers.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <exception>
#include <optional>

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

// The formats that hold no more than two channels, whatever the source has.
bool TakesStereoAtMost(const QString& path) {
    const QString extension = LowerExtension(path);
    return extension == QLatin1String(".mpc") || extension == QLatin1String(".wma");
}

// The speakers of a file as decoding names them; 0 where it names none or cannot be decoded.
uint64_t SpeakersOf(const QString& path) {
    AudioCodec::PcmFormat format;
    if (!AudioCodec::ProbeFormat(QFile::encodeName(path).toStdString(), format) ||
        !Speakers::Names(format.channelMask, format.channels))
        return 0;
    return format.channelMask;
}

QString LayoutName(uint64_t mask) {
    return QString::fromStdString(AudioCodec::LayoutName(mask));
}

// The speakers of a source the conversion takes, where they are not those players name
// (`named`): wvunpack writes back the WAV header a WavPack file keeps, and a header that names
// none is the standard layout to every encoder, where WavPack names its own default (3.1 for
// four channels). Else `named`.
uint64_t TakenSpeakers(const QString& source, uint64_t named) {
    if (named == 0 || LowerExtension(source) != QLatin1String(".wv"))
        return named;
    std::optional<uint32_t> stored;
    try {
        stored = StoredWavChannelMask(QFile::encodeName(source).toStdString());
    } catch (const std::exception&) {
    }
    if (!stored)
        return named;
    const int channels = std::popcount(named);
    return Speakers::Names(*stored, channels) ? *stored : Speakers::Standard(channels);
}

// A source whose channels the conversion names otherwise than players do.
QString NamedAnewNote(uint64_t named, uint64_t taken) {
    if (named == 0 || taken == 0 || Speakers::Folded(named) == Speakers::Folded(taken))
        return {};
    return StringsFormat("245",
                         "channels named anew as %s, as the source's speakers (%s) are only "
                         "WavPack's default for a WAV file that names none",
                         {LayoutName(taken), LayoutName(named)});
}

// An output that names other speakers than the conversion took its source's for (`taken`), as a
// format that names only some layouts writes it: the source's in a larger layout, the speakers it
// adds silent, or mixed into another. A lone pair of surrounds named side in one and back in the
// other is no change.
QString LayoutNote(uint64_t taken, const QString& output) {
    const uint64_t to = SpeakersOf(output);
    const uint64_t kept = Speakers::Folded(taken), written = Speakers::Folded(to);
    if (taken == 0 || to == 0 || kept == written)
        return {};
    if ((kept & written) == kept)
        return StringsFormat("243",
                             "written as %s, the speakers it adds silent, as the output format "
                             "cannot name those of the source (%s)",
                             {LayoutName(to), LayoutName(taken)});
    return StringsFormat(
        "244", "mixed from %s into %s, as the output format cannot name the source's speakers",
        {LayoutName(taken), LayoutName(to)});
}

// How the output holds the speakers of a surround source, where it is not as they are.
QString SpeakersNote(const QString& source, const QString& output, int from, int to) {
    const uint64_t named = SpeakersOf(source);
    const uint64_t taken = TakenSpeakers(source, named);
    QStringList notes = {NamedAnewNote(named, taken)};
    if (to == 2 && TakesStereoAtMost(output))
        notes << StringsFormat(
            "241", "mixed down from %d channels to %d, as the output format takes no more",
            {from, to});
    else
        notes << LayoutNote(taken, output);
    notes.removeAll(QString());
    return notes.join(QStringLiteral("; "));
}

} // namespace

QString FormatNote(const QString& source, const QString& output, const OutputCheck& check,
                   const CommandOptions& options) {
    QStringList notes;
    if (IsApe(output))
        notes << ApeLevelNote(source, output, options);
    if (IsFlac(output))
        notes << FlacDepthNote(check);
    // Only the outputs of a surround source: fewer channels than two were asked for in the
    // switches (a mono mode), not forced by the format.
    const int from = ChannelsOf(source, check.source);
    const int to = ChannelsOf(output, check.output);
    if (from > 2 && to >= 2)
        notes << SpeakersNote(source, output, from, to);
    notes.removeAll(QString());
    return notes.join(QStringLiteral("; "));
}
