#include "../audioinfo/AudioTestSupport.h"
#include "EngineTestSupport.h"
#include "app/AppTestSupport.h"

#include "app/Main.h"
#include "app/StreamInfo.h"
#include "audioinfo/APETag.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/ID3v1.h"
#include "audioinfo/ID3v2.h"
#include "audioinfo/OggVorbis.h"
#include "audioinfo/Speex.h"
#include "audioinfo/TextCodec.h"
#include "convert/Commands.h"
#include "convert/TagTransfer.h"
#include "platform/MP4Tags.h"
#include "platform/MessageBox.h"
#include "platform/WMATagEditor.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <array>
#include <map>

namespace fs = std::filesystem;

namespace {

// The tag set the newest read gave, which the writes take: the tests look at it and set it.
TagSet Current;
StructTags& Tags = Current.Tags;
StructTagsV1& TagsV1 = Current.TagsV1;
int& TagSourceKind = Current.SourceKind;

void ReadSource(const QString& source) {
    Current = ReadSourceTags(source);
}

bool WriteTarget(const QString& output) {
    return WriteTargetTags(output, Current);
}

using Field = std::string StructTags::*;
constexpr std::array<std::pair<const char*, Field>, 13> kFields{{
    {"Artist", &StructTags::Artist},
    {"Title", &StructTags::Title},
    {"Album", &StructTags::Album},
    {"Year", &StructTags::Year},
    {"Track", &StructTags::Track},
    {"Genre", &StructTags::Genre},
    {"Comment", &StructTags::Comment},
    {"Composer", &StructTags::Composer},
    {"OriginalArtist", &StructTags::OriginalArtist},
    {"Copyright", &StructTags::Copyright},
    {"URL", &StructTags::URL},
    {"EncodedBy", &StructTags::EncodedBy},
    {"Lyrics", &StructTags::Lyrics},
}};

// Latin-1 lyrics (the Lyrics3 block holds no more) longer than any reader's cap on a value.
std::string LongLyrics() {
    std::string text;
    for (int line = 1; text.size() < 700; ++line)
        text +=
            "Premi\xC3\xA8re ligne num\xC3\xA9ro " + std::to_string(line) + " \xC3\xA0 chanter\n";
    return text + "fin.";
}

// The values every tagged source carries, non-ASCII text included.
StructTags SourceValues(const std::string& track) {
    StructTags t;
    t.Artist = "\xC3\x93lafur";
    t.Title = "Caf\xC3\xA9 Cr\xC3\xA8me \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC";
    t.Album = "Fixture Album \xE2\x9C\x93";
    t.Year = "2024";
    t.Track = track;
    t.Genre = "Jazz";
    t.Comment = "\xC3\x9Cn\xC3\xAF"
                "code comment";
    t.Composer = "J\xC3\xB6rg Composer";
    t.OriginalArtist = "Original \xC3\x84rtist";
    t.Copyright = "\xC2\xA9 2024 Sonivale";
    t.URL = "https://example.org/track";
    t.EncodedBy = "Enc\xC3\xB8"
                  "der";
    t.Lyrics = LongLyrics();
    t.TagsFound = true;
    return t;
}

// ID3v1 values of the MP3 source: its artist is longer than the ID3v2 one.
StructTagsV1 MP3SourceV1() {
    StructTagsV1 v1;
    v1.Artist = "\xC3\x93lafur \xC3\x86r\xC3\xB8sk\xC3\xB8"
                "bing and the long ID3v1 name";
    v1.Title = "Caf\xC3\xA9 Cr\xC3\xA8me";
    v1.Album = "Fixture Album";
    v1.Year = "2024";
    v1.Track = "3";
    v1.Genre = "Jazz";
    v1.Comment = "\xC3\x9Cn\xC3\xAF"
                 "code comment";
    v1.HasV1 = true;
    return v1;
}

struct Source {
    std::string File; // in the scratch folder
    int Kind;
    StructTags Tags; // what reading it gives
    StructTagsV1 V1; // for the MP3 source
};

// The output made from each fixture: the fixture set has one file of each format.
const std::map<QString, std::string> kOutputFixture = {
    {"mp3", "mp3-cbr-mono-22k.mp3"}, {"wav", "wav-mono-22k.wav"},    {"wma", "wma-mono-22k.wma"},
    {"ogg", "ogg-mono-22k.ogg"},     {"flac", "flac-mono-22k.flac"}, {"ape", "ape-mono-22k.ape"},
    {"mpc", "mpc-mono-44k.mpc"},     {"spx", "spx-mono-22k.spx"},    {"tta", "tta-mono-22k.tta"},
    {"wv", "wv-mono-22k.wv"},        {"aac", "aac-mono-22k.aac"},    {"mp4", "m4a-mono-22k.m4a"},
};

bool CarriesID3(const QString& ext) {
    return ext == "mp3" || ext == "tta" || ext == "mpc" || ext == "aac";
}

struct ToolResult {
    int ExitCode = -1;
    QByteArray Output, Errors;
};

// An outside tool (no shell), started at once so that several can run side by side.
class Tool {
public:
    Tool(const QString& program, const QStringList& args) { process_.start(program, args); }
    ToolResult Result() {
        process_.waitForFinished(60000);
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
                process_.readAllStandardOutput(), process_.readAllStandardError()};
    }

private:
    QProcess process_;
};

