// The stream readers on real files made by the encoders, and on files with the damage real
// files carry: junk before the audio, chunks in unusual order, pipe-written sizes, broken sizes.

#include "AudioTestSupport.h"
#include "LittleEndian.h"
#include "StreamReaderTable.h"

#include "audioinfo/ASFObjects.h"
#include "audioinfo/AudioContent.h"
#include "audioinfo/Bytes.h"
#include "audioinfo/OggVorbis.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <system_error>

namespace {

// Expected duration: a number, or where it comes from.
constexpr double kFromFfprobe = -1;    // ffprobe's duration of the file
constexpr double kFromAdtsFrames = -2; // ffprobe's packet count × 1024 samples
constexpr double kFromMpcdec = -3;     // the samples mpcdec decodes
// Expected bit rate: a number, or where it comes from.
constexpr double kFromSize = -1;        // the file's bytes over its length
constexpr double kFromFfprobeRate = -2; // ffprobe's stream bit rate

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    // Standard output first: ffprobe's values, then mpcdec's report and any warnings.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

double Ffprobe(const std::filesystem::path& file, const QString& entries) {
    const QString out =
        Run("ffprobe", {"-v", "error", "-count_packets", "-show_entries", entries, "-of",
                        "default=nw=1:nk=1", QString::fromStdString(file.string())});
    return out.trimmed().split('\n').value(0).toDouble();
}

double MpcdecSamples(const std::filesystem::path& file) {
    const QString out = Run("mpcdec", {QString::fromStdString(file.string()), "/dev/null"});
    const QRegularExpressionMatch m = QRegularExpression("(\\d+) samples decoded").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

std::filesystem::path Fixture(const char* name) {
    return FixtureDir() / name;
}

std::string Patched(std::string bytes, std::size_t at, std::string_view with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

std::string AsfObject(const TAsfGuid& guid, const std::string& body, std::uint64_t size = 0) {
    std::string o(guid.begin(), guid.end());
    const std::uint64_t total = size ? size : body.size() + 24;
    o += LE32(static_cast<std::uint32_t>(total)) + LE32(static_cast<std::uint32_t>(total >> 32));
    return o + body;
}

std::string Utf16(const std::string& text) {
    std::string s;
    for (char c : text)
        s += std::string{c, '\0'};
    return s + std::string(2, '\0');
}

// A small ASF header: file properties (play duration, preroll, maximum bit rate), an audio
// stream, and the objects given.
std::string AsfFile(std::uint64_t playTicks, std::uint64_t prerollMs, std::uint32_t maxBitRate,
                    std::uint16_t channels, const std::string& more, std::uint32_t extraObjects,
                    std::uint32_t byteRate = 16000) {
    std::string props(80, '\0');
    props.replace(40, 4, LE32(static_cast<std::uint32_t>(playTicks)));
    props.replace(44, 4, LE32(static_cast<std::uint32_t>(playTicks >> 32)));
    props.replace(56, 4, LE32(static_cast<std::uint32_t>(prerollMs)));
    props.replace(76, 4, LE32(maxBitRate));
    std::string stream(ASF_Audio_Media.begin(), ASF_Audio_Media.end());
    stream.resize(54, '\0');
    stream += LE16(0x161) + LE16(channels) + LE32(44100) + LE32(byteRate) + std::string(8, '\0');
    const std::string objects = AsfObject(ASF_File_Properties_Object, props) +
                                AsfObject(ASF_Stream_Properties_Object, stream) + more;
    const std::string body = LE32(2 + extraObjects) + std::string{1, 2} + objects;
    return AsfObject(ASF_Header_Object, body) + std::string(1000, 'x');
}

} // namespace

class TestStreamReaders : public QObject {
    Q_OBJECT

private:
    ScratchFolder scratch;
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        return scratch.Write(name, bytes);
    }

private slots:
    void realFiles_data();
    void realFiles();
    void mpegFrameAfterJunk_data();
    void mpegFrameAfterJunk();
    void mpegXingFlags();
    void streamEnds_data();
    void streamEnds();
    void chainedOggLength();
    void measureBehindId3v2_data();
    void measureBehindId3v2();
    void wavChunks_data();
    void wavChunks();
    void wavBlockAlignZero();
    void aacFrameLengthAtBit30();
    void aacWalkEnds_data();
    void aacWalkEnds();
    void wmaTexts();
    void wmaDescriptors_data();
    void wmaDescriptors();
    void wmaRates_data();
    void wmaRates();
    void wmaDurationAndWalk_data();
    void wmaDurationAndWalk();
    void asfWalker();
    void asfWalkBounded();
    void losslessGuards_data();
    void losslessGuards();
    void openFailure();
};

void TestStreamReaders::realFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("bitRate");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<QString>("channels");

