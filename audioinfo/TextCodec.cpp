/*
 * Converts between UTF-8, Latin-1 and UTF-16, and cuts, counts and trims text by character.
 * DecodeUtf8 is the core: it reads one code point at a position, moves past it, and yields U+FFFD
 * for any malformed sequence. The other functions walk text through it and write with AppendUtf8,
 * so bad input becomes replacement characters instead of errors.
 */
#include "audioinfo/TextCodec.h"

#include <algorithm>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Expected length of a sequence from its lead byte, 0 when the byte cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    // For example, 0xC3 gives 2 and 0xE2 gives 3. Bytes 0x80 to 0xC1, which are continuations and
    // overlong two-byte leads, give 0, and so does 0xF5 and above.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
    // For example, 0xE0 0x80 would put a value below 0x800 into three bytes, so it is refused.
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return IsContinuation(second);
    }
}

// Only ASCII letters change; bytes above 0x7F stay as they are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    // Precondition: pos must be below text.size(). Every caller loops while that holds.
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = SequenceLength(lead);
    if (length == 1) {
        ++pos;
        return lead;
    }
    if (length == 0) {
        ++pos;
        return kReplacement;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07 for
    // 4.
    char32_t c = lead & (0xFF >> (length + 1));
    std::size_t i = 1;
    for (; i < length && pos + i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (i == 1 ? !SecondByteFits(lead, b) : !IsContinuation(b))
            break;
        c = (c << 6) | (b & 0x3F);
    }
    // pos moves past the lead and each byte that fitted, but not the byte that broke the sequence,
    // which is decoded again from the start. For example, "\xC3A" gives U+FFFD then 'A'.
    pos += i;
    return i == length ? c : kReplacement;
}

void AppendUtf8(std::string& out, char32_t c) {
    // Values beyond Unicode or in the surrogate range become U+FFFD, so the output is always
    // well-formed UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ValidUtf8(std::string_view bytes) {
    // Valid input is returned unchanged, so a literal U+FFFD survives.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();)
        AppendUtf8(out, DecodeUtf8(bytes, pos));
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        // A malformed sequence and a real encoded U+FFFD decode to the same value; comparing the
        // bytes tells them apart.
        if (DecodeUtf8(bytes, pos) == kReplacement &&
            bytes.substr(start, pos - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes)
        AppendUtf8(out, static_cast<unsigned char>(b));
    return out;
}

std::string LegacyToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    // A UTF-8 writer may have cut the last character; that is only taken for UTF-8 when the
    // rest holds another non-ASCII character, else "Caf\xE9" would lose its last letter.
    std::size_t lead = bytes.size();
    // Steps back over at most three trailing continuation bytes to the byte that could be their
    // lead.
    while (lead > 0 && bytes.size() - lead < 3 &&
           IsContinuation(static_cast<unsigned char>(bytes[lead - 1])))
        --lead;
    // Text made only of continuation bytes cannot be a cut character.
    if (lead == 0)
        return Latin1ToUtf8(bytes);
    const std::string_view head = bytes.substr(0, lead - 1);
    // True when the lead announces more bytes than remain. For "\xC3\xA9\xE2\x82", lead 0xE2 needs
    // 3 bytes but only 2 are present, and the head "\xC3\xA9" is valid non-ASCII, so the head is
    // returned.
    const bool cut =
        SequenceLength(static_cast<unsigned char>(bytes[lead - 1])) > bytes.size() - lead + 1;
    const bool hasNonAscii = std::any_of(
        head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (cut && hasNonAscii && IsValidUtf8(head))
        return std::string(head);
    return Latin1ToUtf8(bytes);
}

std::string Utf8ToLatin1(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = DecodeUtf8(text, pos);
        // Code points above 0xFF, including U+FFFD from bad bytes, become the replacement
        // character.
        out += c <= 0xFF ? static_cast<char>(c) : replacement;
    }
    return out;
}

bool FitsLatin1(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (DecodeUtf8(text, pos) > 0xFF)
            return false;
    }
    return true;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::size_t pos = 0;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        // A byte-order mark overrides bigEndian and is dropped.
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            bigEndian = b0 == 0xFE;
            pos = 2;
        }
    }
    auto unitAt = [&](std::size_t at) {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
        return static_cast<char32_t>((hi << 8) | lo);
    };
    std::string out;
    out.reserve(bytes.size());
    // A trailing odd byte is ignored.
    for (; pos + 1 < bytes.size(); pos += 2) {
        char32_t c = unitAt(pos);
        // A high surrogate joins the next unit only when that unit is a low surrogate. For
        // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && pos + 3 < bytes.size()) {
            const char32_t low = unitAt(pos + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                pos += 2;
            }
        }
        AppendUtf8(out, c); // a lone surrogate becomes U+FFFD here
    }
    return out;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian, bool withBom) {
    std::string out;
    auto put = [&](char32_t unit) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    if (withBom)
        put(0xFEFF);
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = DecodeUtf8(text, pos);
        // DecodeUtf8 never yields a surrogate, so the else branch always writes one valid unit.
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // text.size() is larger than maxBytes here, so text[end] is in range.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end])))
        --end;
    // Keep a character that ends exactly at the limit.
    std::size_t pos = end;
    // For "a\xC3\xA9" with maxBytes 2, end steps back to 1, and decoding from there ends at 3,
    // which is past 2, so only "a" is kept.
    if (end < maxBytes) {
        DecodeUtf8(text, pos);
        if (pos <= maxBytes)
            end = pos;
    }
    return text.substr(0, end);
}

// Each malformed piece that DecodeUtf8 steps over counts as one character.
std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count)
        DecodeUtf8(text, pos);
    return count;
}

std::string_view Utf8Left(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (; pos < text.size() && count > 0; --count)
        DecodeUtf8(text, pos);
    return text.substr(0, pos);
}

std::string_view TrimLeft(std::string_view text) {
    // Every byte up to 0x20 counts as space, so control characters are trimmed too.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text) {
    return TrimLeft(TrimRight(text));
}

// Without a NUL, find returns npos and the whole text is kept.
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Only ASCII letters are folded, so non-ASCII bytes must match exactly.
bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}