ToolResult RunTool(const QString& program, const QStringList& args) {
    return Tool(program, args).Result();
}

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// ffmpeg arguments that decode a file and print the MD5 of its audio.
QStringList DecodeMD5(const fs::path& file) {
    return {"-v", "error", "-i", Q(file), "-f", "md5", "-"};
}

// Every tag value ffprobe finds in the file (container and streams).
QStringList ProbeTagValues(const fs::path& file) {
    const ToolResult r = RunTool("ffprobe", {"-v", "error", "-show_entries",
                                             "format_tags:stream_tags", "-of", "json", Q(file)});
    QStringList values;
    const QJsonObject root = QJsonDocument::fromJson(r.Output).object();
    QJsonArray holders = root["streams"].toArray();
    holders.append(root["format"]);
    for (const QJsonValue& holder : holders) {
        const QJsonObject tags = holder.toObject()["tags"].toObject();
        for (const QJsonValue& value : tags)
            values << value.toString();
    }
    return values;
}

// The tags of an output as the program's own readers see them.
StructTags ReadBack(const fs::path& file, const QString& ext) {
    if (ext == "spx") {
        TSpeex speex;
        speex.ReadFromFile(file);
        StructTags t;
        const std::array<std::pair<const char*, Field>, 13> names{{
            {"ARTIST", &StructTags::Artist},
            {"TITLE", &StructTags::Title},
            {"ALBUM", &StructTags::Album},
            {"DATE", &StructTags::Year},
            {"TRACKNUMBER", &StructTags::Track},
            {"GENRE", &StructTags::Genre},
            {"COMMENT", &StructTags::Comment},
            {"COMPOSER", &StructTags::Composer},
            {"ORIGINALARTIST", &StructTags::OriginalArtist},
            {"COPYRIGHT", &StructTags::Copyright},
            {"URL", &StructTags::URL},
            {"ENCODEDBY", &StructTags::EncodedBy},
            {"LYRICS", &StructTags::Lyrics},
        }};
        for (const auto& [name, field] : names)
            t.*field = speex.VorbisComment.GetValue(name);
        t.TagsFound = true;
        return t;
    }
    if (ext == "mp4") {
        TMP4TagEditor editor;
        editor.LoadFromFile(file);
        const TMP4TagsData& d = editor.TagsData;
        return {d.Artist,   d.Title,          d.Album,     d.Year, d.Track,     d.Genre,  d.Comment,
                d.Composer, d.OriginalArtist, d.Copyright, d.URL,  d.EncodedBy, d.Lyrics, true};
    }
    ReadSource(Q(file));
    return Tags;
}

// What the output's tags should read back as: the source's values as the output's tag format
// carries them.
StructTags Expected(const Source& source, const QString& ext, int writer) {
    StructTags t = source.Tags;
    const auto number = [&] {
        const std::string& track = t.Track;
        const bool digits = !track.empty() && track.size() < 6 &&
                            track.find_first_not_of("0123456789") == std::string::npos;
        return digits ? std::to_string(std::stoi(track)) : std::string("0");
    };
    if (CarriesID3(ext)) {
        t.Track = number();
        t.OriginalArtist.clear(); // ID3v2 has no field for it here
        if (writer == 2)
            t.Lyrics.clear(); // only the Lyrics3 block beside an ID3v1 tag holds them
        return t;
    }
    // The ID3v2 artist is the start of the ID3v1 one, which is carried; the other ID3v1 values
    // are the same as or shorter than the ID3v2 ones, or a Latin-1 copy of them.
    if (source.Kind == 0)
        t.Artist = source.V1.Artist;
    if (ext == "ogg" || ext == "spx") {
        t.Track = number();
        if (t.Track == "0")
            t.Track.clear();
    }
    return t;
}

