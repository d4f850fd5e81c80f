// Stream readers on small headers built in the test, for the values and layouts the encoders
// at hand do not write: old Musepack, Monkey's Audio and WavPack versions, ADIF, long MPEG
// streams and encoder marks.

#include "AudioTestSupport.h"
#include "LittleEndian.h"
#include "StreamReaderTable.h"

#include "audioinfo/AudioContent.h"
#include "audioinfo/Bytes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// `count` frames of MPEG audio with the header `header` and `size` bytes each.
std::string Frames(const char (&header)[5], std::size_t size, std::size_t count) {
    std::string frame(header, 4);
    frame.resize(size, '\x55');
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += frame;
    return out;
}

// Appends bits, most significant first.
class BitWriter {
public:
    void Put(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (count_ % 8 == 0)
                bytes_ += '\0';
            if ((value >> i) & 1)
                bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (count_ % 8)));
            ++count_;
        }
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t count_ = 0;
};

std::string BE32(std::uint32_t v) {
    std::string s;
    AppendBE32(s, v);
    return s;
}

// An MP4 box: its size, its type and its body.
std::string Box(const char* type, const std::string& body) {
    return BE32(std::uint32_t(8 + body.size())) + type + body;
}

// A full box's version and flags (0), its entry count, and its entries.
std::string FullTable(const std::vector<std::vector<std::uint32_t>>& entries) {
    std::string body = BE32(0) + BE32(std::uint32_t(entries.size()));
    for (const auto& entry : entries)
        for (std::uint32_t field : entry)
            body += BE32(field);
    return body;
}

// An MP4 file of one audio track in the time scale 1000, its media header stating
// `statedDuration`, with the sample boxes `samples` (stts, stsc, stsz) and the chunk-offset box
// `chunks` makes for the offset of the 50 bytes of "mdat".
std::string Mp4Track(std::uint32_t statedDuration, const std::string& samples,
                     const std::function<std::string(std::uint32_t)>& chunks) {
    const auto moovFor = [&](std::uint32_t mdat) {
        const std::string mdhd =
            Box("mdhd", BE32(0) + BE32(0) + BE32(0) + BE32(1000) + BE32(statedDuration) + BE32(0));
        const std::string hdlr = Box("hdlr", BE32(0) + BE32(0) + "soun" + std::string(12, '\0'));
        const std::string stbl = Box("stbl", samples + chunks(mdat));
        return Box("moov", Box("trak", Box("mdia", mdhd + hdlr + Box("minf", stbl))));
    };
    const std::string ftyp = Box("ftyp", "M4A " + BE32(0));
    // The moov's size does not depend on the offsets in it.
    const std::uint32_t mdat = std::uint32_t(ftyp.size() + moovFor(0).size() + 8);
    return ftyp + moovFor(mdat) + Box("mdat", std::string(50, '\x21'));
}

// Five samples of 10 bytes lasting 1000 each, in three chunks of 2, 2 and 1 samples that lie
// one after another in "mdat"; `wideOffsets` writes the chunk offsets as 64-bit numbers.
std::string Mp4File(std::uint32_t statedDuration, bool wideOffsets) {
    const std::string samples = Box("stts", FullTable({{5, 1000}})) +
                                Box("stsc", FullTable({{1, 2, 1}, {3, 1, 1}})) +
                                Box("stsz", BE32(0) + FullTable({{10}, {10}, {10}, {10}, {10}}));
    return Mp4Track(statedDuration, samples, [wideOffsets](std::uint32_t mdat) {
        std::string offsets;
        for (std::uint32_t chunk : {mdat, mdat + 20, mdat + 40})
            offsets += wideOffsets ? BE32(0) + BE32(chunk) : BE32(chunk);
        return Box(wideOffsets ? "co64" : "stco", BE32(0) + BE32(3) + offsets);
    });
}