    auto row = [](const char* file, double duration, double bitRate, int rate, const char* ch) {
        QTest::newRow(file) << file << duration << bitRate << rate << ch;
    };
    row("mp3-cbr-stereo-44k.mp3", kFromFfprobe, 128, 44100, "Joint Stereo");
    row("mp3-cbr-mono-22k.mp3", kFromFfprobe, 32, 22050, "Mono");
    row("mp3-vbr-stereo-44k.mp3", kFromFfprobe, kFromFfprobeRate, 44100, "Joint Stereo");
    row("mp3-vbr-mono-22k.mp3", kFromFfprobe, kFromFfprobeRate, 22050, "Mono");
    row("mp3-cbr-noxing.mp3", kFromFfprobe, 128, 44100, "Joint Stereo");
    row("mp3-lame-tags.mp3", kFromFfprobe, 128, 44100, "Joint Stereo");
    row("wav-stereo-44k.wav", 3, 1411.2, 44100, "Stereo");
    row("wav-mono-22k.wav", 3, 352.8, 22050, "Mono");
    row("wav-6ch-24bit-48k.wav", 2, 6912, 48000, "Multichannel");
    row("wav-list-chunk.wav", 3, 1411.2, 44100, "Stereo");
    row("ape-stereo-44k.ape", 3, kFromSize, 44100, "Stereo");
    row("ape-mono-22k.ape", 3, kFromSize, 22050, "Mono");
    row("tta-stereo-44k.tta", 3, kFromSize, 44100, "Stereo");
    row("tta-mono-22k.tta", 3, kFromSize, 22050, "Mono");
    row("wv-stereo-44k.wv", 3, kFromSize, 44100, "Stereo");
    row("wv-mono-22k.wv", 3, kFromSize, 22050, "Mono");
    row("wv-hybrid.wv", 3, kFromSize, 44100, "Stereo");
    row("mpc-stereo-44k.mpc", kFromMpcdec, kFromSize, 44100, "Joint Stereo");
    row("mpc-mono-44k.mpc", kFromMpcdec, kFromSize, 44100, "Mono");
    row("aac-stereo-44k.aac", kFromAdtsFrames, kFromFfprobeRate, 44100, "Stereo");
    row("aac-mono-22k.aac", kFromAdtsFrames, kFromFfprobeRate, 22050, "Mono");
    row("wma-stereo-44k.wma", kFromFfprobe, 128, 44100, "Stereo");
    row("wma-mono-22k.wma", kFromFfprobe, 32, 22050, "Mono");
    row("wma-320k.wma", kFromFfprobe, 320, 44100, "Stereo");
}

void TestStreamReaders::realFiles() {
    QFETCH(QString, file);
    QFETCH(double, duration);
    QFETCH(double, bitRate);
    QFETCH(int, sampleRate);
    QFETCH(QString, channels);
    const std::filesystem::path path = FixtureDir() / file.toStdString();
    const TStreamReaderEntry* reader = StreamReaderFor(path);
    QVERIFY(reader);
    const TStreamValues v = reader->Read(path);

    if (duration == kFromFfprobe)
        duration = Ffprobe(path, "format=duration");
    else if (duration == kFromAdtsFrames)
        duration = Ffprobe(path, "stream=nb_read_packets") * 1024 / sampleRate;
    else if (duration == kFromMpcdec)
        duration = MpcdecSamples(path) / sampleRate;
    QVERIFY(duration > 0);
    const double fileKbps = double(std::filesystem::file_size(path)) * 8 / duration / 1000;
    double bitRateTolerance = 1;
    if (bitRate == kFromSize) {
        bitRate = fileKbps;
        bitRateTolerance = fileKbps * 0.03; // the tags and headers
    } else if (bitRate == kFromFfprobeRate) {
        bitRate = Ffprobe(path, "stream=bit_rate") / 1000;
        bitRateTolerance = 2;
    }

    QVERIFY(v.Read);
    QVERIFY2(std::abs(v.Duration - duration) <= 0.05,
             qPrintable(QString("duration %1, expected %2").arg(v.Duration).arg(duration)));
    QVERIFY2(std::abs(v.BitRate - bitRate) <= bitRateTolerance,
             qPrintable(QString("bit rate %1, expected %2").arg(v.BitRate).arg(bitRate)));
    QCOMPARE(v.SampleRate, sampleRate);
    QCOMPARE(QString::fromStdString(v.Channels), channels);
    QCOMPARE(v.FileSize, std::int64_t(std::filesystem::file_size(path)));
}

