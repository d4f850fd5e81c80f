/*
 * Exercises the audioinfo readers and writers for Vorbis comment lists, Speex, Ogg Vorbis and
 * FLAC, and the WMA tag editor, using fixture files copied into a temporary directory. Each test
 * reads or edits a file through the library, then checks the result by reading it back and, where
 * possible, with outside tools (vorbiscomment, ogginfo, metaflac, flac, ffmpeg, ffprobe) run
 * through RunTool. Audio is checked by comparing the decoded-audio MD5 before and after a write.
 * Failed or refused writes must leave both the file bytes and the directory listing unchanged.
 * Byte-patched copies of fixtures drive the edge cases, such as odd channel counts, missing
 * granules and reserved block types.
 */
#include "AudioTestSupport.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/OggPage.h"
#include "audioinfo/OggVorbis.h"
#include "audioinfo/Speex.h"
#include "audioinfo/VorbisComment.h"
#include "platform/WMATagEditor.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace fs = std::filesystem;

namespace {

// The thirteen texts of a tag record, with non-ASCII text and long lyrics.
struct TagTexts {
    std::string Artist = "Bj\xC3\xB6rk & S\xC3\xB8ren",
                Title = "Caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC",
                Album = "\xC3\x89t\xC3\xA9 \xF0\x9F\x8E\xB5", Year = "1999", Genre = "Chanson",
                Comment = "na\xC3\xAFve comment", Composer = "Dvo\xC5\x99\xC3\xA1k",
                OriginalArtist = "\xC3\x85se Original", Copyright = "\xC2\xA9 2001 Sonivale",
                URL = "https://example.org/\xC3\xA4", EncodedBy = "Encod\xC3\xA9r";
    // The tools see this as TRACKNUMBER=7, which several checks look for.
    std::uint16_t Track = 7;
    std::string Lyrics = MakeLyrics();

    // Builds lyrics of exactly 8994 bytes: lines are added until the text reaches at least 9000
    // bytes, then the first 8990 are kept and "end." is appended, so a check for "end." shows the
    // tail survived.
    static std::string MakeLyrics() {
        std::string text;
        while (text.size() < 9000)
            text += "Line \xC3\xA0 chanter " + std::to_string(text.size()) + "\n";
        return text.substr(0, 8990) + "end.";
    }
};

// ExitCode stays -1 unless the process exited normally; Output holds stdout and stderr together.
struct ToolResult {
    int ExitCode = -1;
    QString Output;
};

// Runs an outside tool (no shell) and gathers its output.
ToolResult RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    // Merging the channels puts a tool's error text into Output, where QVERIFY2 can show it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Waits at most 60000 ms before the status and output are read.
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Converts a path through its narrow string form for use as a tool argument.
QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The MD5 of the decoded audio, to show that a tag write leaves the audio alone.
QString AudioMd5(const fs::path& path) {
    // The md5 muxer hashes only the decoded audio stream (-map 0:a), so tag changes leave the
    // value alone while any change to the audio alters it.
    return RunTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", Q(path), "-map", "0:a", "-f",
                              "md5", "-"})
        .Output.trimmed();
}

// Treats the std::string as UTF-8, matching how RunTool decodes tool output.
QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// The container-level tags as FFmpeg reads them.
QJsonObject FfprobeTags(const fs::path& path) {
    const ToolResult probe =
        RunTool("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "json", Q(path)});
    // An empty object comes back when the output is not JSON or has no format tags, so a missing
    // key reads as an empty string.
    return QJsonDocument::fromJson(probe.Output.toUtf8())["format"]["tags"].toObject();
}

} // namespace

// Writes go only to copies or new files inside dir_; files under FixtureDir() are only read.
class TestContainerTags : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Copies the named fixture into dir_ and returns the copy's path.
    fs::path Copy(const std::string& name) { return CopyFixture(name, dir_.path()); }
    // Only builds a path inside dir_; no file is created.
    fs::path Path(const std::string& name) const {
        return fs::path(dir_.path().toStdString()) / name;
    }