// 1000 chunks of 50 one-byte samples, lasting 1 each, that all claim the same 50 bytes of
// "mdat", with four billion samples stated.
std::string OverlappingChunksMp4() {
    const std::string samples = Box("stts", FullTable({{0xFFFFFFFFu, 1}})) +
                                Box("stsc", FullTable({{1, 50, 1}})) +
                                Box("stsz", BE32(0) + BE32(1) + BE32(0xFFFFFFFFu));
    return Mp4Track(0, samples, [](std::uint32_t mdat) {
        std::string offsets;
        for (int chunk = 0; chunk < 1000; ++chunk)
            offsets += BE32(mdat);
        return Box("stco", BE32(0) + BE32(1000) + offsets);
    });
}

} // namespace

class TestCraftedStreams : public QObject {
    Q_OBJECT

    ScratchFolder scratch;
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        return scratch.Write(name, bytes);
    }

private slots:
    // A constant bit rate stream: duration from the size and the first frame's bit rate,
    // counted from the frame after the ID3v2 tag.
    void mpegConstantBitRate_data() {
        QTest::addColumn<int>("id3v2");
        QTest::addColumn<double>("duration");
        QTest::newRow("no tag") << 0 << 250.0;
        QTest::newRow("1024-byte ID3v2 tag") << 1024 << 249.936;
    }
    void mpegConstantBitRate() {
        QFETCH(int, id3v2);
        QFETCH(double, duration);
        std::string file;
        if (id3v2 > 0) {
            const std::uint32_t body = std::uint32_t(id3v2) - 10;
            file = std::string("ID3\3\0\0", 6);
            for (int shift : {21, 14, 7, 0})
                file += static_cast<char>((body >> shift) & 0x7F);
            file.resize(std::size_t(id3v2), '\0');
        }
        file += Frames("\xFF\xFB\x90\x00", 417, 9600); // MPEG 1 Layer III, 128 kbit/s, 44.1 kHz
        file.resize(4'000'000, '\0');
        TMPEGaudio r;
        QVERIFY(r.ReadFromFile(Write("cbr.mp3", file)));
        QCOMPARE(r.AudioStart, std::int64_t(id3v2));
        QCOMPARE(r.Frame.Size, std::uint16_t(417));
        QVERIFY(std::abs(r.FGetDuration() - duration) < 1e-9);
        QCOMPARE(r.FGetBitRate(), std::uint16_t(128));
        QVERIFY(r.FGetValid());
    }

    void mpegLayerOneAndVendor() {
        // MPEG 2 Layer I, 64 kbit/s, 22,050 Hz: truncate(48 × 64,000 ÷ 22,050) = 139 bytes.
        TMPEGaudio layer1;
        QVERIFY(layer1.ReadFromFile(Write("l1.mp3", Frames("\xFF\xF7\x40\xC0", 139, 50))));
        QCOMPARE(layer1.Frame.Size, std::uint16_t(139));
        QCOMPARE(layer1.FGetLayer(), std::string("Layer I"));
        QCOMPARE(layer1.FGetVersion(), std::string("MPEG 2"));
        QCOMPARE(layer1.FGetChannelMode(), std::string("Mono"));

        std::string marked = Frames("\xFF\xFB\x90\x00", 417, 40);
        marked.replace(2000, 8, "LAME3.96");
        TMPEGaudio lame;
        QVERIFY(lame.ReadFromFile(Write("lame.mp3", marked)));
        QCOMPARE(lame.Vendor, std::string("LAME3.96"));
        QCOMPARE(lame.FGetEncoder(), std::string("LAME 3.96"));
        marked.replace(2000, 8, "LAMEH.xx");
        QVERIFY(lame.ReadFromFile(Write("lame.mp3", marked)));
        QCOMPARE(lame.FGetEncoder(), std::string("LAME"));
    }

    void mpegNoFrame() {
        TMPEGaudio r;
        QVERIFY(r.ReadFromFile(Write("text.mp3", std::string(100000, 'x'))));
        QVERIFY(!r.Frame.Found);
        QCOMPARE(r.FGetDuration(), 0.0);
        QCOMPARE(r.FGetSampleRate(), std::uint16_t(0));
        QCOMPARE(r.FGetChannelMode(), std::string("Unknown"));
        QCOMPARE(r.FGetVersion(), std::string("MPEG ?"));
        QCOMPARE(r.FileSize, std::int64_t(0));
    }

    // Stream version 7: bit rate from the size behind the tags, and the encoder's version.
    void musepackVersion7_data() {
        QTest::addColumn<int>("encoder");
        QTest::addColumn<QString>("text");
        QTest::newRow("beta") << 116 << "1.16 Beta";
        QTest::newRow("alpha") << 115 << "1.15 --Alpha--";
        QTest::newRow("release") << 110 << "1.1 Release";
    }
    void musepackVersion7() {
        QFETCH(int, encoder);
        QFETCH(QString, text);
        std::string header = std::string("MP+\x07", 4) + LE32(1000);
        header.resize(32, '\0');
        header[10] = '\xA0'; // 44.1 kHz, profile "Standard"
        header[11] = '\x40'; // joint stereo
        header[27] = static_cast<char>(encoder);
        std::string file = header;
        file.resize(3'000'000 - 128, '\0');
        file += "TAG" + std::string(125, ' ');
        TMPEGplus r;
        QVERIFY(r.ReadFromFile(Write("sv7.mpc", file)));
        QVERIFY(r.Valid);
        QCOMPARE(r.StreamVersion, std::uint8_t(7));
        QCOMPARE(r.FGetBitRate(), std::uint16_t(919));
        QCOMPARE(r.FileSize, std::int64_t(3'000'000));
        QCOMPARE(r.FGetProfile(), std::string("Standard"));
        QCOMPARE(r.FGetChannelMode(), std::string("Joint Stereo"));
        QCOMPARE(QString::fromStdString(r.Encoder), text);
        QVERIFY(std::abs(r.FGetDuration() - 1000 * 1152 / 44100.0) < 1e-9);
    }

    // Monkey's Audio before 3.98: blocks per frame by version and level.
    void monkeyOldHeader_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("level");
        QTest::addColumn<qint64>("blocksPerFrame");
        QTest::newRow("3.85 extra high") << 3850 << 4000 << qint64(73728);
        QTest::newRow("3.85 normal") << 3850 << 2000 << qint64(9216);
        QTest::newRow("3.90") << 3900 << 2000 << qint64(73728);
        QTest::newRow("3.97") << 3970 << 2000 << qint64(294912);
    }
    void monkeyOldHeader() {
        QFETCH(int, version);
        QFETCH(int, level);
        QFETCH(qint64, blocksPerFrame);
        std::string file = "MAC " + LE16(std::uint16_t(version)) + LE16(std::uint16_t(level)) +
                           LE16(0) + LE16(2) + LE32(44100) + LE32(0) + LE32(0) + LE32(10) +
                           LE32(100) + LE32(0);
        file.resize(100000, '\0');
        TMonkey r;
        QVERIFY(r.ReadFromFile(Write("old.ape", file)));
        QCOMPARE(r.Samples, 9 * blocksPerFrame + 100);
        QCOMPARE(r.BitsPerSample, 16u);
        QCOMPARE(r.FGetChannelMode(), std::string("Stereo"));
    }

    void monkeyNewHeaderValues() {
        // 3.99, 44,100 Hz, 4,410,000 samples, 10,000,000 bytes: 100 s at 800 kbit/s.
        std::string file = "MAC " + LE16(3990) + LE16(0) + LE32(52) + LE32(24) + LE32(0) + LE32(0) +
                           LE32(0) + LE32(0) + LE32(0) + std::string(16, '\0');
        file += LE16(2000) + LE16(0) + LE32(441000) + LE32(441000) + LE32(10) + LE16(16) + LE16(2) +
                LE32(44100);
        file.resize(10'000'000, '\0');
        TMonkey r;
        QVERIFY(r.ReadFromFile(Write("new.ape", file)));
        QCOMPARE(r.Samples, std::int64_t(4'410'000));
        QCOMPARE(r.Duration, 100.0);
        QCOMPARE(std::int64_t(r.BitRate * 1e-6), std::int64_t(800));
    }

    // WavPack 3 in a RIFF wrapper, and WavPack 4 with a non-standard rate and channels.
    void wavpackVersion3() {
        std::string fmt = LE16(1) + LE16(2) + LE32(44100) + LE32(176400) + LE16(4) + LE16(16);
        std::string wvpk = "wvpk" + LE32(28) + LE16(3) + LE16(0) + LE16(0x8010) + LE16(0) +
                           LE32(441000) + std::string(16, '\0');
        std::string file =
            "RIFF" + LE32(0) + "WAVE" + "fmt " + LE32(16) + fmt + "data" + LE32(1000) + wvpk;
        file.resize(500000, '\0');
        TWAVPackfile r;
        QVERIFY(r.ReadFromFile(Write("v3.wv", file)));
        QCOMPARE(r.Encoder, std::string("lossless (high mode)"));
        QCOMPARE(r.Duration, 10.0);
        QCOMPARE(r.FGetChannelMode(), std::string("Stereo"));
    }

    void wavpackExtras() {
        // Rate index 15 with a sample-rate sub-block of 50,000 Hz; a channel-info block of 6.
        const std::uint32_t flags = (15u << 23) | 1;                       // 16-bit
        std::string metadata = std::string("\x0D\x01\x06\x00", 4) +        // channel info, 2 bytes
                               std::string("\x67\x02\x50\xC3\x00\x00", 6); // sample rate, odd size
        std::string file = "wvpk" + LE32(24 + std::uint32_t(metadata.size())) + LE16(0x410) +
                           LE16(0) + LE32(500000) + LE32(0) + LE32(500000) + LE32(flags) + LE32(0) +
                           metadata;
        file.resize(200000, '\0');
        TWAVPackfile r;
        QVERIFY(r.ReadFromFile(Write("extras.wv", file)));
        QCOMPARE(r.SampleRate, 50000u);
        QCOMPARE(r.Channels, 6u);
        QCOMPARE(r.FGetChannelMode(), std::string("Surround"));
        QCOMPARE(r.Duration, 10.0);
    }

    // ADIF: the header's bit rate, profile, rate and channel elements.
    void aacAdif() {
        BitWriter w;
        for (char c : std::string("ADIF"))
            w.Put(std::uint8_t(c), 8);
        w.Put(0, 1); // no copyright id
        w.Put(0, 2); // original, home
        w.Put(0, 1); // constant bit rate
        w.Put(128000, 23);
        w.Put(0, 4);  // one program configuration element
        w.Put(0, 20); // buffer fullness
        w.Put(0, 4);  // element tag
        w.Put(1, 2);  // profile: LC
        w.Put(4, 4);  // 44.1 kHz
        w.Put(1, 4);  // front
        w.Put(1, 4);  // side
        w.Put(0, 4);  // back
        w.Put(1, 2);  // low frequency
        std::string file = w.Bytes();
        file.resize(160000, '\0');
        TAACfile r;
        QVERIFY(r.ReadFromFile(Write("adif.aac", file)));
        QCOMPARE(r.FGetHeaderType(), std::string("ADIF"));
        QCOMPARE(r.FGetBitRateType(), std::string("CBR"));
        QCOMPARE(r.BitRate, 128000);
        QCOMPARE(r.FGetProfile(), std::string("AAC LC"));
        QCOMPARE(r.SampleRate, 44100);
        QCOMPARE(r.Channels, std::uint8_t(3));
        QCOMPARE(r.FGetDuration(), 10.0);
    }

    // A TTA seek table is read only as long as the frames of a real stream: a header stating
    // more (a low rate and many samples in a large, sparse file) gives no table, and so no
    // audio present, without reading or holding such a table.
    void ttaSeekTableBounded_data() {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("4 kHz, every sample a header states") << 4000u << 8 << true;
        QTest::newRow("3 kHz, more frames than any stream") << 3000u << 8 << false;
        QTest::newRow("42 Hz in 400 MB") << 42u << 400 << false;
    }
    void ttaSeekTableBounded() {
        QFETCH(quint32, rate);
        QFETCH(int, megabytes);
        QFETCH(bool, read);
        const std::uint32_t samples = 0xFFFFFFFF;
        // Its seek table of zeros: every frame whole, in 0 bytes.
        const std::filesystem::path file =
            Write("long.tta",
                  "TTA1" + LE16(1) + LE16(2) + LE16(16) + LE32(rate) + LE32(samples) + LE32(0));
        std::filesystem::resize_file(file, std::uintmax_t(megabytes) << 20);
        const std::optional<TStreamLength> s = MeasureStream(file, TContentKind::TTA);
        QVERIFY(s);
        QCOMPARE(s->Stated, std::int64_t(samples));
        QCOMPARE(s->Present, read ? std::int64_t(samples) : 0);
    }

    // The samples of an MP4 file count as there only while their chunks' bytes are all in the
    // file; its media header states the whole length unless its tables hold less.
    void mp4SampleTables_data() {
        QTest::addColumn<int>("missing"); // bytes cut from the end
        QTest::addColumn<bool>("wideOffsets");
        QTest::addColumn<int>("stated");
        QTest::addColumn<int>("present");
        for (const bool wide : {false, true}) {
            const char* offsets = wide ? "co64" : "stco";
            QTest::addRow("whole, %s", offsets) << 0 << wide << 5000 << 5000;
            QTest::addRow("the last chunk gone, %s", offsets) << 10 << wide << 5000 << 4000;
            QTest::addRow("one byte of the last sample gone, %s", offsets)
                << 1 << wide << 5000 << 4000;
            QTest::addRow("into the second chunk, %s", offsets) << 15 << wide << 5000 << 3000;
            QTest::addRow("all samples gone, %s", offsets) << 50 << wide << 5000 << 0;
        }
    }
    void mp4SampleTables() {
        QFETCH(int, missing);
        QFETCH(bool, wideOffsets);
        QFETCH(int, stated);
        QFETCH(int, present);
        std::string file = Mp4File(5000, wideOffsets);
        file.resize(file.size() - std::size_t(missing));
        const std::optional<TStreamLength> s =
            MeasureStream(Write("song.m4a", file), TContentKind::MP4);
        QVERIFY(s);
        QCOMPARE(s->SampleRate, 1000u);
        QCOMPARE(s->Stated, std::int64_t(stated));
        QCOMPARE(s->Present, std::int64_t(present));
    }
    // A media header that states more than the tables hold by more than a frame is believed;
    // by less, the tables tell.
    void mp4StatedBeyondTables_data() {
        QTest::addColumn<int>("headerDuration");
        QTest::addColumn<int>("stated");
        QTest::newRow("a frame's rounding") << 5600 << 5000;
        QTest::newRow("two frames more") << 7000 << 7000;
    }
    void mp4StatedBeyondTables() {
        QFETCH(int, headerDuration);
        QFETCH(int, stated);
        const std::optional<TStreamLength> s = MeasureStream(
            Write("song.m4a", Mp4File(std::uint32_t(headerDuration), false)), TContentKind::MP4);
        QVERIFY(s);
        QCOMPARE(s->Stated, std::int64_t(stated));
        QCOMPARE(s->Present, std::int64_t(5000));
    }

    // Chunks that claim the same bytes count no more samples than the file has bytes for (and
    // are not walked for billions of them).
    void mp4OverlappingChunks() {
        const std::string file = OverlappingChunksMp4();
        const std::optional<TStreamLength> s =
            MeasureStream(Write("song.m4a", file), TContentKind::MP4);
        QVERIFY(s);
        QVERIFY2(s->Present <= std::int64_t(file.size()), qPrintable(QString::number(s->Present)));
    }

    // An MP4 container is neither ADIF nor ADTS.
    void aacContainer() {
        TAACfile r;
        QVERIFY(r.ReadFromFile(FixtureDir() / "m4a-stereo-44k.m4a"));
        QCOMPARE(r.HeaderTypeID, std::uint8_t(0));
        QCOMPARE(r.FGetDuration(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestCraftedStreams)
#include "tst_streamreaders_crafted.moc"