// The first frame is found at every position, also behind junk that a search over only the
// first half of each block would step over, and behind an ID3v2 tag.
void TestStreamReaders::mpegFrameAfterJunk_data() {
    QTest::addColumn<int>("junk");
    QTest::addColumn<bool>("id3v2");
    for (const int junk : {1, 1729, 1730, 2000, 3457, 3458, 70000})
        QTest::addRow("%d junk bytes", junk) << junk << false;
    QTest::newRow("ID3v2 tag and 2000 junk bytes") << 2000 << true;
}

void TestStreamReaders::mpegFrameAfterJunk() {
    QFETCH(int, junk);
    QFETCH(bool, id3v2);
    const std::string audio = ReadBytes(Fixture("mp3-vbr-stereo-44k.mp3"));
    std::string front;
    if (id3v2)
        front = std::string("ID3\3\0\0\0\0\0\x16", 10) + std::string(22, '\0');
    for (int i = 0; i < junk; ++i)
        front += static_cast<char>('A' + i % 26);
    TMPEGaudio original, shifted;
    QVERIFY(original.ReadFromFile(Fixture("mp3-vbr-stereo-44k.mp3")));
    QVERIFY(shifted.ReadFromFile(Write("junk.mp3", front + audio)));
    QVERIFY(shifted.VBR.Found);
    QCOMPARE(shifted.AudioStart, std::int64_t(front.size()));
    QCOMPARE(shifted.VBR.Frames, original.VBR.Frames);
    QCOMPARE(shifted.FGetDuration(), original.FGetDuration());
    QCOMPARE(shifted.FGetBitRate(), original.FGetBitRate());
}

// Ogg Vorbis files joined end to end (a chained file, each part a stream of its own) last as
// long as their parts together, whatever the rate of each.
void TestStreamReaders::chainedOggLength() {
    const std::filesystem::path a = Fixture("ogg-stereo-44k.ogg"), b = Fixture("ogg-mono-22k.ogg");
    const std::filesystem::path joined = Write("joined.ogg", ReadBytes(a) + ReadBytes(b));
    const auto duration = [](const std::filesystem::path& file) {
        TOggVorbis r;
        return r.ReadFromFile(file) ? r.FGetDuration() : 0.0;
    };
    const double parts = duration(a) + duration(b);
    QVERIFY(duration(a) > 0 && duration(b) > 0);
    QVERIFY2(std::abs(duration(joined) - parts) < 1e-3,
             qPrintable(QString("duration %1, parts %2").arg(duration(joined)).arg(parts)));
}

// Taggers put ID3v2 in front of any format and players step over it, so the kind and the length
// are read as from the bare file.
void TestStreamReaders::measureBehindId3v2_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"mp3-vbr-stereo-44k.mp3", "ogg-stereo-44k.ogg", "spx-stereo-44k.spx",
                             "mpc-stereo-44k.mpc", "flac-stereo-44k.flac", "ape-stereo-44k.ape",
                             "wv-stereo-44k.wv", "tta-stereo-44k.tta", "aac-stereo-44k.aac"})
        QTest::newRow(name) << name;
}

void TestStreamReaders::measureBehindId3v2() {
    QFETCH(QString, name);
    const std::filesystem::path bare = Fixture(qPrintable(name));
    const std::string id3 = std::string("ID3\3\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
    const std::filesystem::path tagged = Write("tagged", id3 + ReadBytes(bare));
    const TContentKind kind = RecogniseContent(bare);
    QCOMPARE(RecogniseContent(tagged), kind);
    const std::optional<TStreamLength> want = MeasureStream(bare, kind);
    const std::optional<TStreamLength> got = MeasureStream(tagged, kind);
    QVERIFY(want && want->SampleRate == 44100);
    QVERIFY(got);
    QCOMPARE(got->SampleRate, want->SampleRate);
    QCOMPARE(got->Channels, want->Channels);
    QCOMPARE(got->Stated, want->Stated);
    QCOMPARE(got->Present, want->Present);
}

// Streams that state no length of their own show a cut where they end: inside a frame, or an
// Ogg stream without the page marked as its last. What the encoders write, and the tags put
// after the audio, end whole.
void TestStreamReaders::streamEnds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("breaksOff");
    for (const char* name :
         {"mp3-cbr-stereo-44k.mp3", "mp3-vbr-stereo-44k.mp3", "mp3-cbr-mono-22k.mp3",
          "mp3-vbr-mono-22k.mp3", "mp3-cbr-noxing.mp3", "mp3-lame-tags.mp3",
          "mp3-ffmpeg-id3v23.mp3", "ogg-stereo-44k.ogg", "ogg-mono-22k.ogg", "spx-stereo-44k.spx",
          "spx-mono-22k.spx", "aac-stereo-44k.aac", "aac-mono-22k.aac"})
        QTest::addRow("%s whole", name) << name << "" << false;
    for (const char* name : {"mp3-cbr-noxing.mp3", "aac-mono-22k.aac", "ogg-mono-22k.ogg"}) {
        QTest::addRow("%s with an ID3v1 tag", name) << name << "id3v1" << false;
        QTest::addRow("%s with an APE tag", name) << name << "ape" << false;
        QTest::addRow("%s with Lyrics3 and ID3v1", name) << name << "lyrics3" << false;
    }
    for (const char* name :
         {"mp3-cbr-noxing.mp3", "mp3-cbr-mono-22k.mp3", "mp3-vbr-stereo-44k.mp3",
          "aac-stereo-44k.aac", "aac-mono-22k.aac", "ogg-stereo-44k.ogg", "spx-stereo-44k.spx"}) {
        QTest::addRow("%s cut to 45 %%", name) << name << "45" << true;
        QTest::addRow("%s cut 100 bytes short", name) << name << "short" << true;
        QTest::addRow("%s cut to 45 %%, then tagged", name) << name << "45+id3v1" << true;
    }
    QTest::newRow("MP3 cut inside its last frame's header") << "mp3-cbr-noxing.mp3"
                                                            << "header" << true;
    QTest::newRow("Ogg without its last page") << "ogg-stereo-44k.ogg"
                                               << "last page" << true;
    QTest::newRow("Speex without its last page") << "spx-mono-22k.spx"
                                                 << "last page" << true;
}