private slots:
    // QtTest calls init before each test function, so every test starts with an empty directory,
    // which the FilesIn checks rely on.
    void init() {
        for (const auto& entry : fs::directory_iterator(dir_.path().toStdString()))
            fs::remove_all(entry.path());
    }

    // ---- Vorbis comment list ----

    void commentListBoundedByPacket() {
        // The packet is 9 + 4 + 9 + 6 = 28 bytes: a vendor length with only "vendo" after it (the
        // 9-byte literal drops the r), a huge item count, one full item, and an item whose length
        // runs past the end. Loading must stop at the packet's end, report the 22 bytes before the
        // broken item, and keep only the one full item.
        TVorbisComment list;
        std::string packet("\x05\0\0\0vendor", 9);
        packet += std::string("\xFF\xFF\xFF\x7F", 4); // count far beyond the packet
        packet += std::string("\x05\0\0\0a=one", 9);
        packet += std::string("\x40\0\0\0tr", 6); // length past the end
        QCOMPARE(list.LoadFromStream(packet), std::size_t(22));
        QCOMPARE(list.Vendor, std::string("vendo"));
        QCOMPARE(list.Count(), 1);
        // Keys come back upper-cased, while a lookup by lower-case key still finds them.
        QCOMPARE(list.GetKey(0), std::string("A"));
        QCOMPARE(list.GetValue("a"), std::string("one"));
    }

    void commentListEdits() {
        TVorbisComment list;
        // Each SetValue on a new key appends an item of the form KEY=value with the key
        // upper-cased.
        list.SetValue("title", "T");
        list.SetValue("artist", "A");
        list.SetValue("genre", "G");
        QCOMPARE(list.Items[0], std::string("TITLE=T"));
        list.Delete("TITLE"); // the last item takes its place
        QCOMPARE(list.Items, (std::vector<std::string>{"GENRE=G", "ARTIST=A"}));
        // After the delete the order is GENRE, ARTIST. Renaming index 1 and giving index 0 an
        // empty value leaves one item, so an empty value removes the item.
        list.SetKey(1, "performer");
        list.SetValueI(0, "");
        QCOMPARE(list.Items, (std::vector<std::string>{"PERFORMER=A"}));
        TVorbisComment back;
        // Round trip through the serialised form; GetSize must match the saved length exactly.
        back.LoadFromStream(list.SaveToStream());
        QCOMPARE(back.Items, list.Items);
        QCOMPARE(back.GetSize(), std::uint64_t(list.SaveToStream().size()));
    }

    // ---- Speex ----

    void speexFixtures_data() {
        // Each row gives the file, whether it is Speex, and the expected channels and rate. An
        // "id3:" prefix makes the test put a 20-byte ID3v2 block in front of the fixture.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("speex");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("speex stereo") << "spx-stereo-44k.spx" << true << 2 << 44100;
        QTest::newRow("speex mono") << "spx-mono-22k.spx" << true << 1 << 22050;
        QTest::newRow("vorbis in .spx") << "ogg-stereo-44k.ogg" << false << 2 << 44100;
        // speexdec and FFmpeg play such a file, so the length is read behind the tag too.
        QTest::newRow("speex behind an ID3v2 tag")
            << "id3:spx-stereo-44k.spx" << true << 2 << 44100;
    }
    void speexFixtures() {
        QFETCH(QString, name);
        QFETCH(bool, speex);
        QFETCH(int, channels);
        QFETCH(int, rate);
        std::filesystem::path file = FixtureDir() / name.toStdString();
        // Builds the prefixed copy in dir_: 10 header bytes and 10 zero bytes, followed by the
        // unchanged fixture.
        if (name.startsWith("id3:")) {
            name.remove(0, 4);
            const std::string id3 =
                std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
            file = Path("id3.spx");
            WriteBytes(file, id3 + ReadBytes(FixtureDir() / name.toStdString()));
        }
        TSpeex spx;
        QVERIFY(spx.ReadFromFile(file));
        // A Vorbis stream still opens but reports Ogg Vorbis, and the version check below ties an
        // "NA" encoder version to that case.
        QCOMPARE(spx.EncoderType(), std::string(speex ? "Speex" : "Ogg Vorbis"));
        QCOMPARE(int(spx.Channels()), channels);
        QCOMPARE(int(spx.SampleRate()), rate);
        // Every fixture holds 3 seconds of audio; 0.1 s of slack allows for how the length is
        // computed.
        QVERIFY(std::abs(spx.Duration() - 3.0) < 0.1);
        QVERIFY(spx.FIsValid());
        QVERIFY(!spx.GetVendor().empty());
        QCOMPARE(spx.EncoderVersion() == "NA", !speex);
        // Only the stereo fixtures carry a title.
        if (name.contains("stereo"))
            QCOMPARE(spx.VorbisComment.GetValue("title"), std::string("Caf\xC3\xA9 Cr\xC3\xA8me"));
    }

    // A new comment goes behind the ID3v2 tag, which stays as it was.
    void speexTagBehindId3v2() {
        const std::string id3 = std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
        WriteBytes(Path("id3.spx"), id3 + ReadBytes(FixtureDir() / "spx-stereo-44k.spx"));
        TSpeex spx;
        QVERIFY(spx.ReadFromFile(Path("id3.spx")));
        spx.VorbisComment.SetValue("title", "New");
        QVERIFY(spx.SaveTag(Path("id3.spx")));
        // The first 20 bytes must still be the ID3v2 block, byte for byte.
        QCOMPARE(ReadBytes(Path("id3.spx")).substr(0, id3.size()), id3);
        TSpeex back;
        QVERIFY(back.ReadFromFile(Path("id3.spx")));
        QCOMPARE(back.VorbisComment.GetValue("title"), std::string("New"));
        // The length is still found past the prefix after the rewrite.
        QVERIFY(std::abs(back.Duration() - 3.0) < 0.1);
    }

    void speexThreeChannelsIsUnknown() {
        std::string bytes = ReadBytes(FixtureDir() / "spx-mono-22k.spx");
        bytes[28 + 48] = 3; // the header's channel count (first page: 28 header bytes)
        WriteBytes(Path("three.spx"), bytes);
        TSpeex spx;
        QVERIFY(spx.ReadFromFile(Path("three.spx")));
        QCOMPARE(spx.ChannelMode(), std::string("Unknown"));
        // Three channels give an Unknown mode and an invalid stream, even though the read itself
        // succeeds.
        QVERIFY(!spx.FIsValid());
    }

    void speexRejectsOtherStreams() {
        WriteBytes(Path("x.spx"), "not an ogg file at all, just text");
        TSpeex spx;
        // Text that is not an Ogg stream fails the read and leaves a zero duration; a missing file
        // throws rather than returning false.
        QVERIFY(!spx.ReadFromFile(Path("x.spx")));
        QCOMPARE(spx.Duration(), 0.0);
        QVERIFY_THROWS_EXCEPTION(std::system_error, spx.ReadFromFile(Path("missing.spx")));
    }

    // ---- Ogg Vorbis ----

    void oggRoundTrip() {
        const fs::path file = Copy("ogg-stereo-44k.ogg");
        // vorbiscomment -a appends two fields the object never sets: PERFORMER must survive the
        // rewrite and FOO must be dropped.
        QCOMPARE(
            RunTool("vorbiscomment", {"-a", "-t", "PERFORMER=Keep Me", "-t", "FOO=drop", Q(file)})
                .ExitCode,
            0);
        const QString md5 = AudioMd5(file);
        TOggVorbis before;
        QVERIFY(before.ReadFromFile(file));

        // A fresh object, not the one read, supplies the thirteen fields. Vendor and sample count
        // must still match the original afterwards.
        const TagTexts t;
        TOggVorbis ogg;
        ogg.Artist = t.Artist;
        ogg.Title = t.Title;
        ogg.Album = t.Album;
        ogg.Date = t.Year;
        ogg.Track = t.Track;
        ogg.Genre = t.Genre;
        ogg.Comment = t.Comment;
        ogg.Composer = t.Composer;
        ogg.OriginalArtist = t.OriginalArtist;
        ogg.Copyright = t.Copyright;
        ogg.URL = t.URL;
        ogg.EncodedBy = t.EncodedBy;
        ogg.Lyrics = t.Lyrics;
        QVERIFY(ogg.SaveTag(file));

        TOggVorbis back;
        QVERIFY(back.ReadFromFile(file));
        QCOMPARE(back.Artist, t.Artist);
        QCOMPARE(back.Title, t.Title);
        QCOMPARE(back.Album, t.Album);
        QCOMPARE(back.Date, t.Year);
        QCOMPARE(back.Track, t.Track);
        QCOMPARE(back.Genre, t.Genre);
        QCOMPARE(back.Comment, t.Comment);
        QCOMPARE(back.Composer, t.Composer);
        QCOMPARE(back.OriginalArtist, t.OriginalArtist);
        QCOMPARE(back.Copyright, t.Copyright);
        QCOMPARE(back.URL, t.URL);
        QCOMPARE(back.EncodedBy, t.EncodedBy);
        // All 8994 bytes of the lyrics must come back.
        QCOMPARE(back.Lyrics, t.Lyrics.substr(0, t.Lyrics.size()));
        QCOMPARE(back.Vendor, before.Vendor);
        QCOMPARE(back.Samples, before.Samples);

        // The outside tools must read the same fields, and ogginfo must report no warnings or
        // errors.
        const ToolResult listed = RunTool("vorbiscomment", {"-l", Q(file)});
        QCOMPARE(listed.ExitCode, 0);
        QVERIFY(listed.Output.contains("TITLE=" + U(t.Title)));
        QVERIFY(listed.Output.contains("ORIGINALARTIST=" + U(t.OriginalArtist)));
        QVERIFY(listed.Output.contains("TRACKNUMBER=7"));
        QVERIFY(listed.Output.contains("PERFORMER=Keep Me"));
        QVERIFY(!listed.Output.contains("FOO="));
        QVERIFY(listed.Output.contains("end."));
        const ToolResult info = RunTool("ogginfo", {Q(file)});
        QVERIFY2(info.ExitCode == 0 && !info.Output.contains("WARNING") &&
                     !info.Output.contains("ERROR"),
                 qPrintable(info.Output));
        // The decoded audio must match what it was before the tag write.
        QCOMPARE(AudioMd5(file), md5);
    }

    void oggRewriteKeepsEverythingElse() {
        // An ID3v2 tag in front of the stream stays, and every page after the second.
        const std::string id3 = std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
        const std::string original = ReadBytes(FixtureDir() / "ogg-stereo-44k.ogg");
        WriteBytes(Path("id3.ogg"), id3 + original);
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFromFile(Path("id3.ogg")));
        // The 20 prefixed bytes are measured as the ID3v2 size and kept.
        QCOMPARE(ogg.ID3v2Size, std::uint64_t(20));
        ogg.Title = "New";
        QVERIFY(ogg.SaveTag(Path("id3.ogg")));
        const std::string written = ReadBytes(Path("id3.ogg"));
        QCOMPARE(written.substr(0, 20), id3);

        BinaryFile oldFile(FixtureDir() / "ogg-stereo-44k.ogg", BinaryFile::Mode::Read);
        BinaryFile newFile(Path("id3.ogg"), BinaryFile::Mode::Read);
        OggPage oldFirst, oldSecond, newSecond;
        // Reads the original's first two pages, then the rewritten second page at 20 bytes past
        // where the first page ends. This relies on the first page keeping its size.
        QVERIFY(ReadOggPage(oldFile, 0, oldFirst) &&
                ReadOggPage(oldFile, oldFirst.End(), oldSecond));
        QVERIFY(ReadOggPage(newFile, 20 + oldFirst.End(), newSecond));
        std::string page = written.substr(newSecond.Offset, newSecond.End() - newSecond.Offset);
        // Bytes 22 to 25 of an Ogg page header hold its CRC, least significant byte first. The CRC
        // is recomputed over the page with that field zeroed, which proves the rewritten page
        // carries a correct checksum.
        const std::string stored = page.substr(22, 4);
        page.replace(22, 4, 4, '\0');
        std::string crc;
        const std::uint32_t value = OggCrc(page);
        for (int i = 0; i < 4; ++i)
            crc += static_cast<char>((value >> (8 * i)) & 0xFF);
        QCOMPARE(stored, crc);
        // Everything after the new second page must equal everything after the original second
        // page.
        QCOMPARE(written.substr(newSecond.End()), original.substr(oldSecond.End()));
        QCOMPARE(ogg.ReadFromFile(Path("id3.ogg")), true);
        QCOMPARE(ogg.Title, std::string("New"));
        // Fields that were not touched keep the values read from the file.
        QCOMPARE(ogg.Artist, std::string("Sonivale Test Artist"));
    }

    // Each row writes raw comments with vorbiscomment -w and gives the Track, Artist, Comment and
    // Title the reader must derive from them.
    void oggFieldRules_data() {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("title");
        QTest::newRow("track of total") << QStringList{"TRACKNUMBER=5/12"} << 5 << ""
                                        << ""
                                        << "";
        // 300 & 0xFF = 44, so only the low 8 bits of the number are kept.
        QTest::newRow("track low 8 bits") << QStringList{"TRACKNUMBER=300"} << 44 << ""
                                          << ""
                                          << "";
        // With no ARTIST or COMMENT present, COMPOSER fills Artist and ORIGINALARTIST fills
        // Comment.
        QTest::newRow("fallbacks")
            << QStringList{"COMPOSER=Comp", "ORIGINALARTIST=Orig"} << 0 << "Comp"
            << "Orig"
            << "";
        // Keys match without regard to case, and the later field wins.
        QTest::newRow("last title wins") << QStringList{"TITLE=one", "title=two"} << 0 << ""
                                         << ""
                                         << "two";
    }
    void oggFieldRules() {
        QFETCH(QStringList, tags);
        QFETCH(int, track);
        QFETCH(QString, artist);
        QFETCH(QString, comment);
        QFETCH(QString, title);
        const fs::path file = Copy("ogg-mono-22k.ogg");
        // -w replaces all existing comments, so only the row's fields are present.
        QStringList args{"-w"};
        for (const QString& tag : tags)
            args << "-t" << tag;
        QCOMPARE(RunTool("vorbiscomment", args << Q(file)).ExitCode, 0);
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFromFile(file));
        QCOMPARE(int(ogg.Track), track);
        QCOMPARE(U(ogg.Artist), artist);
        QCOMPARE(U(ogg.Comment), comment);
        QCOMPARE(U(ogg.Title), title);
        QVERIFY(ogg.FIsValid());
        // The mono fixture stays valid and reports Mono whatever the comments are.
        QCOMPARE(ogg.FGetChannelMode(), std::string("Mono"));
    }

    // The patched channel count drives the reported mode and validity: 6 and 4 both read as
    // Multichannel, but only 6 is valid.
    void oggChannelModes_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("valid");
        QTest::newRow("6") << 6 << "Multichannel" << true;
        QTest::newRow("4") << 4 << "Multichannel" << false;
        QTest::newRow("2") << 2 << "Stereo" << true;
    }
    void oggChannelModes() {
        QFETCH(int, channels);
        QFETCH(QString, mode);
        QFETCH(bool, valid);
        std::string bytes = ReadBytes(FixtureDir() / "ogg-mono-22k.ogg");
        // Patches one byte of the first page's payload, after its 28 header bytes, as the channel
        // count.
        bytes[28 + 11] = static_cast<char>(channels);
        WriteBytes(Path("ch.ogg"), bytes);
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFromFile(Path("ch.ogg")));
        QCOMPARE(U(ogg.FGetChannelMode()), mode);
        QCOMPARE(ogg.FIsValid(), valid);
    }

    void oggGranuleSearch() {
        const std::string original = ReadBytes(FixtureDir() / "ogg-stereo-44k.ogg");
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFromFile(FixtureDir() / "ogg-stereo-44k.ogg"));
        // 3 s at 44100 Hz gives 132300 samples.
        QCOMPARE(ogg.Samples, std::int64_t(3 * 44100));
        // A last page on which no packet ends (granule -1): the page before it counts.
        std::string bytes = original;
        // Finds the starts of the last and second-to-last pages by their capture pattern.
        const std::size_t last = bytes.rfind("OggS");
        const std::size_t before = bytes.rfind("OggS", last - 1);
        // The 8-byte granule position sits 6 bytes into the page header. Setting every byte to
        // 0xFF makes it -1, meaning no packet ends on that page.
        bytes.replace(last + 6, 8, 8, '\xFF');
        WriteBytes(Path("none.ogg"), bytes);
        QVERIFY(ogg.ReadFromFile(Path("none.ogg")));
        // The expected count is the low 32 bits of the previous page's granule.
        QCOMPARE(ogg.Samples, std::int64_t(ReadLE32(bytes.data() + before + 6)));
        // No page in the last 12,060 bytes: the duration comes from the nominal bit rate.
        WriteBytes(Path("far.ogg"), original + std::string(12100, '\0'));
        QVERIFY(ogg.ReadFromFile(Path("far.ogg")));
        // With no granule found, Samples stays 0 and the duration falls back to the file size and
        // the nominal bit rate.
        QCOMPARE(ogg.Samples, std::int64_t(0));
        QVERIFY(ogg.BitRateNominal > 0);
        // The expected value counts the full size, including the 12100 appended bytes.
        QCOMPARE(ogg.FGetDuration(),
                 double(original.size() + 12100) / ogg.BitRateNominal / ogg.Channels / 125.0 * 2);
    }

    void oggSpanningCommentIsReadButNotRewritten() {
        const fs::path file = Copy("ogg-mono-22k.ogg");
        // A page holds at most 255 × 255 = 65025 payload bytes, so 70000 bytes of lyrics force the
        // comment packet across pages.
        const std::string big(70000, 'x');
        QCOMPARE(
            RunTool("vorbiscomment", {"-w", "-t", "LYRICS=" + U(big), "-t", "TITLE=T", Q(file)})
                .ExitCode,
            0);
        const std::string original = ReadBytes(file);
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFromFile(file));
        QCOMPARE(ogg.Lyrics, big);
        QCOMPARE(ogg.Title, std::string("T"));
        ogg.Title = "Other";
        // Reading such a file works but saving is refused, and neither the file nor the directory
        // may change.
        QVERIFY(!ogg.SaveTag(file));
        QCOMPARE(ReadBytes(file), original);
        QCOMPARE(FilesIn(dir_.path()), QStringList{"ogg-mono-22k.ogg"});
    }

    void oggRefusesWhatItCannotWrite() {
        const fs::path file = Copy("ogg-mono-22k.ogg");
        const std::string original = ReadBytes(file);
        TOggVorbis ogg;
        ogg.Lyrics = std::string(70000, 'y'); // more lacing values than a page holds
        // 70000 / 255 needs 275 lacing values, more than the 255 a page header can list, so the
        // save is refused and the file is unchanged.
        QVERIFY(!ogg.SaveTag(file));
        QCOMPARE(ReadBytes(file), original);
        const fs::path spx = Copy("spx-mono-22k.spx");
        const std::string speex = ReadBytes(spx);
        // The Ogg Vorbis writer refuses a Speex file and leaves it unchanged; a missing file
        // throws.
        QVERIFY(!ogg.SaveTag(spx));
        QCOMPARE(ReadBytes(spx), speex);
        QVERIFY_THROWS_EXCEPTION(std::system_error, ogg.SaveTag(Path("missing.ogg")));
    }

    void oggFailedWriteLeavesOriginal() {
        const fs::path file = Copy("ogg-stereo-44k.ogg");
        const std::string original = ReadBytes(file);
        // The helper runs the save under a file size limit of half the original, so the write
        // fails partway. The helper must return 0, and the file and directory must be as before,
        // with no leftover file.
        const int result = RunWithFileSizeLimit(original.size() / 2, [&] {
            TOggVorbis ogg;
            ogg.Title = "Half";
            return ogg.SaveTag(file);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(file), original);
        QCOMPARE(FilesIn(dir_.path()), QStringList{"ogg-stereo-44k.ogg"});
    }

    // ---- FLAC ----

    void flacReadsFixtures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("stereo") << "flac-stereo-44k.flac" << 2 << 44100;
        QTest::newRow("mono") << "flac-mono-22k.flac" << 1 << 22050;
        QTest::newRow("cover") << "flac-cover.flac" << 2 << 44100;
    }
    void flacReadsFixtures() {
        QFETCH(QString, name);
        QFETCH(int, channels);
        QFETCH(int, rate);
        TFLACfile flac;
        QVERIFY(flac.ReadFromFile(FixtureDir() / name.toStdString()));
        QCOMPARE(int(flac.Channels), channels);
        QCOMPARE(flac.SampleRate, rate);
        // Every fixture is 3 seconds long, so samples are 3 times the rate and the duration comes
        // out exactly 3.0.
        QCOMPARE(flac.Samples, std::int64_t(3 * rate));
        QCOMPARE(flac.FGetDuration(), 3.0);
        QVERIFY(flac.BitRate > 0);
        QVERIFY(!flac.Vendor.empty());
        // The mono fixture has no title.
        if (name != "flac-mono-22k.flac")
            QCOMPARE(flac.Title, std::string("Caf\xC3\xA9 Cr\xC3\xA8me"));
    }

    void flacRoundTrip_data() {
        // In the padding case the lyrics are cut to 2000 bytes so the new comment block fits the
        // existing padding; otherwise the full 8994 bytes force a rebuilt file.
        QTest::addColumn<bool>("inPadding");
        QTest::newRow("into the padding") << true;
        QTest::newRow("rebuilt") << false;
    }
    void flacRoundTrip() {
        QFETCH(bool, inPadding);
        const fs::path file = Copy("flac-stereo-44k.flac");
        const QString md5 = AudioMd5(file);
        const auto size = fs::file_size(file);
        TagTexts t;
        if (inPadding)
            t.Lyrics.resize(2000);
        TFLACfile flac;
        flac.Artist = t.Artist;
        flac.Title = t.Title;
        flac.Album = t.Album;
        flac.Year = t.Year;
        flac.Track = std::to_string(t.Track);
        flac.Genre = t.Genre;
        flac.Comment = t.Comment;
        flac.Composer = t.Composer;
        // PERFORMER and ENCODER are the names written for the original-artist and encoded-by
        // texts, as the metaflac checks below confirm.
        flac.Performer = t.OriginalArtist;
        flac.Copyright = t.Copyright;
        flac.URL = t.URL;
        flac.Encoder = t.EncodedBy;
        flac.Lyrics = t.Lyrics;
        // The save also marks the object as having comments.
        QVERIFY(flac.SaveToFile(file, false));
        QVERIFY(flac.HasComments);
        // Writing into the padding keeps the file size; a rebuild makes it grow.
        if (inPadding)
            QCOMPARE(fs::file_size(file), size);
        else
            QVERIFY(fs::file_size(file) > size);

        TFLACfile back;
        QVERIFY(back.ReadFromFile(file));
        // TFLACfile::Fields pairs each name with a member pointer, so every named field is
        // compared.
        for (const auto& [name, member] : TFLACfile::Fields)
            QCOMPARE(back.*member, flac.*member);
        // After either kind of write, the padding block directly follows the comment block and is
        // the last block; a rebuild gives it 4096 bytes.
        QCOMPARE(back.PaddingBlockNo, back.CommentBlockNo + 1);
        QVERIFY(back.PaddingIsLast);
        if (!inPadding)
            QCOMPARE(back.PaddingLength, std::int64_t(4096));

        const ToolResult tags = RunTool("metaflac", {"--export-tags-to=-", Q(file)});
        QCOMPARE(tags.ExitCode, 0);
        QVERIFY(tags.Output.contains("TITLE=" + U(t.Title)));
        QVERIFY(tags.Output.contains("PERFORMER=" + U(t.OriginalArtist)));
        QVERIFY(tags.Output.contains("ENCODER=" + U(t.EncodedBy)));
        QVERIFY(tags.Output.contains("TRACKNUMBER=7"));
        // flac -t test-decodes the whole file, with -s keeping it quiet.
        const ToolResult test = RunTool("flac", {"-t", "-s", Q(file)});
        QVERIFY2(test.ExitCode == 0, qPrintable(test.Output));
        QCOMPARE(AudioMd5(file), md5);
    }

    void flacKeepsPictureAndOtherFields() {
        const fs::path file = Copy("flac-cover.flac");
        // Sets two artist fields that differ only in case, plus a field with an empty name.
        QCOMPARE(RunTool("metaflac",
                         {"--set-tag=artist=A", "--set-tag=ARTIST=B", "--set-tag==x", Q(file)})
                     .ExitCode,
                 0);
        const QString picture =
            RunTool("metaflac", {"--list", "--block-type=PICTURE", Q(file)}).Output;
        TFLACfile flac;
        QVERIFY(flac.ReadFromFile(file));
        // The first artist fills Artist, and the second is kept exactly once among OtherFields.
        QCOMPARE(flac.Artist, std::string("A"));
        QVERIFY(std::count(flac.OtherFields.begin(), flac.OtherFields.end(),
                           std::pair<std::string, std::string>("ARTIST", "B")) == 1);
        flac.Lyrics = std::string(6000, 'L'); // too big for the padding: rebuilt
        QVERIFY(flac.SaveToFile(file, false));
        const QString after =
            RunTool("metaflac", {"--list", "--block-type=PICTURE", Q(file)}).Output;
        QVERIFY(after.contains("MIME type: image/png"));
        // The PNG picture must survive the rebuild. The listings are compared from the picture
        // type line on, so only the lines before it may differ.
        QCOMPARE(after.mid(after.indexOf("type: 6")), picture.mid(picture.indexOf("type: 6")));
        const QString tags = RunTool("metaflac", {"--export-tags-to=-", Q(file)}).Output;
        // The named field first, the repeated one among the other fields after it.
        QVERIFY(tags.startsWith("ARTIST=A\n"));
        QVERIFY(tags.contains("\nARTIST=B\n"));
        // The empty-named field is not written back.
        QVERIFY(!tags.contains("\n=x"));
        QCOMPARE(RunTool("flac", {"-t", "-s", Q(file)}).ExitCode, 0);
    }

    void flacPaddingAbsorbsGrowth() {
        const fs::path file = Copy("flac-mono-22k.flac");
        TFLACfile flac;
        QVERIFY(flac.ReadFromFile(file));
        const auto padding = flac.PaddingLength;
        const auto comment = flac.CommentLength;
        flac.Comment = std::string(200 - 12, 'c'); // "COMMENT=" and a length: 200 bytes more
        QVERIFY(flac.SaveToFile(file));
        TFLACfile back;
        QVERIFY(back.ReadFromFile(file));
        // The comment block grows by exactly the 200 bytes the padding gives up, and the padding
        // stays last.
        QCOMPARE(back.CommentLength, comment + 200);
        QCOMPARE(back.PaddingLength, padding - 200);
        QVERIFY(back.PaddingIsLast);
    }

    void flacEmptyBlocksAreBlocks() {
        // A zero-length block before the others is walked over like any block.
        std::string bytes = ReadBytes(FixtureDir() / "flac-stereo-44k.flac");
        // Offset 42 is the end of the 4-byte marker, the 4-byte block header and the 34-byte
        // STREAMINFO body. The inserted 4 bytes are a zero-length padding header, which the reader
        // counts as block 1.
        bytes.insert(42, std::string("\x01\0\0\0", 4));
        WriteBytes(Path("empty.flac"), bytes);
        TFLACfile flac;
        QVERIFY(flac.ReadFromFile(Path("empty.flac")));
        QCOMPARE(flac.PaddingBlockNo, 1);
        QVERIFY(flac.MorePadding);
        // 5000 bytes of lyrics force a write past the empty block, and flac must still accept the
        // file afterwards.
        flac.Lyrics = std::string(5000, 'l');
        QVERIFY(flac.SaveToFile(Path("empty.flac")));
        const ToolResult test = RunTool("flac", {"-t", "-s", Q(Path("empty.flac"))});
        QVERIFY2(test.ExitCode == 0, qPrintable(test.Output));
        QVERIFY(flac.ReadFromFile(Path("empty.flac")));
        QCOMPARE(flac.Lyrics, std::string(5000, 'l'));
        QCOMPARE(flac.Title, std::string("Caf\xC3\xA9 Cr\xC3\xA8me"));
    }

    void flacWithoutCommentsBehindID3v2() {
        // No comment block, an ID3v2 tag in front: the copy keeps the tag and gets the
        // default vendor.
        const fs::path file = Copy("flac-mono-22k.flac");
        QCOMPARE(RunTool("metaflac", {"--remove", "--block-type=VORBIS_COMMENT", Q(file)}).ExitCode,
                 0);
        const std::string id3 = std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');
        WriteBytes(file, id3 + ReadBytes(file));
        TFLACfile flac;
        QVERIFY(flac.ReadFromFile(file));
        // CommentBlockNo 0 means no comment block was found.
        QCOMPARE(flac.CommentBlockNo, 0);
        flac.Title = "T";
        QVERIFY(flac.SaveToFile(file));
        QCOMPARE(ReadBytes(file).substr(0, 20), id3);
        TFLACfile back;
        QVERIFY(back.ReadFromFile(file));
        // The written file gets the default vendor string and 4096 bytes of padding.
        QCOMPARE(back.Vendor, std::string("reference libFLAC 1.1.0 20030126"));
        QCOMPARE(back.Title, std::string("T"));
        QCOMPARE(back.PaddingLength, std::int64_t(4096));
        QCOMPARE(RunTool("flac", {"-t", "-s", Q(file)}).ExitCode, 0);
    }

    void flacSampleCountHas36Bits() {
        const fs::path file = Copy("flac-mono-22k.flac");
        std::string bytes = ReadBytes(file);
        // STREAMINFO starts at offset 8. Bytes 18 to 20 and the high 4 bits of byte 21 hold the
        // 20-bit rate, 3-bit channels and 5-bit sample size. That makes the low 4 bits of byte 21
        // the top of the 36-bit sample count, so bit 0 is worth 2^32.
        bytes[21] = static_cast<char>(bytes[21] | 0x01); // 2^32 more samples
        WriteBytes(file, bytes);
        TFLACfile flac;
        QVERIFY(flac.ReadFromFile(file));
        QCOMPARE(flac.Samples, (std::int64_t(1) << 32) + 3 * 22050);
    }

    void flacRefusals() {
        const fs::path file = Copy("flac-stereo-44k.flac");
        const std::string original = ReadBytes(file);
        TFLACfile flac;
        flac.Lyrics = std::string(1 << 24, 'z'); // beyond a block's 24-bit length
        // 1 << 24 is 16777216 bytes, one more than a 24-bit length can hold, so the save is
        // refused and the file is left untouched.
        QVERIFY(!flac.SaveToFile(file));
        QCOMPARE(ReadBytes(file), original);
        // A block of the reserved type 127 makes the file invalid.
        std::string bad = original;
        // Byte 42 is the next block's header byte; the last-block flag in bit 7 is kept and the
        // type bits are set to 127.
        bad[42] = static_cast<char>((bad[42] & 0x80) | 0x7F);
        WriteBytes(Path("bad.flac"), bad);
        // Reading and saving the bad file both fail without changing it, while a missing file
        // throws.
        QVERIFY(!flac.ReadFromFile(Path("bad.flac")));
        QVERIFY(!flac.SaveToFile(Path("bad.flac")));
        QCOMPARE(ReadBytes(Path("bad.flac")), bad);
        QVERIFY_THROWS_EXCEPTION(std::system_error, flac.ReadFromFile(Path("missing.flac")));
    }

    void flacFailedRebuildLeavesOriginal() {
        const fs::path file = Copy("flac-stereo-44k.flac");
        const std::string original = ReadBytes(file);
        // The same size-limited failure as for Ogg: a write with 9000 bytes of lyrics must leave
        // the original and no other file.
        const int result = RunWithFileSizeLimit(original.size() / 2, [&] {
            TFLACfile flac;
            flac.Lyrics = std::string(9000, 'l');
            return flac.SaveToFile(file);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(file), original);
        QCOMPARE(FilesIn(dir_.path()), QStringList{"flac-stereo-44k.flac"});
    }

    // ---- WMA ----

    void wmaRoundTrip() {
        const fs::path file = Copy("wma-stereo-44k.wma");
        const QString md5 = AudioMd5(file);
        const TagTexts t;
        TWMATagEditor editor;
        // TTagsData uses its own names: Author, AlbumTitle and Description hold the artist, album
        // and comment.
        TTagsData& d = editor.TagsData;
        d.Author = t.Artist;
        d.Title = t.Title;
        d.AlbumTitle = t.Album;
        d.Year = t.Year;
        d.TrackNumber = std::to_string(t.Track);
        d.Genre = t.Genre;
        d.Description = t.Comment;
        d.Composer = t.Composer;
        d.OriginalArtist = t.OriginalArtist;
        d.Copyright = t.Copyright;
        d.URL = t.URL;
        d.EncodedBy = t.EncodedBy;
        d.Lyrics = t.Lyrics;
        QVERIFY(editor.SaveToFile(file));

        TWMATagEditor back;
        QVERIFY(back.LoadFromFile(file));
        // Compares each of the thirteen fields through member pointers after a fresh load.
        for (auto field :
             {&TTagsData::Author, &TTagsData::Title, &TTagsData::AlbumTitle, &TTagsData::Year,
              &TTagsData::TrackNumber, &TTagsData::Genre, &TTagsData::Description,
              &TTagsData::Composer, &TTagsData::OriginalArtist, &TTagsData::Copyright,
              &TTagsData::URL, &TTagsData::EncodedBy, &TTagsData::Lyrics})
            QCOMPARE(back.TagsData.*field, d.*field);

        // ffprobe reports the tags under its own names; the lyrics appear as WM/Lyrics.
        const QJsonObject tags = FfprobeTags(file);
        QCOMPARE(tags["title"].toString(), U(t.Title));
        QCOMPARE(tags["artist"].toString(), U(t.Artist));
        QCOMPARE(tags["album"].toString(), U(t.Album));
        QCOMPARE(tags["copyright"].toString(), U(t.Copyright));
        QCOMPARE(tags["comment"].toString(), U(t.Comment));
        QCOMPARE(tags["genre"].toString(), U(t.Genre));
        QCOMPARE(tags["composer"].toString(), U(t.Composer));
        QCOMPARE(tags["track"].toString(), QString("7"));
        QCOMPARE(tags["WM/Lyrics"].toString(), U(t.Lyrics));
        QCOMPARE(AudioMd5(file), md5);
    }

    void wmaModifiesAndDeletes() {
        const fs::path file = Copy("wma-mono-22k.wma");
        TWMATagEditor editor;
        editor.TagsData.Genre = "Rock";
        editor.TagsData.Title = "T";
        // Saving twice with different genres must replace the field, not add one, so the plain
        // ffprobe listing names genre only once.
        QVERIFY(editor.SaveToFile(file));
        editor.TagsData.Genre = "Jazz";
        QVERIFY(editor.SaveToFile(file));
        QCOMPARE(RunTool("ffprobe", {"-v", "error", "-show_entries", "format_tags", Q(file)})
                     .Output.count("genre", Qt::CaseInsensitive),
                 1);
        QCOMPARE(FfprobeTags(file)["genre"].toString(), QString("Jazz"));
        // Saving an empty TTagsData removes the earlier fields, and ffmpeg must still decode the
        // whole file.
        editor.TagsData = TTagsData{};
        QVERIFY(editor.SaveToFile(file));
        const QJsonObject tags = FfprobeTags(file);
        QVERIFY(!tags.contains("genre"));
        QVERIFY(!tags.contains("title"));
        QCOMPARE(RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", Q(file), "-f", "null", "-"})
                     .ExitCode,
                 0);
    }

    void wmaFailuresLeaveTheFile() {
        const fs::path file = Copy("wma-stereo-44k.wma");
        const std::string original = ReadBytes(file);
        // A write cut short by the size limit must leave the original bytes.
        const int result = RunWithFileSizeLimit(original.size() / 2, [&] {
            TWMATagEditor editor;
            editor.TagsData.Title = "Half";
            return editor.SaveToFile(file);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(file), original);
        WriteBytes(Path("not.wma"), "this is no ASF file");
        TWMATagEditor editor;
        editor.TagsData.Title = "x";
        // A file that is not ASF is refused and left as it was. A missing file returns false
        // instead of throwing, and no file is created, as the final listing shows.
        QVERIFY(!editor.SaveToFile(Path("not.wma")));
        QVERIFY(!editor.SaveToFile(Path("missing.wma")));
        QCOMPARE(ReadBytes(Path("not.wma")), std::string("this is no ASF file"));
        QCOMPARE(FilesIn(dir_.path()), QStringList({"not.wma", "wma-stereo-44k.wma"}));
    }

    void wmaDurationText_data() {
        // 65432 ms is 1 min 5 s with 432 ms left over; 3723004 ms is 1 h 2 min 3 s with 4 ms,
        // written as .004.
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("thousandths");
        QTest::addColumn<QString>("text");
        QTest::newRow("minutes") << 65432 << false << "1:05";
        QTest::newRow("minutes ms") << 65432 << true << "1:05.432";
        QTest::newRow("hours") << 3723004 << false << "1:02:03";
        QTest::newRow("hours ms") << 3723004 << true << "1:02:03.004";
    }
    void wmaDurationText() {
        QFETCH(int, ms);
        QFETCH(bool, thousandths);
        QFETCH(QString, text);
        QCOMPARE(U(TWMATagEditor::DurationToStr(std::uint32_t(ms), thousandths)), text);
    }
};

// Builds a main that runs every private slot without a GUI application. The moc include is needed
// because the Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(TestContainerTags)
#include "tst_containertags.moc"