void CompareTags(const StructTags& actual, const StructTags& expected) {
    for (const auto& [name, field] : kFields) {
        if (actual.*field != expected.*field)
            qWarning("%s: got \"%s\", expected \"%s\"", name, (actual.*field).c_str(),
                     (expected.*field).c_str());
        QCOMPARE(QString::fromStdString(actual.*field), QString::fromStdString(expected.*field));
    }
}

} // namespace

class TestTagTransfer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readSource_data();
    void readSource();
    void transfer_data();
    void transfer();
    void wavOutputIsLeftUntagged();
    void oversizedCommentsLeaveOggUnchanged_data();
    void oversizedCommentsLeaveOggUnchanged();
    void throwingReaderMeansNoTags();
    void conversionCarriesTags_data();
    void conversionCarriesTags();
    void conversionReportsUnwritableTags();
    void fullerTagValue_data();
    void fullerTagValue();
    void id3v1CopyLeavesId3v2Title_data();
    void id3v1CopyLeavesId3v2Title();
    void cleanupTestCase();

private:
    void MakeSources();
    const Source& SourceNamed(const std::string& file) const;

    QTemporaryDir dir_;
    std::vector<Source> sources_;
    std::unique_ptr<ProgramUnderTest> program_;
};

void TestTagTransfer::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fs::exists(FixtureDir() / "mp3-cbr-stereo-44k.mp3"));
    MakeSources();
    program_ = std::make_unique<ProgramUnderTest>();
    SetPluginsDir(BuildDir() + "/Plugins/");
    SameAsSourceText = "<Same as source>";
}

