#include "convert/AudioMeasure.h"

#include "audioinfo/AudioContent.h"
#include "common/FileNames.h"
#include "common/Shared.h"
#include "platform/MP4File.h"
#include "platform/audiocodec/AudioCodec.h"

#include <QFile>
#include <algorithm>

namespace {

// What a kind of content is named, and the extensions that name it.
struct ContentEntry {
    TContentKind kind;
    bool anArticle;
    QStringList extensions;
};

const std::vector<ContentEntry>& ContentTable() {
    static const std::vector<ContentEntry> table = {
        {TContentKind::FLAC, false, {".flac", ".fla"}},
        {TContentKind::Ogg, true, {".ogg", ".oga", ".spx"}},
        {TContentKind::RIFF, false, {".wav", ".wv"}}, // WavPack 3 is wrapped in RIFF
        {TContentKind::MAC, false, {".ape", ".mac"}},
        {TContentKind::WavPack, false, {".wv"}},
        {TContentKind::TTA, false, {".tta"}},
        {TContentKind::Musepack, false, {".mpc", ".mp+", ".mpp"}},
        {TContentKind::ASF, false, {".wma", ".asf"}},
        {TContentKind::MP4, true, {".m4a", ".m4b", ".mp4", ".aac"}},
        {TContentKind::MPEG, true, {".mp3", ".mp2", ".mp1", ".mpa"}},
        {TContentKind::ADTS, true, {".aac", ".m4a", ".m4b", ".mp4"}},
        // An MP3 to the tools that read MP3 files, a WAV to those that read WAV files.
        {TContentKind::WavMPEG, false, {".wav", ".mp3", ".mp2", ".mp1", ".mpa"}},
    };
    return table;
}

const ContentEntry* EntryOf(TContentKind kind) {
    for (const ContentEntry& entry : ContentTable())
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

std::optional<double> Seconds(std::int64_t samples, std::uint32_t rate) {
    if (samples < 0 || rate == 0)
        return std::nullopt;
    return double(samples) / rate;
}

SampleDepth DepthOf(const TSampleDepth& d) {
    return {d.Bits, d.Float, d.Lossless};
}

// Lengths counted in whole frames differ by whole samples at least.
constexpr double kCountedSlackSeconds = 1e-6;
// A length found by decoding may fall short of the stated one by its codec's edges; this much
// at least, a decoder's rounding.
constexpr double kDecodedSlackSeconds = 0.05;

} // namespace

std::optional<double> DecodedLengthSeconds(const QString& path) {
    return AudioCodec::DecodedLengthSeconds(QFile::encodeName(path).toStdString());
}

std::optional<SampleDepth> SampleDepthOf(const QString& path) {
    return AudioCodec::SampleDepthOf(QFile::encodeName(path).toStdString());
}

bool AudioFacts::ShortOfStated() const {
    if (!seconds || !statedSeconds)
        return false;
    const double slack =
        counted ? kCountedSlackSeconds : std::max(kDecodedSlackSeconds, edgeSeconds);
    return *statedSeconds - *seconds > slack;
}

bool AudioFacts::Cut() const {
    return breaksOff || ShortOfStated();
}

namespace {

// The reader to take `path` with: the kind its bytes show, but WavPack 3 lies inside a RIFF
// wrapper.
TContentKind ReaderKind(const QString& path, TContentKind content) {
    if (content == TContentKind::RIFF && LowerExtension(path) == QLatin1String(".wv"))
        return TContentKind::WavPack;
    return content;
}

} // namespace

AudioFacts MeasureAudio(const QString& path, bool withDepth) {
    AudioFacts facts;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    facts.content = RecogniseContent(file);
    const TContentKind kind = ReaderKind(path, facts.content);
    if (const std::optional<TStreamLength> s = MeasureStream(file, kind)) {
        facts.recognised = true;
        facts.statedSeconds = Seconds(s->Stated, s->SampleRate);
        facts.seconds = Seconds(s->Present, s->SampleRate);
        facts.counted = facts.seconds.has_value();
        facts.edgeSeconds = Seconds(s->Edges, s->SampleRate).value_or(0);
        if (s->Depth)
            facts.depth = DepthOf(*s->Depth);
        facts.channels = int(s->Channels);
        facts.breaksOff = s->BreaksOff;
    } else if (TMP4StreamInfo info;
               kind == TContentKind::MP4 && ReadMP4StreamInfo(file, info) && info.Duration > 0) {
        // Its samples are kept elsewhere than in the tables read (a fragmented file).
        facts.recognised = true;
        facts.seconds = info.Duration;
        facts.edgeSeconds = Seconds(AacEdges(), std::uint32_t(info.SampleRate)).value_or(0);
    }
    if (facts.recognised && !facts.seconds)
        facts.seconds = DecodedLengthSeconds(path);
    if (withDepth && facts.recognised && !facts.depth)
        facts.depth = SampleDepthOf(path);
    // Integer samples wider than the 24 bits most lossless outputs hold often carry no more
    // (a 32-bit WAV of 24-bit audio): what they use is what an output must keep.
    if (withDepth && facts.depth && facts.depth->lossless && !facts.depth->isFloat &&
        facts.depth->bits > 24)
        facts.depth->bits =
            AudioCodec::UsedBits(QFile::encodeName(path).toStdString()).value_or(facts.depth->bits);
    return facts;
}

int ChannelsOf(const QString& path, const AudioFacts& facts) {
    if (facts.channels > 0)
        return facts.channels;
    AudioCodec::PcmFormat format;
    return AudioCodec::ProbeFormat(QFile::encodeName(path).toStdString(), format) ? format.channels
                                                                                  : 0;
}

QString ContentNameMismatch(const QString& path, const AudioFacts& facts) {
    const QString extension = LowerExtension(path);
    const ContentEntry* entry = EntryOf(facts.content);
    if (!entry || entry->extensions.contains(extension))
        return {};
    const std::string_view name = ContentName(facts.content);
    const QVariantList names = {QString::fromUtf8(name.data(), qsizetype(name.size())), extension};
    return entry->anArticle ? StringsFormat("211", "is an %s file named %s", names)
                            : StringsFormat("210", "is a %s file named %s", names);
}