void TestStreamReaders::streamEnds() {
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(bool, breaksOff);
    const std::filesystem::path whole = Fixture(qPrintable(name));
    std::string bytes = ReadBytes(whole);
    const std::string id3v1 = "TAG" + std::string(125, ' ');
    if (damage.startsWith("45"))
        bytes.resize(bytes.size() * 45 / 100);
    else if (damage == "short")
        bytes.resize(bytes.size() - 100);
    else if (damage == "header") { // two bytes of the last frame's header are left
        std::size_t last = 0;
        // 128 kbit/s at 44.1 kHz: 417 bytes a frame, 418 when padded.
        for (std::size_t at = 0; at + 4 <= bytes.size();
             at += 417 + ((static_cast<unsigned char>(bytes[at + 2]) >> 1) & 1))
            last = at;
        bytes.resize(last + 2);
    } else if (damage == "last page")
        bytes.resize(bytes.rfind("OggS"));
    if (damage.endsWith("id3v1"))
        bytes += id3v1;
    else if (damage == "ape") {
        const std::string item = LE32(4) + LE32(0) + std::string("Title\0", 6) + "tune";
        const auto edge = [&](std::uint32_t flags) {
            return "APETAGEX" + LE32(2000) + LE32(std::uint32_t(item.size() + 32)) + LE32(1) +
                   LE32(flags) + std::string(8, '\0');
        };
        bytes += edge(0xA0000000) + item + edge(0x80000000);
    } else if (damage == "lyrics3") {
        const std::string block = "LYRICSBEGIN" + std::string("INF00004tune");
        std::string size = std::to_string(block.size());
        size.insert(0, 6 - size.size(), '0');
        bytes += block + size + "LYRICS200" + id3v1;
    }
    const std::filesystem::path file = Write("end." + name.section('.', -1).toStdString(), bytes);
    const TContentKind kind = RecogniseContent(file);
    const std::optional<TStreamLength> got = MeasureStream(file, kind);
    QVERIFY(got);
    QCOMPARE(got->BreaksOff, breaksOff);
    const std::optional<TStreamLength> full = MeasureStream(whole, kind);
    // An Ogg stream cut within its first audio page holds none.
    QVERIFY(full && got->Present >= 0 && got->Present <= full->Present);
    if (damage.startsWith("45"))
        QVERIFY2(got->Present < full->Present * 0.55,
                 qPrintable(QStringLiteral("%1 of %2").arg(got->Present).arg(full->Present)));
}