// Tags each kind of source with the program's own writers.
void TestTagTransfer::MakeSources() {
    const QString in = dir_.path();
    {
        const fs::path file = CopyFixture("mp3-cbr-stereo-44k.mp3", in);
        StructTags t = SourceValues("3");
        t.OriginalArtist.clear();
        while (t.Comment.size() < 700) // longer than the ID3v2 reader's usual cap
            t.Comment += " \xE2\x80\x94 a long ID3v2 comment";
        TID3v2 v2;
        v2.FSetArtist(t.Artist);
        v2.FSetTitle(t.Title);
        v2.FSetAlbum(t.Album);
        v2.FSetYear(t.Year);
        v2.FSetTrack(3);
        v2.FSetGenre(t.Genre);
        v2.FSetComment(t.Comment);
        v2.FSetComposer(t.Composer);
        v2.FSetCopyright(t.Copyright);
        v2.FSetLink(t.URL);
        v2.FSetEncoder(t.EncodedBy);
        QVERIFY(v2.SaveToFile(file));
        const StructTagsV1 v1 = MP3SourceV1();
        TID3v1 id3v1;
        id3v1.FSetArtist(v1.Artist);
        id3v1.FSetTitle(v1.Title);
        id3v1.FSetAlbum(v1.Album);
        id3v1.FSetYear(v1.Year);
        id3v1.FSetTrack(3);
        id3v1.FSetGenre(v1.Genre);
        id3v1.FSetComment(v1.Comment);
        id3v1.Lyrics = t.Lyrics;
        QVERIFY(id3v1.SaveToFile(file));
        sources_.push_back({file.filename(), 0, t, v1});
    }
    {
        // ID3v1 only, its lyrics and long title in the Lyrics3 block.
        const fs::path file = CopyFixture("mp3-cbr-noxing.mp3", in);
        StructTags t;
        t.Artist = "\xC3\x93lafur";
        t.Title = "Caf\xC3\xA9 Cr\xC3\xA8me, a title longer than thirty characters";
        t.Album = "Fixture Album";
        t.Year = "2024";
        t.Track = "3";
        t.Genre = "Jazz";
        t.Comment = "\xC3\x9Cn\xC3\xAF"
                    "code comment";
        t.Lyrics = LongLyrics();
        t.TagsFound = true;
        TID3v1 id3v1;
        id3v1.FSetArtist(t.Artist);
        id3v1.FSetTitle(t.Title);
        id3v1.FSetAlbum(t.Album);
        id3v1.FSetYear(t.Year);
        id3v1.FSetTrack(3);
        id3v1.FSetGenre(t.Genre);
        id3v1.FSetComment(t.Comment);
        id3v1.Lyrics = t.Lyrics;
        QVERIFY(id3v1.SaveToFile(file));
        sources_.push_back({file.filename(), 1, t, {}});
    }
    {
        const fs::path file = CopyFixture("ogg-stereo-44k.ogg", in);
        TOggVorbis ogg;
        QVERIFY(ogg.ReadFromFile(file));
        const StructTags t = SourceValues("3");
        ogg.Artist = t.Artist;
        ogg.Title = t.Title;
        ogg.Album = t.Album;
        ogg.Date = t.Year;
        ogg.Track = 3;
        ogg.Genre = t.Genre;
        ogg.Comment = t.Comment;
        ogg.Composer = t.Composer;
        ogg.OriginalArtist = t.OriginalArtist;
        ogg.Copyright = t.Copyright;
        ogg.URL = t.URL;
        ogg.EncodedBy = t.EncodedBy;
        ogg.Lyrics = t.Lyrics;
        QVERIFY(ogg.SaveTag(file));
        sources_.push_back({file.filename(), 3, t, {}});
    }
    {
        const fs::path file = CopyFixture("ape-stereo-44k.ape", in);
        const StructTags t = SourceValues("3/12");
        TAPETag ape;
        for (const auto& [name, field] : kFields)
            ape.AppendField(name, t.*field);
        ape.Fields[7].Key = "COMPOSER"; // the names past the first seven are upper case
        ape.Fields[8].Key = "ORIGINALARTIST";
        ape.Fields[9].Key = "COPYRIGHT";
        ape.Fields[11].Key = "ENCODEDBY";
        ape.Fields[12].Key = "LYRICS";
        QVERIFY(ape.WriteTagInFile(file));
        sources_.push_back({file.filename(), 4, t, {}});
    }
    {
        const fs::path file = CopyFixture("flac-stereo-44k.flac", in);
        const StructTags t = SourceValues("3/12");
        TFLACfile flac;
        flac.Artist = t.Artist;
        flac.Title = t.Title;
        flac.Album = t.Album;
        flac.Year = t.Year;
        flac.Track = t.Track;
        flac.Genre = t.Genre;
        flac.Comment = t.Comment;
        flac.Composer = t.Composer;
        flac.Performer = t.OriginalArtist;
        flac.Copyright = t.Copyright;
        flac.URL = t.URL;
        flac.Encoder = t.EncodedBy;
        flac.Lyrics = t.Lyrics;
        QVERIFY(flac.SaveToFile(file, false));
        sources_.push_back({file.filename(), 5, t, {}});
    }
    {
        const fs::path file = CopyFixture("wma-stereo-44k.wma", in);
        const StructTags t = SourceValues("3");
        TWMATagEditor editor;
        TTagsData& d = editor.TagsData;
        d.Author = t.Artist;
        d.Title = t.Title;
        d.AlbumTitle = t.Album;
        d.Year = t.Year;
        d.TrackNumber = t.Track;
        d.Genre = t.Genre;
        d.Description = t.Comment;
        d.Composer = t.Composer;
        d.OriginalArtist = t.OriginalArtist;
        d.Copyright = t.Copyright;
        d.URL = t.URL;
        d.EncodedBy = t.EncodedBy;
        d.Lyrics = t.Lyrics;
        QVERIFY(editor.SaveToFile(file));
        sources_.push_back({file.filename(), 6, t, {}});
    }
    {
        // An MP4 file tagged by FFmpeg: its items hold all fields but the two MP4 has no atom of
        // its own for, and FFmpeg always names itself as the encoder.
        const fs::path file = fs::path(in.toStdString()) / "m4a-tagged.m4a";
        StructTags t = SourceValues("3");
        t.OriginalArtist.clear();
        t.URL.clear();
        const std::array<std::pair<const char*, Field>, 10> metadata{{
            {"artist", &StructTags::Artist},
            {"title", &StructTags::Title},
            {"album", &StructTags::Album},
            {"date", &StructTags::Year},
            {"track", &StructTags::Track},
            {"genre", &StructTags::Genre},
            {"comment", &StructTags::Comment},
            {"composer", &StructTags::Composer},
            {"copyright", &StructTags::Copyright},
            {"lyrics", &StructTags::Lyrics},
        }};
        QStringList args{"-nostdin", "-v",  "error", "-i", Q(FixtureDir() / "wav-stereo-44k.wav"),
                         "-c:a",     "aac", "-b:a",  "96k"};
        for (const auto& [name, field] : metadata)
            args << "-metadata" << QString(name) + '=' + QString::fromStdString(t.*field);
        const ToolResult made = RunTool("ffmpeg", args << "-f"
                                                       << "ipod" << Q(file));
        QVERIFY2(made.ExitCode == 0, made.Errors.constData());
        const ToolResult probed =
            RunTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=encoder", "-of",
                                "default=noprint_wrappers=1:nokey=1", Q(file)});
        t.EncodedBy = probed.Output.trimmed().toStdString();
        QVERIFY(!t.EncodedBy.empty());
        sources_.push_back({file.filename(), 7, t, {}});
    }
    {
        const fs::path file = CopyFixture("wav-stereo-44k.wav", in);
        sources_.push_back({file.filename(), -1, StructTags{}, {}});
    }
}

