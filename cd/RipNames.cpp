#include "cd/RipNames.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string TwoDigits(int64_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(n));
    return text;
}

bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Bytes of the UTF-8 sequence a lead byte starts (1 for anything that is not a lead byte).
size_t SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// The bytes of the control character at `at`: C0 and DEL (one byte) or C1, U+0080 to U+009F
// (two bytes in UTF-8; a title not in UTF-8 read as Latin-1 brings them). 0 for any other.
size_t ControlBytes(std::string_view text, size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F)
        return 1;
    if (c == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F)
            return 2;
    }
    return 0;
}

// The longest prefix of `text` of at most `maxBytes` bytes that ends between two characters.
std::string_view CutAtCharacter(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end])))
        --end;
    // The cut lands before a lead byte; a sequence ending exactly there is whole.
    return text.substr(0, end);
}

} // namespace

std::string TrackRowFileName(int row) {
    return "Track" + TwoDigits(row) + ".cda";
}

std::string DurationText(int64_t sectors) {
    if (sectors < 0)
        sectors = 0;
    const int64_t seconds = sectors / 75;
    return std::to_string(seconds / 60) + ":" + TwoDigits(seconds % 60) + "." +
           TwoDigits(sectors % 75);
}

std::optional<int> DurationSeconds(std::string_view text) {
    auto readNumber = [&text](size_t& pos) -> std::optional<int> {
        const size_t start = pos;
        int value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9)
            value = value * 10 + (text[pos++] - '0');
        if (pos == start)
            return std::nullopt;
        return value;
    };
    size_t pos = 0;
    const std::optional<int> minutes = readNumber(pos);
    if (!minutes || pos >= text.size() || text[pos] != ':')
        return std::nullopt;
    ++pos;
    const std::optional<int> seconds = readNumber(pos);
    if (!seconds)
        return std::nullopt;
    return *minutes * 60 + *seconds;
}

std::string TotalLengthText(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    return std::to_string(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
           TwoDigits(seconds % 60);
}

std::string SafeFileName(std::string_view text, size_t maxBytes) {
    std::string safe;
    safe.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char ch = text[at];
        const size_t control = ControlBytes(text, at);
        if (ch == '\r' || ch == '\n' || ch == '\t')
            safe += ' '; // line breaks of a disc entry's texts
        else if (control > 0 || std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos)
            safe += '_'; // not allowed in names on the file systems of sticks and shares
        else
            safe += ch;
        at += std::max<size_t>(control, 1);
    }
    // An incomplete sequence at the end would be cut into a name no tool can show.
    std::string cut(CutAtCharacter(safe, maxBytes));
    if (!cut.empty()) {
        size_t lead = cut.size() - 1;
        while (lead > 0 && IsContinuationByte(static_cast<unsigned char>(cut[lead])))
            --lead;
        if (lead + SequenceLength(static_cast<unsigned char>(cut[lead])) > cut.size())
            cut.resize(lead);
    }
    if (cut == "." || cut == "..")
        return {};
    return cut;
}

std::string RipBaseName(int row, std::string_view artist, std::string_view title, bool fromDisc,
                        size_t maxBytes) {
    if (fromDisc && !artist.empty() && !title.empty()) {
        std::string name = TwoDigits(row) + " - ";
        name += artist;
        name += " - ";
        name += title;
        std::string safe = SafeFileName(name, maxBytes);
        if (!safe.empty())
            return safe;
    }
    return SafeFileName("Track" + TwoDigits(row), maxBytes);
}

std::string TrimBlanks(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

DiscTitleColumns DiscTitleToColumns(std::string_view entryArtist, std::string_view entryAlbum) {
    if (entryAlbum.empty())
        return {{}, TrimBlanks(entryArtist)};
    return {TrimBlanks(entryArtist), TrimBlanks(entryAlbum)};
}