// Xing fields are read only when the flags announce them, each after the ones before it.
void TestStreamReaders::mpegXingFlags() {
    const std::string audio = ReadBytes(Fixture("mp3-vbr-stereo-44k.mp3"));
    const std::size_t xing = audio.find("Xing");
    QVERIFY(xing != std::string::npos);
    TMPEGaudio full;
    QVERIFY(full.ReadFromFile(Fixture("mp3-vbr-stereo-44k.mp3")));
    QVERIFY(full.VBR.Frames > 0 && full.VBR.Bytes > 0);

    // Without the frame count the byte count comes first.
    std::string bytesOnly = Patched(audio, xing + 4, std::string("\0\0\0\2", 4));
    bytesOnly.replace(xing + 8, 4, audio.substr(xing + 12, 4));
    TMPEGaudio noFrames;
    QVERIFY(noFrames.ReadFromFile(Write("bytes-only.mp3", bytesOnly)));
    QVERIFY(noFrames.VBR.Found);
    QCOMPARE(noFrames.VBR.Frames, 0);
    QCOMPARE(noFrames.VBR.Bytes, full.VBR.Bytes);
    // With no frame count the duration comes from the size and the first frame's bit rate.
    QVERIFY(noFrames.FGetDuration() > 0);

    TMPEGaudio none;
    QVERIFY(
        none.ReadFromFile(Write("no-flags.mp3", Patched(audio, xing + 4, std::string(4, '\0')))));
    QCOMPARE(none.VBR.Frames, 0);
    QCOMPARE(none.VBR.Bytes, 0);
}

void TestStreamReaders::wavChunks_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("duration");
    QTest::newRow("pipe sizes (0xFFFFFFFF)") << "pipe" << 3.0;
    QTest::newRow("data size 0") << "zero" << 3.0;
    QTest::newRow("data size past the end") << "long" << 3.0;
    QTest::newRow("RIFF size wrong") << "riff" << 3.0;
    QTest::newRow("odd chunk before data") << "odd" << 3.0;
}

// The chunks are walked to "data"; sizes a pipe leaves unknown, or that run past the end, mean
// "to the end of the file"; the size shown is the file's own.
void TestStreamReaders::wavChunks() {
    QFETCH(QString, change);
    QFETCH(double, duration);
    std::string wav = ReadBytes(Fixture("wav-stereo-44k.wav"));
    QCOMPARE(wav.substr(36, 4), std::string("data"));
    if (change == "pipe")
        wav = Patched(Patched(wav, 4, LE32(0xFFFFFFFF)), 40, LE32(0xFFFFFFFF));
    else if (change == "zero")
        wav = Patched(wav, 40, LE32(0));
    else if (change == "long")
        wav = Patched(wav, 40, LE32(0x7FFFFFF0));
    else if (change == "riff")
        wav = Patched(wav, 4, LE32(12));
    else if (change == "odd")
        wav.insert(36, std::string("junk") + LE32(3) + std::string("abc") + '\0');
    TWAVfile r;
    const std::filesystem::path path = Write("chunks.wav", wav);
    QVERIFY(r.ReadFromFile(path));
    QVERIFY(r.Valid);
    QCOMPARE(r.FileSize, std::int64_t(wav.size()));
    QVERIFY(std::abs(r.FGetDuration() - duration) < 0.001);
    QCOMPARE(r.FGetChannelMode(), std::string("Stereo"));

    TWAVfile list; // FFmpeg puts a LIST chunk before "data"
    QVERIFY(list.ReadFromFile(Fixture("wav-list-chunk.wav")));
    QVERIFY(list.HeaderSize > 44);
    QVERIFY(std::abs(list.FGetDuration() - 3) < 0.001);
}

void TestStreamReaders::wavBlockAlignZero() {
    const std::string wav = Patched(ReadBytes(Fixture("wav-stereo-44k.wav")), 32, LE16(0));
    TWAVfile r;
    QVERIFY(r.ReadFromFile(Write("align0.wav", wav)));
    QVERIFY(!r.Valid);
    QCOMPARE(r.FGetDuration(), 0.0);
}

// Setting the MPEG-2 ID bit in every frame leaves the frame length where it is.
void TestStreamReaders::aacFrameLengthAtBit30() {
    std::string aac = ReadBytes(Fixture("aac-stereo-44k.aac"));
    TAACfile original;
    QVERIFY(original.ReadFromFile(Fixture("aac-stereo-44k.aac")));
    std::size_t pos = 0;
    int frames = 0;
    while (pos + 7 <= aac.size()) {
        auto* h = reinterpret_cast<unsigned char*>(aac.data() + pos);
        QCOMPARE(int(h[0]), 0xFF);
        h[1] |= 0x08;
        pos += ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        ++frames;
    }
    TAACfile r;
    QVERIFY(r.ReadFromFile(Write("mpeg2.aac", aac)));
    QCOMPARE(r.FGetMPEGVersion(), std::string("MPEG-2"));
    QCOMPARE(r.TotalFrames, std::int64_t(frames));
    QCOMPARE(r.TotalFrames, original.TotalFrames);
    QVERIFY(std::abs(r.FGetDuration() - original.FGetDuration()) < 0.001);
}

void TestStreamReaders::aacWalkEnds_data() {
    QTest::addColumn<int>("length"); // of the third frame; -1: an ID3v1 tag after the stream
    QTest::newRow("frame length 0") << 0;
    QTest::newRow("frame length 6") << 6;
    QTest::newRow("frame length past the end") << 8191;
    QTest::newRow("ID3v1 after the stream") << -1;
}

