/*
 * Maps a fixed table of MP4 metadata item names to string fields of TMP4TagsData, plus the track
 * number/total item. Loading resets every field, then copies each present item's text as UTF-8 and
 * formats the track as "n" or "n/t". Saving passes EditThroughCopy a lambda that opens the copy,
 * sets or removes every table item and the track item, and saves the copy.
 */
#include "platform/MP4Tags.h"

#include "platform/TagFileCopy.h"

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <charconv>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTrackItem = "trkn";

// Text items with the field of each; the "----" ones are free-form items of iTunes' namespace,
// for fields MP4 has no atom of its own for.
constexpr std::pair<const char*, std::string TMP4TagsData::*> kTextItems[] = {
    {"\251ART", &TMP4TagsData::Artist},
    {"\251nam", &TMP4TagsData::Title},
    {"\251alb", &TMP4TagsData::Album},
    {"\251day", &TMP4TagsData::Year},
    {"\251gen", &TMP4TagsData::Genre},
    {"\251cmt", &TMP4TagsData::Comment},
    {"\251wrt", &TMP4TagsData::Composer},
    {"----:com.apple.iTunes:ORIGINALARTIST", &TMP4TagsData::OriginalArtist},
    {"cprt", &TMP4TagsData::Copyright},
    {"----:com.apple.iTunes:URL", &TMP4TagsData::URL},
    {"\251too", &TMP4TagsData::EncodedBy},
    {"\251lyr", &TMP4TagsData::Lyrics},
};

// TagLib takes item names as Latin-1 ("\251" is the copyright sign of the atom names).
TagLib::String ItemName(const char* name) {
    return TagLib::String(name, TagLib::String::Latin1);
}

// "3/12" as 3 and 12, "3" as 3 and 0; false when the text does not start with a number.
bool ParseTrack(const std::string& text, int& number, int& total) {
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and accepts a minus sign. " 3" fails, so the track is removed,
    // and "-3" is rejected below. "3/12" gives 3 and 12, and "3/x" gives 3 and 0.
    const auto first = std::from_chars(text.data(), end, number);
    if (first.ec != std::errc() || number < 0)
        return false;
    total = 0;
    if (first.ptr != end && *first.ptr == '/')
        if (std::from_chars(first.ptr + 1, end, total).ec != std::errc() || total < 0)
            total = 0;
    return true;
}

bool EditCopy(const fs::path& copy, const TMP4TagsData& data) {
    // Opened without reading audio properties; only the tag is edited.
    TagLib::MP4::File file(copy.c_str(), false);
    if (!file.isValid() || file.readOnly() || !file.tag())
        return false;
    TagLib::MP4::Tag& tag = *file.tag();
    for (const auto& [name, field] : kTextItems) {
        const std::string& text = data.*field;
        if (text.empty())
            tag.removeItem(ItemName(name));
        else
            tag.setItem(ItemName(name),
                        TagLib::StringList(TagLib::String(text, TagLib::String::UTF8)));
    }
    int number = 0, total = 0;
    if (ParseTrack(data.Track, number, total))
        tag.setItem(kTrackItem, TagLib::MP4::Item(number, total));
    else
        tag.removeItem(kTrackItem);
    return file.save();
}

} // namespace

bool TMP4TagEditor::SaveToFile(const fs::path& fileName, ScratchWatch* watch) {
    return EditThroughCopy(
        fileName, [&](const fs::path& copy) { return EditCopy(copy, TagsData); }, watch);
}

bool TMP4TagEditor::LoadFromFile(const fs::path& fileName) {
    TagLib::MP4::File file(fileName.c_str(), false);
    if (!file.isValid() || !file.tag())
        return false;
    // Reset only after the file opened, so a failed load keeps the earlier data. Items absent from
    // this file then leave their fields empty.
    TagsData = TMP4TagsData{};
    const TagLib::MP4::Tag& tag = *file.tag();
    for (const auto& [name, field] : kTextItems)
        if (tag.contains(ItemName(name)))
            TagsData.*field = tag.item(ItemName(name)).toStringList().toString().to8Bit(true);
    if (tag.contains(kTrackItem)) {
        const auto [number, total] = tag.item(kTrackItem).toIntPair();
        TagsData.Track = std::to_string(number);
        // A total of 0 is left out, so "3" loads back as "3".
        if (total > 0)
            TagsData.Track += "/" + std::to_string(total);
    }
    return true;
}