const Source& TestTagTransfer::SourceNamed(const std::string& file) const {
    for (const Source& s : sources_)
        if (s.File == file)
            return s;
    qFatal("no source %s", file.c_str());
}

void TestTagTransfer::readSource_data() {
    QTest::addColumn<QString>("file");
    for (const Source& s : sources_)
        QTest::newRow(s.File.c_str()) << QString::fromStdString(s.File);
}

// Each kind of source gives its kind and the thirteen fields by the table.
void TestTagTransfer::readSource() {
    QFETCH(QString, file);
    const Source& source = SourceNamed(file.toStdString());
    TagsV1 = {};
    ReadSource(dir_.filePath(file));
    QCOMPARE(TagSourceKind, source.Kind);
    QCOMPARE(Tags.TagsFound, source.Kind != -1);
    CompareTags(Tags, source.Tags);
    QCOMPARE(TagsV1.HasV1, source.Kind == 0);
    if (source.Kind == 0) {
        QCOMPARE(QString::fromStdString(TagsV1.Artist), QString::fromStdString(source.V1.Artist));
        QCOMPARE(QString::fromStdString(TagsV1.Title), QString::fromStdString(source.V1.Title));
        QCOMPARE(TagsV1.Track, source.V1.Track);
    }
}

void TestTagTransfer::transfer_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("ext");
    for (const Source& s : sources_)
        for (const auto& [ext, fixture] : kOutputFixture)
            if (ext != "wav")
                QTest::newRow(qPrintable(QString::fromStdString(s.File) + " -> " + ext))
                    << QString::fromStdString(s.File) << ext;
}

