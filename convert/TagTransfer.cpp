/*
 * Carries tags from a source file into a converted output. Reading runs every format reader over
 * the source, lets ID3 win outright, and otherwise lets the last format found (Ogg, APE, FLAC,
 * WMA, then MP4) fill a `TagSet`. Writing picks one writer from the output's extension and the
 * recorded source kind, and maps the thirteen `StructTags` fields onto that format through
 * member-pointer tables. `TagIO` binds by reference to the set's fields, so `ReadSourceTags` fills
 * its own set in place, while `WriteTargetTags` takes the set by value and only changes its copy
 * when it copies or merges ID3v1 values before writing.
 */
#include "convert/TagTransfer.h"

#include "audioinfo/APETag.h"
#include "audioinfo/Bytes.h"
#include "audioinfo/FLACfile.h"
#include "audioinfo/ID3v1.h"
#include "audioinfo/ID3v2.h"
#include "audioinfo/OggVorbis.h"
#include "audioinfo/Speex.h"
#include "audioinfo/TextCodec.h"
#include "audioinfo/WMAfile.h"
#include "common/Shared.h"
#include "platform/MP4Tags.h"
#include "platform/WMATagEditor.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The ID3 kinds share their numbers with `Writer`, and kinds 0 to 2 are exactly the ID3 layouts;
// `ChooseWriter` and `WriteTo` rely on both when they cast a kind and test ranges.
enum SourceKind {
    kNoTags = -1,
    kID3v1v2 = 0,
    kID3v1 = 1,
    kID3v2 = 2,
    kOggVorbis = 3,
    kAPE = 4,
    kFLAC = 5,
    kWMA = 6,
    kMP4 = 7,
};

// The order matters to the range test in `WriteTo`: every value from `wOggVorbis` up writes a
// format other than ID3.
enum Writer {
    wNone = -1,
    wID3v1v2 = 0,
    wID3v1 = 1,
    wID3v2 = 2,
    wOggVorbis = 3,
    wAPE = 4,
    wFLAC = 5,
    wWMA = 6,
    wMP4 = 7,
};

// Values are read whole (within a sane bound), not cut as for the file list, so that long
// lyrics and comments are carried over.
constexpr std::size_t kWholeValue = 1u << 24;

using Field = std::string StructTags::*;

// A `Tags` field with its name as a Vorbis comment of an Ogg stream and as an APE item.
struct FieldNames {
    // Of the two names, the Ogg one is used only by the Speex writer, while the APE one is used by
    // both the APE reader and the APE writer.
    Field Tag;
    std::string_view Ogg, APE;
};

// The thirteen fields in the order of `StructTags`; the APE names are also the order in which
// the APE writer appends its items.
constexpr std::array<FieldNames, 13> kFieldTable{{
    {&StructTags::Artist, "ARTIST", "Artist"},
    {&StructTags::Title, "TITLE", "Title"},
    {&StructTags::Album, "ALBUM", "Album"},
    {&StructTags::Year, "DATE", "Year"},
    {&StructTags::Track, "TRACKNUMBER", "Track"},
    {&StructTags::Genre, "GENRE", "Genre"},
    {&StructTags::Comment, "COMMENT", "Comment"},
    {&StructTags::Composer, "COMPOSER", "COMPOSER"},
    {&StructTags::OriginalArtist, "ORIGINALARTIST", "ORIGINALARTIST"},
    {&StructTags::Copyright, "COPYRIGHT", "COPYRIGHT"},
    {&StructTags::URL, "URL", "URL"},
    {&StructTags::EncodedBy, "ENCODEDBY", "ENCODEDBY"},
    {&StructTags::Lyrics, "LYRICS", "LYRICS"},
}};

// The first seven fields, which `StructTagsV1` holds too.
constexpr std::array<std::pair<Field, std::string StructTagsV1::*>, 7> kV1Fields{{
    {&StructTags::Artist, &StructTagsV1::Artist},
    {&StructTags::Title, &StructTagsV1::Title},
    {&StructTags::Album, &StructTagsV1::Album},
    {&StructTags::Year, &StructTagsV1::Year},
    {&StructTags::Track, &StructTagsV1::Track},
    {&StructTags::Genre, &StructTagsV1::Genre},
    {&StructTags::Comment, &StructTagsV1::Comment},
}};

