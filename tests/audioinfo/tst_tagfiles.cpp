// Tags on real files made by the encoders: read what lame and FFmpeg write, write our own into
// copies, and check with ffprobe that other programs read the same, and with ffmpeg's MD5 of the
// decoded audio that the audio is untouched.

#include "AudioTestSupport.h"

#include "audioinfo/APETag.h"
#include "audioinfo/ID3v1.h"
#include "audioinfo/ID3v2.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace fs = std::filesystem;

namespace {

// Non-ASCII UTF-8 title shared by the read and write tests, so every round trip below shows that
// multibyte text comes back byte for byte.
const std::string kCafe = "Caf\xC3\xA9 Cr\xC3\xA8me";
const std::string kArtist = "Sonivale Test Artist";
const std::string kAlbum = "Fixture Album";

// Returns standard output even when the tool failed or did not finish within 60 seconds; a failure
// only logs a warning, so the caller gets empty or partial output and the comparison that follows
// fails instead.
QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << program << args << p.readAllStandardError();
    return p.readAllStandardOutput();
}

QString Path(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The container's tags as ffprobe shows them, keys in lower case.
QMap<QString, QString> ProbeTags(const fs::path& path) {
    // Each missing level of the JSON (no "format" or no "tags") turns into an empty object, so a
    // file without tags gives an empty map rather than an error.
    const QByteArray json =
        Run("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "json", Path(path)});
    const QJsonObject tags =
        QJsonDocument::fromJson(json).object()["format"].toObject()["tags"].toObject();
    QMap<QString, QString> out;
    // Keys are lowered so lookups such as probed["title"] match however the container spells the
    // name.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        out[it.key().toLower()] = it.value().toString();
    return out;
}

// Only the audio stream is hashed ("-map 0:a"), so rewriting tags leaves the value unchanged while
// any change to the audio bytes changes it; the output is a single "MD5=..." line.
QByteArray AudioMd5(const fs::path& path) {
    return Run("ffmpeg",
               {"-nostdin", "-v", "error", "-i", Path(path), "-map", "0:a", "-f", "md5", "-"})
        .trimmed();
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

class TestTagFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // Tag layout that lame writes: an ID3v2.3 tag plus an ID3v1 record with a track number.
    void readsLameTags() {
        const fs::path file = FixtureDir() / "mp3-lame-tags.mp3";
        TID3v2 v2;
        QVERIFY(v2.ReadFromFile(file));
        QVERIFY(v2.Exists);
        QCOMPARE(int(v2.VersionID), 3);
        QCOMPARE(v2.Title, std::string("Lame Title"));
        QCOMPARE(v2.Artist, kArtist);
        QCOMPARE(v2.Album, kAlbum);
        QCOMPARE(v2.Year, std::string("2021"));
        QCOMPARE(v2.Track, std::uint16_t(7));
        // Track holds only the leading number while TrackString keeps the raw "7/12" with its
        // total.
        QCOMPARE(v2.TrackString, std::string("7/12"));
        QCOMPARE(v2.Genre, std::string("Rock"));
        QCOMPARE(v2.Comment, std::string("lame comment"));
        TID3v1 v1;
        QVERIFY(v1.ReadFromFile(file));
        QVERIFY(v1.Exists);
        QCOMPARE(int(v1.VersionID), 2);
        QCOMPARE(v1.FGetTitle(), std::string("Lame Title"));
        QCOMPARE(v1.FGetArtist(), kArtist);
        QCOMPARE(v1.Year, std::string("2021"));
        QCOMPARE(int(v1.Track), 7);
        QCOMPARE(v1.FGetGenre(), std::string("Rock"));
        QCOMPARE(v1.FGetComment(), std::string("lame comment"));
    }

    void readsFfmpegTags_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("version");
        // One file per text encoding FFmpeg uses for these versions; both must give the same UTF-8
        // values.
        QTest::newRow("ID3v2.3, UTF-16") << "mp3-ffmpeg-id3v23.mp3" << 3;
        QTest::newRow("ID3v2.4, UTF-8") << "mp3-ffmpeg-id3v24.mp3" << 4;
    }
    void readsFfmpegTags() {
        QFETCH(QString, file);
        QFETCH(int, version);
        const fs::path path = FixtureDir() / file.toStdString();
        TID3v2 v2;
        QVERIFY(v2.ReadFromFile(path));
        QCOMPARE(int(v2.VersionID), version);
        QCOMPARE(v2.Title, kCafe);
        QCOMPARE(v2.Artist, kArtist);
        QCOMPARE(v2.Album, kAlbum);
        QCOMPARE(v2.Year, std::string("2020"));
        QCOMPARE(v2.Track, std::uint16_t(3));
        QCOMPARE(v2.TrackString, std::string("3/9"));
        QCOMPARE(v2.Genre, std::string("Jazz"));
        TID3v1 v1;
        QVERIFY(v1.ReadFromFile(path));
        // The ID3v1 record of the same file must yield the same UTF-8 title as the ID3v2 tag.
        QCOMPARE(v1.FGetTitle(), kCafe);
        QCOMPARE(int(v1.Track), 3);
        QCOMPARE(v1.FGetGenre(), std::string("Jazz"));
    }

    // Rows cover adding a tag to an untagged file and replacing an existing 2.3 or 2.4 tag; the
    // read-back expects VersionID 3 in every row, so the 2.4 tag is replaced by a 2.3 one.
    void writesId3v2_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("no tag") << "mp3-cbr-stereo-44k.mp3";
        QTest::newRow("lame's tags") << "mp3-lame-tags.mp3";
        QTest::newRow("FFmpeg's 2.4 tag") << "mp3-ffmpeg-id3v24.mp3";
    }
    void writesId3v2() {
        QFETCH(QString, file);
        const fs::path copy = CopyFixture(file.toStdString(), dir_.path());
        // Taken before the save and compared at the end, to show that only tag bytes changed.
        const QByteArray md5 = AudioMd5(copy);
        QVERIFY(md5.startsWith("MD5="));
        TID3v2 tag;
        tag.FSetTitle(kCafe);
        tag.FSetArtist("\xD0\x90\xD0\xB1\xD0\xB2"); // Cyrillic: written as UTF-16
        tag.FSetAlbum("New Album");
        tag.FSetYear("1999");
        tag.FSetTrack(5);
        tag.FSetGenre("Blues");
        tag.FSetComment("A comment");
        tag.FSetComposer("Composer");
        QVERIFY(tag.SaveToFile(copy));

        TID3v2 back;
        QVERIFY(back.ReadFromFile(copy));
        QCOMPARE(int(back.VersionID), 3);
        QCOMPARE(back.Title, kCafe);
        // Compared with the value the setter stored rather than with the literal.
        QCOMPARE(back.Artist, tag.Artist);
        QCOMPARE(back.Track, std::uint16_t(5));
        QCOMPARE(back.Comment, std::string("A comment"));

        // ffprobe is an independent reader: it must see the same values under its own key names
        // (date, track).
        const auto probed = ProbeTags(copy);
        QCOMPARE(probed["title"], Q(kCafe));
        QCOMPARE(probed["artist"], Q(tag.Artist));
        QCOMPARE(probed["album"], QString("New Album"));
        QCOMPARE(probed["date"], QString("1999"));
        QCOMPARE(probed["track"], QString("5"));
        QCOMPARE(probed["genre"], QString("Blues"));
        QCOMPARE(probed["composer"], QString("Composer"));
        QCOMPARE(probed["comment"], QString("A comment"));
        QCOMPARE(AudioMd5(copy), md5);
    }

    void writesId3v1WithLyrics3() {
        const fs::path copy = CopyFixture("mp3-cbr-stereo-44k.mp3", dir_.path());
        const QByteArray md5 = AudioMd5(copy);
        // Built to exactly 40 characters, more than the 30 bytes of the ID3v1 title field.
        const std::string title40 = "Forty characters of a title: " + std::string("0123456789a");
        QCOMPARE(title40.size(), std::size_t(40));
        TID3v1 tag;
        tag.FSetTitle(title40);
        tag.FSetArtist(kArtist); // FFmpeg reads ID3v1 text as UTF-8, we write Latin-1
        tag.FSetAlbum(kAlbum);
        tag.FSetYear("2001");
        tag.FSetTrack(9);
        tag.FSetGenre("jazz");
        tag.Lyrics = "First line\r\nSecond line";
        QVERIFY(tag.SaveToFile(copy));

        const std::string bytes = ReadBytes(copy);
        // The ID3v1 record is the last 128 bytes and its title starts after the 3-byte "TAG"
        // marker: for a file of N bytes the field is bytes N-125 to N-96, holding the first 30
        // characters.
        QCOMPARE(bytes.substr(bytes.size() - 125, 30), title40.substr(0, 30));
        // The full title goes into a Lyrics3 field: id "ETT", a five-digit length "00040", then
        // the 40 bytes.
        QVERIFY(bytes.find("ETT00040" + title40) != std::string::npos);
        TID3v1 back;
        QVERIFY(back.ReadFromFile(copy));
        QVERIFY(back.HasLyrics3);
        // The reader gives the full 40-character title, not the 30 bytes of the record.
        QCOMPARE(back.FGetTitle(), title40);
        QCOMPARE(back.FGetArtist(), kArtist);
        QCOMPARE(back.Lyrics, tag.Lyrics);
        QCOMPARE(int(back.Track), 9);

        const auto probed = ProbeTags(copy);
        // ffprobe reads only the ID3v1 record, so it sees the title cut to 30 characters.
        QCOMPARE(probed["title"], Q(title40.substr(0, 30)));
        QCOMPARE(probed["artist"], Q(kArtist));
        QCOMPARE(probed["album"], Q(kAlbum));
        QCOMPARE(probed["date"], QString("2001"));
        QCOMPARE(probed["track"], QString("9"));
        // ID3v1 stores the genre as a one-byte index, so the lower-case "jazz" comes back under
        // the list's spelling.
        QCOMPARE(probed["genre"], QString("Jazz"));
        QCOMPARE(AudioMd5(copy), md5);

        // Removing must take away both the Lyrics3 block and the ID3v1 record, leaving exactly the
        // untagged fixture.
        QVERIFY(back.RemoveFromFile(copy));
        QCOMPARE(ReadBytes(copy), ReadBytes(FixtureDir() / "mp3-cbr-stereo-44k.mp3"));
    }

    void writesApeTag_data() {
        QTest::addColumn<QString>("file");
        // An APE tag on Monkey's Audio, on WavPack, and on an MP3 that ends in an ID3v1 record.
        QTest::newRow("Monkey's Audio") << "ape-stereo-44k.ape";
        QTest::newRow("WavPack with a tag") << "wv-stereo-44k.wv";
        QTest::newRow("MP3 with ID3v1") << "mp3-ffmpeg-id3v23.mp3";
    }
    void writesApeTag() {
        QFETCH(QString, file);
        const fs::path copy = CopyFixture(file.toStdString(), dir_.path());
        const QByteArray md5 = AudioMd5(copy);
        const std::string before = ReadBytes(copy);
        TAPETag tag;
        // Thirteen items, seven of them empty; the count checked after reading shows that empty
        // fields are written and read back too.
        const std::pair<const char*, std::string> items[] = {
            {"Artist", kArtist},    {"Title", kCafe},  {"Album", kAlbum}, {"Year", "2002"},
            {"Track", "4"},         {"Genre", "Pop"},  {"Comment", ""},   {"COMPOSER", ""},
            {"ORIGINALARTIST", ""}, {"COPYRIGHT", ""}, {"URL", ""},       {"ENCODEDBY", ""},
            {"LYRICS", ""}};
        for (const auto& [key, value] : items)
            tag.AppendField(key, value);
        QVERIFY(tag.WriteTagInFile(copy));

        TAPETag back;
        QVERIFY(back.ReadFromFile(copy));
        QVERIFY(back.Exists);
        // 2000 is the APEv2 version number.
        QCOMPARE(back.Version, 2000u);
        QCOMPARE(back.Fields.size(), std::size_t(13));
        // The lower-case key finds the field stored as "Title".
        QCOMPARE(back.SeekField("title"), kCafe);
        const std::string after = ReadBytes(copy);
        // For the MP3 the 128-byte ID3v1 record must still end the file unchanged, so the APE tag
        // has to go in front of it.
        if (file.endsWith(".mp3")) {
            QCOMPARE(after.substr(after.size() - 128), before.substr(before.size() - 128));
        } else {
            const auto probed = ProbeTags(copy);
            QCOMPARE(probed["title"], Q(kCafe));
            QCOMPARE(probed["artist"], Q(kArtist));
            // ffprobe reports the APE "Year" item under the key "year".
            QCOMPARE(probed["year"], QString("2002"));
        }
        QCOMPARE(AudioMd5(copy), md5);
    }

    // The file may grow by at most 1000 bytes while the save runs; the test expects the save to
    // report failure, the file to be byte-identical and no other file to be left in the folder.
    void failedRebuildOnRealFile() {
        const QTemporaryDir dir;
        const fs::path copy = CopyFixture("mp3-cbr-stereo-44k.mp3", dir.path());
        const std::string original = ReadBytes(copy);
        const int result = RunWithFileSizeLimit(original.size() + 1000, [&] {
            TID3v2 tag;
            tag.FSetTitle(kCafe);
            return tag.SaveToFile(copy);
        });
        QCOMPARE(result, 0);
        QCOMPARE(ReadBytes(copy), original);
        QCOMPARE(FilesIn(dir.path()), QStringList({"mp3-cbr-stereo-44k.mp3"}));
    }
};

QTEST_GUILESS_MAIN(TestTagFiles)
#include "tst_tagfiles.moc"