// Source tags read, written into a real output of each format, read back with the program's
// readers and with ffprobe; the output still decodes.
void TestTagTransfer::transfer() {
    QFETCH(QString, source);
    QFETCH(QString, ext);
    const Source& s = SourceNamed(source.toStdString());
    QTemporaryDir out;
    const fs::path output = fs::path(out.path().toStdString()) / ("out." + ext.toStdString());
    fs::copy_file(FixtureDir() / kOutputFixture.at(ext), output);
    // FFmpeg's TTA muxer, which made the fixture, leaves an APE tag holding only "encoder", and
    // ffprobe then ignores the ID3v2 tag in front; the TTA encoder itself writes no tag.
    if (ext == "tta")
        QVERIFY(TAPETag().RemoveTagFromFile(output));

    TagsV1 = {};
    ReadSource(dir_.filePath(source));
    QVERIFY(WriteTarget(Q(output)));
    Tool decoding("ffmpeg", DecodeMD5(output));

    // The writer the source's kind takes for the outputs that carry ID3 tags.
    int writer = -1;
    if (ext == "mp3")
        writer = s.Kind == 1 || s.Kind == 2 ? s.Kind : 0;
    else if (CarriesID3(ext))
        writer = s.Kind == 1 ? 1 : 2;
    const StructTags expected = Expected(s, ext, writer);
    StructTags readable = expected;
    if (ext == "wma" && readable.Track.find('/') != std::string::npos)
        readable.Track.resize(readable.Track.find('/')); // the WMA reader takes the leading number
    CompareTags(ReadBack(output, ext), readable);
    if (ext == "mp3" && writer == 0) {
        // The ID3v1 tag holds the source's ID3v1 values (or the first seven of its tags).
        const StructTagsV1 v1 =
            s.Kind == 0 ? s.V1
                        : StructTagsV1{s.Tags.Artist, s.Tags.Title, s.Tags.Album,   s.Tags.Year,
                                       s.Tags.Track,  s.Tags.Genre, s.Tags.Comment, true};
        // ID3v1 holds Latin-1 only.
        const auto latin1 = [](const std::string& text) {
            return QString::fromStdString(Latin1ToUtf8(Utf8ToLatin1(text)));
        };
        QCOMPARE(QString::fromStdString(TagsV1.Artist), latin1(v1.Artist));
        QCOMPARE(QString::fromStdString(TagsV1.Title), latin1(v1.Title));
    }

    const QStringList probed = ProbeTagValues(output);
    // ID3v1 fields hold at most 30 characters (28 for the comment beside a track); ffprobe shows
    // each of their non-ASCII (Latin-1) characters as U+FFFD.
    const auto seen = [&](QString value) {
        if (writer != 1)
            return probed.contains(value);
        for (QChar& c : value)
            if (c.unicode() > 0x7F)
                c = QChar(0xFFFD);
        return std::any_of(probed.begin(), probed.end(), [&](const QString& p) {
            return value.startsWith(p) && p.size() >= std::min<qsizetype>(value.size(), 28);
        });
    };
    for (const auto& [name, field] : kFields) {
        const QString value = QString::fromStdString(expected.*field).trimmed();
        // ffprobe reads no Lyrics3 block and no URL frame; a track 0 is no track.
        const bool unseen = CarriesID3(ext) && (field == &StructTags::Lyrics ||
                                                field == &StructTags::URL || value == "0");
        // ffprobe reads no ID3v1 tag at the end of a Musepack file.
        if (value.isEmpty() || unseen || (writer == 1 && ext == "mpc"))
            continue;
        if (!seen(value))
            QFAIL(qPrintable(
                QString("ffprobe misses %1 \"%2\" in %3").arg(name, value, probed.join(" | "))));
    }

    // The program's own reader of the format reads the output as it read the untagged file.
    if (ext != "mp4") { // not a source extension of the program
        const StreamInfo tagged = ReadStreamInfo(Q(output));
        const StreamInfo plain = ReadStreamInfo(Q(FixtureDir() / kOutputFixture.at(ext)));
        QVERIFY(!plain.duration.isEmpty());
        QCOMPARE(tagged.duration, plain.duration);
        QCOMPARE(tagged.sampleRate, plain.sampleRate);
        QCOMPARE(tagged.channel, plain.channel);
    }

    // The audio is untouched: it decodes to the same samples as the untagged file.
    const ToolResult decoded = decoding.Result();
    QCOMPARE(decoded.ExitCode, 0);
    static std::map<QString, QByteArray> untagged;
    if (!untagged.count(ext))
        untagged[ext] = RunTool("ffmpeg", DecodeMD5(FixtureDir() / kOutputFixture.at(ext))).Output;
    QCOMPARE(decoded.Output, untagged[ext]);
}

// No writer fits a WAV output: false, and the file is not touched.
void TestTagTransfer::wavOutputIsLeftUntagged() {
    QTemporaryDir out;
    const fs::path output = CopyFixture("wav-mono-22k.wav", out.path());
    const std::string before = ReadBytes(output);
    ReadSource(dir_.filePath("mp3-cbr-stereo-44k.mp3"));
    QVERIFY(!WriteTarget(Q(output)));
    QVERIFY(ReadBytes(output) == before);
    const fs::path m4a = CopyFixture("m4a-mono-22k.m4a", out.path());
    const std::string m4aBefore = ReadBytes(m4a);
    QVERIFY(!WriteTarget(Q(m4a)));
    QVERIFY(ReadBytes(m4a) == m4aBefore);
}

void TestTagTransfer::oversizedCommentsLeaveOggUnchanged_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("ext");
    QTest::newRow("ogg") << "ogg-mono-22k.ogg"
                         << "ogg";
    QTest::newRow("spx") << "spx-mono-22k.spx"
                         << "spx";
}

// Comments too large for the second page cannot be written there: false, the file as it was.
void TestTagTransfer::oversizedCommentsLeaveOggUnchanged() {
    QFETCH(QString, fixture);
    QFETCH(QString, ext);
    QTemporaryDir out;
    const fs::path output = fs::path(out.path().toStdString()) / ("out." + ext.toStdString());
    fs::copy_file(FixtureDir() / fixture.toStdString(), output);
    const std::string before = ReadBytes(output);
    Tags = SourceValues("1");
    Tags.Lyrics.assign(70000, 'x');
    TagSourceKind = 3;
    QVERIFY(!WriteTarget(Q(output)));
    QVERIFY(ReadBytes(output) == before);
    QCOMPARE(FilesIn(out.path()), QStringList{"out." + ext});
}

