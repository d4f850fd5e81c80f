/*
 * Maps TTagsData onto ASF header attributes through TagLib. SaveToFile goes through
 * EditThroughCopy, so TagLib's in-place save touches only a copy: EditCopy opens that copy, Apply
 * writes the Content Description texts and the WM/ attributes, and save stores them. LoadFromFile
 * reads the same attribute table back, along with the SDK version, the VBR flag and the audio
 * properties. Names are matched without regard to case, so a file's own spelling of a name is kept
 * when it is written.
 */
#include "platform/WMATagEditor.h"

#include "platform/TagFileCopy.h"

#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include <cstdio>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Attributes in the order they are written, with the field of each. The first four live in the
// Content Description object.
constexpr std::pair<const char*, std::string TTagsData::*> kContentDescription[] = {
    {"Title", &TTagsData::Title},
    {"Author", &TTagsData::Author},
    {"Copyright", &TTagsData::Copyright},
    {"Description", &TTagsData::Description},
};
// Used by both Apply and LoadFromFile, so a pair added here is written and read back alike.
constexpr std::pair<const char*, std::string TTagsData::*> kAttributes[] = {
    {"WM/EncodedBy", &TTagsData::EncodedBy},
    {"WM/Genre", &TTagsData::Genre},
    {"WM/Composer", &TTagsData::Composer},
    {"WM/AlbumTitle", &TTagsData::AlbumTitle},
    {"WM/Year", &TTagsData::Year},
    {"WM/TrackNumber", &TTagsData::TrackNumber},
    {"WM/URL", &TTagsData::URL},
    {"WM/OriginalArtist", &TTagsData::OriginalArtist},
    {"WM/Lyrics", &TTagsData::Lyrics},
};

TagLib::String Text(const std::string& utf8) {
    return TagLib::String(utf8, TagLib::String::UTF8);
}

// The name under which the file holds an attribute, matched without regard to case.
TagLib::String FindName(const TagLib::ASF::Tag& tag, const TagLib::String& name) {
    // Only a name holding at least one value counts, so an empty list is treated as absent.
    for (const auto& [key, values] : tag.attributeListMap())
        if (!values.isEmpty() && key.upper() == name.upper())
            return key;
    return {};
}

// Changes the first value of the attribute, removes it for an empty text, or adds it.
void SetAttribute(TagLib::ASF::Tag& tag, const char* name, const std::string& text) {
    // Found without regard to case, so a file's "wm/genre" is edited in place rather than a second
    // "WM/Genre" being added beside it.
    const TagLib::String key = FindName(tag, name);
    if (key.isEmpty()) {
        if (!text.empty())
            tag.setAttribute(name, TagLib::ASF::Attribute(Text(text)));
        return;
    }
    // Only the first value changes and any further values are kept: two genres and an empty Genre
    // field leave the second genre in place.
    TagLib::ASF::AttributeList values = std::as_const(tag).attributeListMap()[key];
    if (text.empty())
        values.erase(values.begin());
    else
        values[0] = TagLib::ASF::Attribute(Text(text));
    // Erasing the only value empties the list; the attribute is then removed rather than stored
    // with no values.
    if (values.isEmpty())
        tag.removeItem(key);
    else
        tag.setAttribute(key, values);
}

void Apply(TagLib::ASF::Tag& tag, const TTagsData& data) {
    // These four are always set, even to empty texts, while an absent attribute below is only
    // added for a non-empty field.
    tag.setTitle(Text(data.Title));
    tag.setArtist(Text(data.Author));
    tag.setCopyright(Text(data.Copyright));
    tag.setComment(Text(data.Description));
    // The same names in the extended attributes would shadow the new texts: kept in step.
    for (const auto& [name, field] : kContentDescription)
        if (!FindName(tag, name).isEmpty())
            SetAttribute(tag, name, data.*field);
    for (const auto& [name, field] : kAttributes)
        SetAttribute(tag, name, data.*field);
}