fs::path FilePath(const QString& path) {
    // Goes through `QFile::encodeName`, so readers and writers get the path in the local 8-bit
    // file-name encoding.
    return fs::path(QFile::encodeName(path).toStdString());
}

// Runs a reader; one that raises (a file it cannot open) has found nothing.
template <typename Reader> void ReadWith(Reader& reader, const fs::path& file) {
    try {
        reader.ReadFromFile(file);
    } catch (const std::exception&) {
        // Resetting to a default-constructed reader drops anything it filled partly, so its found
        // flag reads as nothing found in `Read`.
        reader = Reader();
    }
}

// The names of MP4 files; their items are read through TagLib only for these, as the file list
// reads them.
bool IsMP4Name(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == "m4a" || ext == "m4b" || ext == "mp4";
}

std::string NumberText(std::uint32_t number) {
    // Zero means no number: 5 gives "5", 0 gives an empty text.
    return number == 0 ? std::string() : std::to_string(number);
}

// A track text as a whole number, or 0 when it is not one.
int TrackNumber(const std::string& text) {
    const auto number = ParseDecimal(text);
    // The 65535 bound fits the 16-bit track fields the writers take; "70000" gives 0, as does any
    // text `ParseDecimal` rejects.
    return number && *number <= 0xFFFF ? static_cast<int>(*number) : 0;
}

std::string FirstFour(const std::string& text) {
    // ID3v1 has room for a four-character year only, so a date such as "2001-05-12" is written as
    // "2001".
    return std::string(Utf8Left(text, 4));
}

void TagsV1FromID3v1(const TID3v1& v1, StructTagsV1& out) {
    out.Artist = v1.FGetArtist();
    out.Title = v1.FGetTitle();
    out.Album = v1.FGetAlbum();
    out.Year = v1.Year;
    // The number is always written out, so an empty ID3v1 track becomes "0", which `TrackNumber`
    // later reads back as 0.
    out.Track = std::to_string(v1.Track);
    out.Genre = v1.FGetGenre();
    out.Comment = v1.FGetComment();
}

// The text fields of a tag class that match fields of `Tags`, the same in both directions.
template <typename Tag> using FieldMap = std::vector<std::pair<Field, std::string Tag::*>>;

// There is no Track entry, as the Ogg tag holds the track as a number, which `Read` and
// `SaveOggVorbis` convert on their own.
const FieldMap<TOggVorbis> kOggFields{
    {&StructTags::Artist, &TOggVorbis::Artist},
    {&StructTags::Title, &TOggVorbis::Title},
    {&StructTags::Album, &TOggVorbis::Album},
    {&StructTags::Year, &TOggVorbis::Date},
    {&StructTags::Genre, &TOggVorbis::Genre},
    {&StructTags::Comment, &TOggVorbis::Comment},
    {&StructTags::Composer, &TOggVorbis::Composer},
    {&StructTags::OriginalArtist, &TOggVorbis::OriginalArtist},
    {&StructTags::Copyright, &TOggVorbis::Copyright},
    {&StructTags::URL, &TOggVorbis::URL},
    {&StructTags::EncodedBy, &TOggVorbis::EncodedBy},
    {&StructTags::Lyrics, &TOggVorbis::Lyrics},
};

const FieldMap<TFLACfile> kFLACFields{
    {&StructTags::Artist, &TFLACfile::Artist},
    {&StructTags::Title, &TFLACfile::Title},
    {&StructTags::Album, &TFLACfile::Album},
    {&StructTags::Year, &TFLACfile::Year},
    {&StructTags::Track, &TFLACfile::Track},
    {&StructTags::Genre, &TFLACfile::Genre},
    {&StructTags::Comment, &TFLACfile::Comment},
    {&StructTags::Composer, &TFLACfile::Composer},
    {&StructTags::OriginalArtist, &TFLACfile::Performer},
    {&StructTags::Copyright, &TFLACfile::Copyright},
    {&StructTags::URL, &TFLACfile::URL},
    {&StructTags::EncodedBy, &TFLACfile::Encoder},
    {&StructTags::Lyrics, &TFLACfile::Lyrics},
};