// A source the readers cannot open gives no tags instead of an error; a missing output is a
// failed write.
void TestTagTransfer::throwingReaderMeansNoTags() {
    ReadSource(dir_.filePath("mp3-cbr-stereo-44k.mp3"));
    ReadSource(dir_.filePath("missing.flac"));
    QCOMPARE(TagSourceKind, -1);
    QVERIFY(!Tags.TagsFound);
    QVERIFY(Tags.Artist.empty());
    Tags.Artist = "Someone";
    for (const char* name : {"missing.ogg", "missing.ape", "missing.flac", "missing.mp3"})
        QVERIFY2(!WriteTarget(dir_.filePath(name)), name);
}

// A tagged source converted through the real Plugins tools: the output carries its tags.
void TestTagTransfer::conversionCarriesTags_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QTest::newRow("mp3 -> ogg") << "mp3-cbr-stereo-44k.mp3" << int(fmtOGG) << "ogg";
    QTest::newRow("flac -> mp3") << "flac-stereo-44k.flac" << int(fmtMP3) << "mp3";
    QTest::newRow("m4a -> mp3") << "m4a-tagged.m4a" << int(fmtMP3) << "mp3";
    QTest::newRow("m4a -> ogg") << "m4a-tagged.m4a" << int(fmtOGG) << "ogg";
}

void TestTagTransfer::conversionCarriesTags() {
    QFETCH(QString, source);
    QFETCH(int, format);
    QFETCH(QString, ext);
    const Source& s = SourceNamed(source.toStdString());
    QTemporaryDir run;
    const QString folder = run.path() + '/';
    QVERIFY(QFile::copy(dir_.filePath(source), folder + source));
    MessageBoxRecorder boxes;
    FillList({ListRow{folder, source, true}});
    RunSetup setup;
    setup.outFormat = format;
    setup.copyTags = true;
    ApplyRunSetup(setup);
    QVERIFY(RunConversion());
    QCOMPARE(boxes.Texts(), QStringList());

    const fs::path output = fs::path(folder.toStdString()) /
                            (QFileInfo(source).completeBaseName() + "." + ext).toStdString();
    QVERIFY(fs::exists(output));
    CompareTags(ReadBack(output, ext), Expected(s, ext, ext == "mp3" ? 0 : -1));
}

// Comments too large for the Ogg comment page: the file is converted, untagged, and the run
// says so.
void TestTagTransfer::conversionReportsUnwritableTags() {
    QTemporaryDir run;
    const QString folder = run.path() + '/';
    const fs::path source = CopyFixture("flac-mono-22k.flac", run.path());
    TFLACfile flac;
    flac.Title = "Huge";
    flac.Lyrics.assign(70000, 'x');
    QVERIFY(flac.SaveToFile(source, false));
    MessageBoxRecorder boxes;
    RunReportRecorder reports;
    FillList({ListRow{folder, "flac-mono-22k.flac", true}});
    RunSetup setup;
    setup.outFormat = fmtOGG;
    setup.copyTags = true;
    setup.deleteSource = true;
    ApplyRunSetup(setup);
    QVERIFY(RunConversion());
    // Converted with a warning: said at once and again at the run end, and the source stays.
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    QVERIFY2(boxes.boxes[0].text.contains("Cannot write tags to file:"),
             qPrintable(boxes.boxes[0].text));
    const RunReport rows = reports.Rows();
    // A row for the output's tags, and one for the source that stays.
    QCOMPARE(rows.size(), std::size_t(2));
    for (const RunReportRow& row : rows) {
        QCOMPARE(row.file, QString::fromStdString(source.string()));
        QVERIFY2(row.reason.contains("the tags could not be written"), qPrintable(row.reason));
    }
    QVERIFY(fs::exists(source));
    const fs::path output = fs::path(folder.toStdString()) / "flac-mono-22k.ogg";
    QCOMPARE(RunTool("ffmpeg", DecodeMD5(output)).ExitCode, 0);
    TOggVorbis ogg;
    QVERIFY(ogg.ReadFromFile(output));
    QVERIFY(ogg.Title.empty());
}

