#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Conversions between the text encodings of tag formats and UTF-8, the encoding of every text
// in memory. Decoders never fail: a byte or unit that is not valid becomes U+FFFD.

// Decodes one character at `pos` and advances `pos` past it (at least one byte). An invalid
// sequence gives U+FFFD and advances past its longest valid-looking start.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t c);

std::string ValidUtf8(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
std::string Latin1ToUtf8(std::string_view bytes);
// Text of a legacy 8-bit field: UTF-8 when the bytes are UTF-8 (as some writers put there; a
// character cut off at the end of the field is dropped), else Latin-1.
std::string LegacyToUtf8(std::string_view bytes);
// Characters Latin-1 cannot hold become `replacement`.
std::string Utf8ToLatin1(std::string_view text, char replacement = '?');
bool FitsLatin1(std::string_view text);

// UTF-16 bytes: a byte-order mark at the start chooses the order (and is dropped), else
// `bigEndian` does. An odd last byte is ignored; an unpaired surrogate gives U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string Utf8ToUtf16(std::string_view text, bool bigEndian, bool withBom);

// The longest start of `text` of at most `maxBytes` bytes that does not split a character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
// Number of characters, and the first `count` characters.
std::size_t Utf8Length(std::string_view text);
std::string_view Utf8Left(std::string_view text, std::size_t count);

// Trimming drops characters with codes up to 0x20, as the tag formats pad with them.
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string_view Trim(std::string_view text);
// The text up to its first NUL byte.
std::string_view UpToNul(std::string_view text);
// Equal when the letters a-z are compared without regard to case.
bool SameTextAscii(std::string_view a, std::string_view b);