// The walk ends at a frame that would not move it on, at the end of the audio, and at a tag;
// what it counted are frames.
void TestStreamReaders::aacWalkEnds() {
    QFETCH(int, length);
    std::string aac = ReadBytes(Fixture("aac-mono-22k.aac"));
    TAACfile original;
    QVERIFY(original.ReadFromFile(Fixture("aac-mono-22k.aac")));
    auto frameLength = [&](std::size_t at) {
        const auto* h = reinterpret_cast<const unsigned char*>(aac.data() + at);
        return std::size_t(((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5));
    };
    const std::size_t third = frameLength(0) + frameLength(frameLength(0));
    if (length >= 0) {
        auto* h = reinterpret_cast<unsigned char*>(aac.data() + third);
        h[3] = static_cast<unsigned char>((h[3] & ~3) | ((length >> 11) & 3));
        h[4] = static_cast<unsigned char>(length >> 3);
        h[5] = static_cast<unsigned char>((h[5] & 0x1F) | ((length & 7) << 5));
    } else {
        aac += "TAG" + std::string(125, 'x');
    }
    TAACfile r;
    QVERIFY(r.ReadFromFile(Write("walk.aac", aac)));
    if (length < 0)
        QCOMPARE(r.TotalFrames, original.TotalFrames);
    else if (length < 7)
        QCOMPARE(r.TotalFrames, std::int64_t(2));
    else
        QCOMPARE(r.TotalFrames, std::int64_t(3));
    QVERIFY(r.FGetDuration() >= 0);
}

// FFmpeg's names for the comment and copyright, and the Content Description's copyright.
void TestStreamReaders::wmaTexts() {
    TWMAfile tagged;
    QVERIFY(tagged.ReadFromFile(Fixture("wma-stereo-44k.wma")));
    QCOMPARE(tagged.Title, std::string("Café Crème"));
    QCOMPARE(tagged.Artist, std::string("Sonivale Test Artist"));
    QCOMPARE(tagged.Album, std::string("Fixture Album"));
    TWMAfile fast; // 320 kbit/s, the highest rate the in-process encoder offers
    QVERIFY(fast.ReadFromFile(Fixture("wma-320k.wma")));
    QCOMPARE(fast.Title, std::string("Café Crème"));
    QCOMPARE(fast.Artist, std::string("Sonivale Test Artist"));

    TWMAfile described;
    QVERIFY(described.ReadFromFile(Fixture("wma-described.wma")));
    QCOMPARE(described.Comment, std::string("A description"));
    QCOMPARE(described.Copyright, std::string("(C) Sonivale"));
    QCOMPARE(described.Track, 7);

    std::string content = LE16(12) + LE16(0) + LE16(20) + LE16(0) + LE16(0);
    content += Utf16("Title") + Utf16("(C) 2026 X");
    TWMAfile crafted;
    QVERIFY(crafted.ReadFromFile(
        Write("content.wma", AsfFile(40'000'000, 1000, 128000, 2,
                                     AsfObject(ASF_Content_Description_Object, content), 1))));
    QVERIFY(crafted.Valid);
    QCOMPARE(crafted.Title, std::string("Title"));
    QCOMPARE(crafted.Copyright, std::string("(C) 2026 X"));
}

// Descriptors: texts of any length are kept whole, a track stored as a number counts, a track
// with a total does not, and names are compared without regard to case.
void TestStreamReaders::wmaDescriptors_data() {
    QTest::addColumn<int>("trackType");
    QTest::addColumn<QString>("track");
    QTest::addColumn<int>("expected");
    QTest::newRow("track as text") << 0 << "7" << 7;
    QTest::newRow("track with total") << 0 << "7/12" << 7;
    QTest::newRow("track as DWORD") << 3 << "" << 9;
}

void TestStreamReaders::wmaDescriptors() {
    QFETCH(int, trackType);
    QFETCH(QString, track);
    QFETCH(int, expected);
    auto descriptor = [](const std::string& name, std::uint16_t type, const std::string& value) {
        return LE16(std::uint16_t(Utf16(name).size())) + Utf16(name) + LE16(type) +
               LE16(std::uint16_t(value.size())) + value;
    };
    const std::string lyrics(300, 'l');
    const std::string trackValue = trackType == 3 ? LE32(9) : Utf16(track.toStdString());
    const std::string body = LE16(3) + descriptor("WM/Lyrics", 0, Utf16(lyrics)) +
                             descriptor("wm/tracknumber", std::uint16_t(trackType), trackValue) +
                             descriptor("WM/AlbumTitle", 0, Utf16("Album"));
    TWMAfile r;
    QVERIFY(r.ReadFromFile(Write(
        "descriptors.wma", AsfFile(40'000'000, 1000, 128000, 2,
                                   AsfObject(ASF_Extended_Content_Description_Object, body), 1))));
    QVERIFY(r.Valid);
    QCOMPARE(r.Lyrics, lyrics);
    QCOMPARE(r.Track, expected);
    QCOMPARE(r.Album, std::string("Album"));
}

// Every rate the WMA encoders write reads, up to WMA Pro and Lossless at 1,536 kbit/s.
void TestStreamReaders::wmaRates_data() {
    QTest::addColumn<uint>("maxBitRate");
    QTest::addColumn<uint>("byteRate");
    QTest::addColumn<bool>("valid");
    QTest::newRow("320 kbit/s") << 320000u << 40000u << true;
    QTest::newRow("1536 kbit/s") << 1536000u << 192000u << true;
    QTest::newRow("maximum above 1536 kbit/s") << 1536001u << 40000u << false;
    QTest::newRow("byte rate above 192000") << 320000u << 192001u << false;
    QTest::newRow("no maximum") << 0u << 40000u << false;
}

void TestStreamReaders::wmaRates() {
    QFETCH(uint, maxBitRate);
    QFETCH(uint, byteRate);
    QFETCH(bool, valid);
    TWMAfile r;
    r.ReadFromFile(Write("rate.wma", AsfFile(40'000'000, 1000, maxBitRate, 2, "", 0, byteRate)));
    QCOMPARE(r.Valid, valid);
    if (valid)
        QCOMPARE(r.BitRate, int(byteRate * 8 / 1000));
}

void TestStreamReaders::wmaDurationAndWalk_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "" << true;
    QTest::newRow("object of size 0") << "size0" << true;
    QTest::newRow("object past the end") << "huge" << true;
    QTest::newRow("six channels") << "6ch" << false;
}