// The value carried from an ID3v2 tag and its ID3v1 copy.
void TestTagTransfer::fullerTagValue_data() {
    QTest::addColumn<QString>("id3v2");
    QTest::addColumn<QString>("id3v1");
    QTest::addColumn<QString>("carried");
    // lame's ID3v1 copy spells the dash "--" and each character Latin-1 lacks "?".
    QTest::newRow("lossy copy") << "Ünïcödé Tëst — 日本語"
                                << "Ünïcödé Tëst -- ???"
                                << "Ünïcödé Tëst — 日本語";
    QTest::newRow("question marks only") << "日本語"
                                         << "???"
                                         << "日本語";
    QTest::newRow("no ID3v2 value") << ""
                                    << "Title"
                                    << "Title";
    QTest::newRow("blank ID3v2 value") << " "
                                       << "Title"
                                       << "Title";
    QTest::newRow("ID3v2 value cut short") << "Ólafur"
                                           << "Ólafur Ærøskøbing"
                                           << "Ólafur Ærøskøbing";
    QTest::newRow("cut short, copy with question marks") << "東京 Tower"
                                                         << "?? Tower of Light"
                                                         << "東京 Tower of Light";
    QTest::newRow("another value") << "Song"
                                   << "Something else"
                                   << "Song";
    QTest::newRow("a question mark is itself") << "Why"
                                               << "Why? Because"
                                               << "Why? Because";
    QTest::newRow("Latin-1 letter for a question mark") << "Caf?"
                                                        << "Café au lait"
                                                        << "Caf?";
    QTest::newRow("ID3v1 cut at 30 characters") << "A title longer than thirty characters"
                                                << "A title longer than thirty cha"
                                                << "A title longer than thirty characters";
    QTest::newRow("same") << "Jazz"
                          << "Jazz"
                          << "Jazz";
}

void TestTagTransfer::fullerTagValue() {
    QFETCH(QString, id3v2);
    QFETCH(QString, id3v1);
    QFETCH(QString, carried);
    QCOMPARE(QString::fromStdString(FullerTagValue(id3v2.toStdString(), id3v1.toStdString())),
             carried);
}

// An MP3 whose ID3v1 tag is lame's lossy copy of its ID3v2 title, converted with "delete the
// source" on: the output carries the ID3v2 title.
void TestTagTransfer::id3v1CopyLeavesId3v2Title_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("ext");
    QTest::newRow("flac") << int(fmtFLAC) << "flac";
    QTest::newRow("ogg") << int(fmtOGG) << "ogg";
    QTest::newRow("wma") << int(fmtWMA) << "wma";
}

void TestTagTransfer::id3v1CopyLeavesId3v2Title() {
    QFETCH(int, format);
    QFETCH(QString, ext);
    const std::string title = "Ünïcödé Tëst — 日本語";
    QTemporaryDir run;
    const QString folder = run.path() + '/';
    QCOMPARE(RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", folder + "a.wav", "synth",
                             "2", "sine", "440"})
                 .ExitCode,
             0);
    QCOMPARE(RunTool("lame", {"--quiet", "-V", "2", "--tt", QString::fromStdString(title),
                              folder + "a.wav", folder + "song.mp3"})
                 .ExitCode,
             0);
    TID3v1 v1;
    QVERIFY(v1.ReadFromFile(fs::path(QString(folder + "song.mp3").toStdString())));
    QCOMPARE(QString::fromStdString(v1.FGetTitle()), "Ünïcödé Tëst -- ???");
    MessageBoxRecorder boxes;
    FillList({ListRow{folder, "song.mp3", true}});
    RunSetup setup;
    setup.outFormat = format;
    setup.copyTags = true;
    setup.deleteSource = true;
    ApplyRunSetup(setup);
    QVERIFY(RunConversion());
    QCOMPARE(boxes.Texts(), QStringList());
    const fs::path output = fs::path(folder.toStdString()) / ("song." + ext.toStdString());
    QCOMPARE(QString::fromStdString(ReadBack(output, ext).Title), QString::fromStdString(title));
    QVERIFY(!fs::exists(fs::path(folder.toStdString()) / "song.mp3"));
}

void TestTagTransfer::cleanupTestCase() {
    SetPluginsDir({});
    program_.reset();
}

QTEST_MAIN(TestTagTransfer)
#include "tst_tagtransfer.moc"