// There is no Track entry here, since `TWMAfile` holds a number; the writer's table
// `kWMAAttributes` does carry the track as text.
const FieldMap<TWMAfile> kWMAFields{
    {&StructTags::Artist, &TWMAfile::Artist},
    {&StructTags::Title, &TWMAfile::Title},
    {&StructTags::Album, &TWMAfile::Album},
    {&StructTags::Year, &TWMAfile::Year},
    {&StructTags::Genre, &TWMAfile::Genre},
    {&StructTags::Comment, &TWMAfile::Comment},
    {&StructTags::Composer, &TWMAfile::Composer},
    {&StructTags::OriginalArtist, &TWMAfile::OriginalArtist},
    {&StructTags::Copyright, &TWMAfile::Copyright},
    {&StructTags::URL, &TWMAfile::URL},
    {&StructTags::EncodedBy, &TWMAfile::EncodedBy},
    {&StructTags::Lyrics, &TWMAfile::Lyrics},
};

const FieldMap<TTagsData> kWMAAttributes{
    {&StructTags::Artist, &TTagsData::Author},
    {&StructTags::Title, &TTagsData::Title},
    {&StructTags::Album, &TTagsData::AlbumTitle},
    {&StructTags::Year, &TTagsData::Year},
    {&StructTags::Track, &TTagsData::TrackNumber},
    {&StructTags::Genre, &TTagsData::Genre},
    {&StructTags::Comment, &TTagsData::Description},
    {&StructTags::Composer, &TTagsData::Composer},
    {&StructTags::OriginalArtist, &TTagsData::OriginalArtist},
    {&StructTags::Copyright, &TTagsData::Copyright},
    {&StructTags::URL, &TTagsData::URL},
    {&StructTags::EncodedBy, &TTagsData::EncodedBy},
    {&StructTags::Lyrics, &TTagsData::Lyrics},
};

const FieldMap<TMP4TagsData> kMP4Fields{
    {&StructTags::Artist, &TMP4TagsData::Artist},
    {&StructTags::Title, &TMP4TagsData::Title},
    {&StructTags::Album, &TMP4TagsData::Album},
    {&StructTags::Year, &TMP4TagsData::Year},
    {&StructTags::Track, &TMP4TagsData::Track},
    {&StructTags::Genre, &TMP4TagsData::Genre},
    {&StructTags::Comment, &TMP4TagsData::Comment},
    {&StructTags::Composer, &TMP4TagsData::Composer},
    {&StructTags::OriginalArtist, &TMP4TagsData::OriginalArtist},
    {&StructTags::Copyright, &TMP4TagsData::Copyright},
    {&StructTags::URL, &TMP4TagsData::URL},
    {&StructTags::EncodedBy, &TMP4TagsData::EncodedBy},
    {&StructTags::Lyrics, &TMP4TagsData::Lyrics},
};

// One transfer's tags, read from a source into the set or written from it into an output.
class TagIO {
public:
    // Holds references into the given set, so every change lands in the set itself and the object
    // must not outlive it.
    explicit TagIO(TagSet& set)
        : Tags(set.Tags), TagsV1(set.TagsV1), TagSourceKind(set.SourceKind) {}