bool EditCopy(const fs::path& copy, const TTagsData& data) {
    // Opened without reading audio properties. A copy TagLib cannot parse, could only open
    // read-only or finds no tag in is refused, and nothing is saved.
    TagLib::ASF::File file(copy.c_str(), false);
    if (!file.isValid() || file.readOnly() || !file.tag())
        return false;
    Apply(*file.tag(), data);
    return file.save();
}

} // namespace

bool TWMATagEditor::SaveToFile(const fs::path& fileName, ScratchWatch* watch) {
    return EditThroughCopy(
        fileName, [&](const fs::path& copy) { return EditCopy(copy, TagsData); }, watch);
}

bool TWMATagEditor::LoadFromFile(const fs::path& fileName) {
    // Audio properties are read here, since BitRate and DurationMs need them.
    TagLib::ASF::File file(fileName.c_str(), true);
    if (!file.isValid() || !file.tag())
        return false;
    // Reset first, so no field of a file loaded earlier survives; on the early false above,
    // TagsData is left as it was.
    TagsData = TTagsData{};
    const TagLib::ASF::Tag& tag = *file.tag();
    TagsData.Title = tag.title().to8Bit(true);
    TagsData.Author = tag.artist().to8Bit(true);
    TagsData.Copyright = tag.copyright().to8Bit(true);
    TagsData.Description = tag.comment().to8Bit(true);
    const auto text = [&](const char* name) {
        const TagLib::String key = FindName(tag, name);
        // FindName only returns names that hold values, so front() has an element; a missing
        // attribute gives an empty text.
        return key.isEmpty() ? std::string()
                             : tag.attributeListMap()[key].front().toString().to8Bit(true);
    };
    for (const auto& [name, field] : kAttributes)
        TagsData.*field = text(name);
    TagsData.SDKVersion = text("WMFSDKVersion");
    const TagLib::String vbr = FindName(tag, "IsVBR");
    // An absent IsVBR attribute reads as false.
    TagsData.IsVBR = !vbr.isEmpty() && tag.attributeListMap()[vbr].front().toBool();
    if (const auto* properties = file.audioProperties()) {
        // TagLib gives kbit/s; scaled to bit/s, so 128 becomes 128000.
        TagsData.BitRate = static_cast<std::uint32_t>(properties->bitrate()) * 1000;
        TagsData.DurationMs = static_cast<std::uint32_t>(properties->lengthInMilliseconds());
    }
    TagsData.FileSize = static_cast<std::uint32_t>(file.length());
    return true;
}

std::string TWMATagEditor::DurationToStr(std::uint32_t ms, bool withThousandths) {
    // 32 bytes hold the longest result: the largest value gives "1193:02:47.295".
    char text[32];
    // Seconds and thousandths come from what is left within the minute: 3725042 ms gives 5 s and
    // 42 thousandths.
    const unsigned seconds = (ms % 60000) / 1000, thousandths = ms % 1000;
    // Under an hour the minutes stand unpadded: 125042 ms gives "2:05" or "2:05.042".
    if (ms < 3600000) {
        const unsigned minutes = ms / 60000;
        if (withThousandths)
            std::snprintf(text, sizeof text, "%u:%2.2u.%3.3u", minutes, seconds, thousandths);
        else
            std::snprintf(text, sizeof text, "%u:%2.2u", minutes, seconds);
    } else {
        // From an hour on, minutes are padded to two digits: 3725042 ms gives "1:02:05" or
        // "1:02:05.042".
        const unsigned hours = ms / 3600000, minutes = (ms % 3600000) / 60000;
        if (withThousandths)
            std::snprintf(text, sizeof text, "%u:%2.2u:%2.2u.%3.3u", hours, minutes, seconds,
                          thousandths);
        else
            std::snprintf(text, sizeof text, "%u:%2.2u:%2.2u", hours, minutes, seconds);
    }
    return text;
}