// The play duration less the preroll (file size over bit rate would count the header); a walk
// over broken sizes ends inside the file.
void TestStreamReaders::wmaDurationAndWalk() {
    QFETCH(QString, extra);
    QFETCH(bool, valid);
    std::string more;
    if (extra == "size0")
        more = std::string(ASF_Metadata_Object.begin(), ASF_Metadata_Object.end()) +
               std::string(8, '\0');
    if (extra == "huge")
        more = AsfObject(ASF_Metadata_Object, "", 0xFFFFFFFFFFFFull);
    const std::uint16_t channels = extra == "6ch" ? 6 : 2;
    // 4.5 s played, 1.5 s of it preroll.
    TWMAfile r;
    QVERIFY(
        r.ReadFromFile(Write("walk.wma", AsfFile(45'000'000, 1500, 128000, channels, more, 1))));
    QCOMPARE(r.Valid, valid);
    if (valid) {
        QCOMPARE(r.Duration, 3.0);
        QCOMPARE(r.BitRate, 128);
        QCOMPARE(r.FGetChannelMode(), std::string("Stereo"));
    }
}

// The walker on a real file: the header's objects in order, all inside the header, and the
// objects of the header extension inside it.
void TestStreamReaders::asfWalker() {
    BinaryFile file(Fixture("wma-stereo-44k.wma"), BinaryFile::Mode::Read);
    const TAsfHeader header = ReadAsfHeader(file);
    QVERIFY(header.Found);
    QCOMPARE(header.Objects.size(), std::size_t(header.ObjectCount));
    std::uint64_t next = 30;
    for (const TAsfObject& object : header.Objects) {
        QCOMPARE(object.Position, next);
        next += object.Size;
    }
    QCOMPARE(next, header.Object.Size);
    QVERIFY(header.Find(ASF_File_Properties_Object));
    QVERIFY(header.Find(ASF_Stream_Properties_Object));
    const TAsfObject* extension = header.Find(ASF_Header_Extension_Object);
    QVERIFY(extension);
    for (const TAsfObject& inner : WalkAsfHeaderExtension(file, *extension)) {
        QVERIFY(inner.Position >= extension->BodyPosition() + 22);
        QVERIFY(inner.Position + inner.Size <= extension->Position + extension->Size);
    }
    QCOMPARE(AsfGuidToText(ASF_Header_Object), std::string("75B22630-668E-11CF-A6D9-00AA0062CE6C"));
    QVERIFY(
        !ReadAsfHeader(BinaryFile(Fixture("wav-stereo-44k.wav"), BinaryFile::Mode::Read)).Found);
}