    void Read(const QString& source) {
        const fs::path file = FilePath(source);
        TID3v1 id3v1;
        TID3v2 id3v2;
        id3v2.TextLimit = kWholeValue;
        TOggVorbis ogg;
        TAPETag ape;
        ape.ValueLimit = kWholeValue;
        TFLACfile flac;
        TWMAfile wma;
        ReadWith(id3v1, file);
        ReadWith(id3v2, file);
        ReadWith(ogg, file);
        ReadWith(ape, file);
        ReadWith(flac, file);
        ReadWith(wma, file);
        TMP4TagEditor mp4;
        // TagLib is asked only for MP4 names, and the result counts only when loading succeeds.
        const bool mp4Found = IsMP4Name(source) && mp4.LoadFromFile(file);

        // Cleared only after all the readers have run, so the outcome depends on nothing but what
        // they found.
        TagSourceKind = kNoTags;
        TagsV1.HasV1 = false;
        Tags = StructTags{};

        // ID3 wins over every other format: once either ID3 tag exists, the other readers' results
        // are ignored and the method returns early.
        if (id3v1.Exists || id3v2.Exists) {
            if (id3v2.Exists) {
                TagsFromID3v2(id3v2);
                TagSourceKind = id3v1.Exists ? kID3v1v2 : kID3v2;
            } else {
                StructTagsV1 v1;
                TagsV1FromID3v1(id3v1, v1);
                for (const auto& [field, v1Field] : kV1Fields)
                    Tags.*field = v1.*v1Field;
                TagSourceKind = kID3v1;
            }
            if (id3v1.Exists) {
                if (id3v2.Exists) {
                    // The separate ID3v1 record is kept only when both tags exist, so that a later
                    // write or merge can use its values beside the ID3v2 ones; with ID3v1 alone,
                    // its values already sit in `Tags`.
                    TagsV1FromID3v1(id3v1, TagsV1);
                    TagsV1.HasV1 = true;
                }
                // In every ID3 case the lyrics come from the ID3v1 reader, as `TagsFromID3v2`
                // leaves them empty.
                Tags.Lyrics = id3v1.Lyrics;
            }
            Tags.TagsFound = true;
            return;
        }
        // From here each format found overrides those before it, so the last one present decides
        // both the values and the source kind. Ogg, WMA and MP4 clear the fields first, while APE
        // and FLAC overwrite all thirteen in any case.
        if (ogg.FIsValid()) {
            Tags = StructTags{};
            TagsFrom(ogg, kOggFields);
            Tags.Track = NumberText(ogg.Track);
            TagSourceKind = kOggVorbis;
        }
        if (ape.Exists) {
            TagsFromAPE(ape);
            TagSourceKind = kAPE;
        }
        if (flac.HasComments) {
            TagsFrom(flac, kFLACFields);
            TagSourceKind = kFLAC;
        }
        if (wma.Valid) {
            Tags = StructTags{};
            TagsFrom(wma, kWMAFields);
            Tags.Track = wma.Track > 0 ? std::to_string(wma.Track) : std::string();
            TagSourceKind = kWMA;
        }
        if (mp4Found) {
            Tags = StructTags{};
            TagsFrom(mp4.TagsData, kMP4Fields);
            TagSourceKind = kMP4;
        }
        Tags.TagsFound = TagSourceKind != kNoTags;
    }