// A header that states more objects than any real file has is walked no further than those:
// 5,000 empty objects, under a count of 2^32 - 1.
void TestStreamReaders::asfWalkBounded() {
    std::string objects;
    for (int i = 0; i < 5000; ++i)
        objects += AsfObject(ASF_Metadata_Object, "");
    const std::string body = LE32(0xFFFFFFFF) + std::string{1, 2} + objects;
    const std::filesystem::path file = Write("many.wma", AsfObject(ASF_Header_Object, body));
    const TAsfHeader header = ReadAsfHeader(BinaryFile(file, BinaryFile::Mode::Read));
    QVERIFY(header.Found);
    QCOMPARE(header.Objects.size(), kMostAsfObjects);
}

void TestStreamReaders::losslessGuards_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("result");
    QTest::addColumn<double>("duration"); // -1: any
    const QByteArray zero4(4, '\0');
    QTest::newRow("APE descriptor shorter than 52")
        << "ape-stereo-44k.ape" << 8 << QByteArray("\x20\0\0\0", 4) << false << -1.0;
    QTest::newRow("APE descriptor past the end")
        << "ape-stereo-44k.ape" << 8 << QByteArray("\xF0\xFF\xFF\x7F", 4) << false << -1.0;
    QTest::newRow("APE sample rate 0") << "ape-stereo-44k.ape" << 52 + 20 << zero4 << false << -1.0;
    QTest::newRow("APE no frames") << "ape-stereo-44k.ape" << 52 + 12 << zero4 << false << -1.0;
    QTest::newRow("APE frames beyond 64 bits")
        << "ape-stereo-44k.ape" << 52 + 4 << QByteArray(12, '\xFF') << false << -1.0;
    QTest::newRow("TTA sample rate 0") << "tta-stereo-44k.tta" << 10 << zero4 << false << -1.0;
    QTest::newRow("TTA no samples") << "tta-stereo-44k.tta" << 14 << zero4 << true << -1.0;
    QTest::newRow("WavPack unknown total: the last block counts")
        << "wv-stereo-44k.wv" << 12 << QByteArray(4, '\xFF') << true << 3.0;
    QTest::newRow("MPC SV8 packet size 0")
        << "mpc-stereo-44k.mpc" << 6 << QByteArray(1, '\0') << true << -1.0;
    QTest::newRow("MPC SV8 endless size")
        << "mpc-stereo-44k.mpc" << 6 << QByteArray(12, '\xFF') << true << -1.0;
}

// Divisions by a rate of 0 and values from sizes that cannot be are caught: the readers give
// 0 or fail, never inf, NaN or a crash.
void TestStreamReaders::losslessGuards() {
    QFETCH(QString, fixture);
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, result);
    QFETCH(double, duration);
    const std::string data =
        Patched(ReadBytes(FixtureDir() / fixture.toStdString()), std::size_t(at),
                std::string_view(bytes.constData(), std::size_t(bytes.size())));
    const std::filesystem::path path = Write(fixture.toStdString(), data);
    const TStreamValues v = StreamReaderFor(path)->Read(path);
    QCOMPARE(v.Read, result);
    QVERIFY(std::isfinite(v.Duration) && v.Duration >= 0);
    QVERIFY(std::isfinite(v.BitRate) && v.BitRate >= 0);
    if (duration >= 0)
        QVERIFY(std::abs(v.Duration - duration) < 0.001);

    // An APE tag whose size claims more than the file holds.
    std::string tagged = ReadBytes(FixtureDir() / fixture.toStdString());
    tagged += "APETAGEX" + LE32(2000) + LE32(0x7FFFFFFF) + LE32(0) + LE32(0x80000000) +
              std::string(8, '\0');
    const TStreamValues t = StreamReaderFor(path)->Read(Write(fixture.toStdString(), tagged));
    QVERIFY(std::isfinite(t.BitRate) && t.BitRate >= 0);
}

void TestStreamReaders::openFailure() {
    const std::filesystem::path missing = scratch.PathOf("none");
    QVERIFY(!TMPEGaudio().ReadFromFile(missing));
    QVERIFY(!TWAVfile().ReadFromFile(missing));
    QVERIFY(!TMonkey().ReadFromFile(missing));
    QVERIFY(!TMPEGplus().ReadFromFile(missing));
    QVERIFY(!TAACfile().ReadFromFile(missing));
    QVERIFY(!TWMAfile().ReadFromFile(missing));
    // These two let the failure reach the caller, which catches it.
    QVERIFY_THROWS_EXCEPTION(std::system_error, TTTA().ReadFromFile(missing));
    QVERIFY_THROWS_EXCEPTION(std::system_error, TWAVPackfile().ReadFromFile(missing));
}

QTEST_GUILESS_MAIN(TestStreamReaders)
#include "tst_streamreaders.moc"