    bool WriteTo(const QString& output, ScratchWatch* watch) {
        scratch_ = watch;
        const QString ext = QFileInfo(output).suffix().toLower();
        const Writer writer = ChooseWriter(ext);
        if (writer == wNone)
            return false;
        // An MP3 output from a source that is not ID3 gets `wID3v1v2`, whose ID3v1 part reads
        // `TagsV1`, so the seven shared fields are copied there from `Tags`, the track text
        // included.
        if (ext == "mp3" && (TagSourceKind < kID3v1v2 || TagSourceKind > kID3v2))
            for (const auto& [field, v1] : kV1Fields)
                TagsV1.*v1 = Tags.*field;
        // The formats from Ogg up hold one value per field, so a source with both ID3 tags first
        // merges each of the seven shared fields, taking the ID3v1 text where it extends the ID3v2
        // one.
        if (writer >= wOggVorbis && TagSourceKind == kID3v1v2)
            TakeFullerV1();
        // A writer that cannot open the file raises; that is a failed write like any other.
        try {
            return Write(writer, FilePath(output), ext);
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    // OriginalArtist and Lyrics are not taken from ID3v2; `Read` fills Lyrics from the ID3v1
    // reader.
    void TagsFromID3v2(const TID3v2& v2) {
        Tags.Artist = v2.Artist;
        Tags.Title = v2.Title;
        Tags.Album = v2.Album;
        Tags.Year = v2.Year;
        Tags.Track = std::to_string(v2.Track);
        Tags.Genre = v2.Genre;
        Tags.Comment = v2.Comment;
        Tags.Composer = v2.Composer;
        Tags.Copyright = v2.Copyright;
        Tags.URL = v2.Link;
        Tags.EncodedBy = v2.Encoder;
    }

    template <typename Tag> void TagsFrom(const Tag& tag, const FieldMap<Tag>& fields) {
        for (const auto& [field, source] : fields)
            Tags.*field = tag.*source;
    }

    template <typename Tag> void TagsInto(Tag& tag, const FieldMap<Tag>& fields) {
        for (const auto& [field, target] : fields)
            tag.*target = Tags.*field;
    }

    void TagsFromAPE(const TAPETag& ape) {
        for (const FieldNames& row : kFieldTable)
            Tags.*row.Tag = ape.SeekField(row.APE);
    }

    // Writers ------------------------------------------------------------------------------------

    bool SaveID3v2(const fs::path& file, int track) {
        TID3v2 v2;
        v2.FSetArtist(Tags.Artist);
        v2.FSetTitle(Tags.Title);
        v2.FSetAlbum(Tags.Album);
        v2.FSetYear(Tags.Year);
        // The 16-bit cast loses nothing, as `TrackNumber` already limits the value to 65535.
        v2.FSetTrack(static_cast<std::uint16_t>(track));
        v2.FSetGenre(Tags.Genre);
        v2.FSetComment(Tags.Comment);
        v2.FSetComposer(Tags.Composer);
        v2.FSetCopyright(Tags.Copyright);
        v2.FSetLink(Tags.URL);
        v2.FSetEncoder(Tags.EncodedBy);
        return v2.SaveToFile(file, scratch_);
    }

    // The first seven fields come from `v1` (Tags or TagsV1 field by field), the lyrics from Tags.
    template <typename Record> bool SaveID3v1(const fs::path& file, const Record& v1, int track) {
        TID3v1 tag;
        tag.FSetArtist(v1.Artist);
        tag.FSetTitle(v1.Title);
        tag.FSetAlbum(v1.Album);
        tag.FSetYear(FirstFour(v1.Year));
        // ID3v1 keeps one byte for the track: 300 would be written as 300 & 0xFF = 44, while
        // values up to 255 pass unchanged.
        tag.FSetTrack(static_cast<std::uint8_t>(track & 0xFF));
        tag.FSetGenre(v1.Genre);
        tag.FSetComment(v1.Comment);
        // Lyrics always come from `Tags`, even when the seven fields come from `TagsV1`.
        tag.Lyrics = Tags.Lyrics;
        return tag.SaveToFile(file);
    }

    bool SaveOggVorbis(const fs::path& file, int track) {
        TOggVorbis ogg;
        TagsInto(ogg, kOggFields);
        ogg.Track = static_cast<std::uint16_t>(track);
        return ogg.SaveTag(file, scratch_);
    }

    // Speex keeps its comments in the same list as Vorbis, under the Ogg names; the file's other
    // comments stay.
    bool SaveSpeex(const fs::path& file, int track) {
        TSpeex speex;
        // The Speex file is read first so that its other comments survive; a file that cannot be
        // read counts as a failed write.
        if (!speex.ReadFromFile(file))
            return false;
        for (const FieldNames& row : kFieldTable) {
            // Track is written from the parsed number, so "07" goes out as "7" and 0 as an empty
            // value.
            const std::string& value = row.Tag == &StructTags::Track
                                           ? NumberText(static_cast<std::uint32_t>(track))
                                           : Tags.*row.Tag;
            speex.VorbisComment.SetValue(std::string(row.Ogg), value);
        }
        return speex.SaveTag(file, scratch_);
    }

    bool SaveAPE(const fs::path& file) {
        TAPETag ape;
        // Items are appended in `kFieldTable` order into a fresh tag.
        for (const FieldNames& row : kFieldTable)
            ape.AppendField(row.APE, Tags.*row.Tag);
        return ape.WriteTagInFile(file);
    }

    bool SaveFLAC(const fs::path& file) {
        TFLACfile flac;
        // The tags written replace the comments, and flac names the speakers of a layout other
        // than the standard one of its channel count in one of them: that one stays.
        constexpr std::string_view kChannelMask = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK";
        TFLACfile written;
        // If the output cannot be read, no mask is carried over and the tags are still written.
        if (written.ReadFromFile(file))
            for (const auto& field : written.OtherFields)
                if (field.first == kChannelMask)
                    flac.OtherFields.push_back(field);
        TagsInto(flac, kFLACFields);
        return flac.SaveToFile(file, false, scratch_);
    }

    bool SaveWMA(const fs::path& file) {
        TWMATagEditor editor;
        TagsInto(editor.TagsData, kWMAAttributes);
        return editor.SaveToFile(file, scratch_);
    }

    bool SaveMP4(const fs::path& file) {
        TMP4TagEditor editor;
        TagsInto(editor.TagsData, kMP4Fields);
        return editor.SaveToFile(file, scratch_);
    }

    // The writer for an output extension and the source's tag kind. Outputs that carry ID3 tags
    // keep the source's ID3 layout; MP4 and WavPack take their own tag formats, as an ID3v2 tag in
    // front of either makes the file unreadable.
    Writer ChooseWriter(const QString& ext) {
        if (ext == "mp3") {
            if (TagSourceKind >= kID3v1v2 && TagSourceKind <= kID3v2)
                return static_cast<Writer>(TagSourceKind);
            // Any source that is not ID3 gets both tags on an MP3 output.
            return wID3v1v2;
        }
        if (ext == "tta" || ext == "mpc" || ext == "aac")
            return TagSourceKind == kID3v1 ? wID3v1 : wID3v2;
        if (ext == "ogg" || ext == "spx")
            return wOggVorbis;
        // WavPack outputs take the APE writer as well.
        if (ext == "ape" || ext == "wv")
            return wAPE;
        if (ext == "flac" || ext == "fla")
            return wFLAC;
        if (ext == "wma")
            return wWMA;
        if (ext == "mp4")
            return wMP4;
        return wNone;
    }

    // For the writers of other tag formats: each of the first seven fields carries the fuller of
    // its ID3v2 and ID3v1 values.
    void TakeFullerV1() {
        for (const auto& [field, v1] : kV1Fields)
            Tags.*field = FullerTagValue(Tags.*field, TagsV1.*v1);
    }

    bool Write(Writer writer, const fs::path& file, const QString& ext) {
        // The track is parsed once for all writers: "12" gives 12, and an empty or non-numeric
        // track gives 0.
        const int track = TrackNumber(Tags.Track);
        switch (writer) {
        case wID3v1v2: {
            const bool result = SaveID3v2(file, track);
            // The ID3v1 track comes from the ID3v1 record when that holds a number, and from the
            // ID3v2 track otherwise.
            const int v1Track = ParseDecimal(TagsV1.Track) ? TrackNumber(TagsV1.Track) : track;
            // Its result does not change the return value, which is that of the ID3v2 write alone.
            SaveID3v1(file, TagsV1, v1Track);
            return result;
        }
        case wID3v1:
            return SaveID3v1(file, Tags, track);
        case wID3v2:
            return SaveID3v2(file, track);
        case wOggVorbis:
            // Speex outputs have their existing comment list edited, while other Ogg outputs get a
            // tag built from the fields alone.
            return ext == "spx" ? SaveSpeex(file, track) : SaveOggVorbis(file, track);
        case wAPE:
            return SaveAPE(file);
        case wFLAC:
            return SaveFLAC(file);
        case wWMA:
            return SaveWMA(file);
        case wMP4:
            return SaveMP4(file);
        case wNone:
            break;
        }
        return false;
    }

    StructTags& Tags;
    StructTagsV1& TagsV1;
    int& TagSourceKind;
    ScratchWatch* scratch_ = nullptr; // told of the copy a writer makes
};

} // namespace

std::string FullerTagValue(const std::string& id3v2, const std::string& id3v1) {
    // A blank ID3v2 value, spaces only, yields the ID3v1 text as it stands, untrimmed.
    if (Trim(id3v2).empty())
        return id3v1;
    std::size_t at2 = 0, at1 = 0;
    // Walks both texts one character at a time as decoded from UTF-8; the two positions are byte
    // offsets.
    while (at2 < id3v2.size()) {
        if (at1 >= id3v1.size())
            return id3v2;
        const char32_t c2 = DecodeUtf8(id3v2, at2);
        const char32_t c1 = DecodeUtf8(id3v1, at1);
        // ID3v1 holds Latin-1 only: "?" stands for any other character.
        if (c1 != c2 && !(c1 == U'?' && c2 > 0xFF))
            return id3v2;
    }
    // The ID3v2 text matched the start of the ID3v1 one: "Ωmega" with "?mega Suite" gives "Ωmega
    // Suite", since Ω lies past 0xFF and matches "?".
    return id3v2 + id3v1.substr(at1);
}

TagSet ReadSourceTags(const QString& source) {
    TagSet set;
    // The temporary `TagIO` writes straight into `set` through its references.
    TagIO(set).Read(source);
    return set;
}

bool WriteTargetTags(const QString& output, TagSet tags, ScratchWatch* watch) {
    // `tags` is a copy, so the changes `WriteTo` makes before writing never reach the caller.
    return TagIO(tags).WriteTo(output, watch);
}
