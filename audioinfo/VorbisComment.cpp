/*
 * Reads, edits and writes a Vorbis comment list held as a vendor string plus the parallel vectors
 * Items and ItemLengths. LoadFromStream fills both vectors from a packet. The accessors find an
 * item by splitting it at its first "=" and comparing names with SameTextAscii. Each edit updates
 * ItemLengths together with Items, and GetSize sums those lengths. SaveToStream writes the item
 * strings themselves, and values pass through ValidUtf8 both when read and when set.
 */
#include "audioinfo/VorbisComment.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/TextCodec.h"

#include <algorithm>

namespace {

// Reads a 32-bit little-endian number at `pos`; false when fewer than 4 bytes are left.
bool TakeLength(std::string_view data, std::size_t& pos, std::uint32_t& value) {
    // The caller keeps pos at most data.size(). Comparing the bytes left rather than pos + 4
    // cannot wrap around.
    if (data.size() - pos < 4)
        return false;
    value = ReadLE32(data.data() + pos);
    pos += 4;
    return true;
}

} // namespace

// Only a-z change, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Only the first "=" splits, so "A=b=c" gives name "A" and value "b=c". An item starting with "="
// gives an empty name.
bool SplitVorbisField(std::string_view item, std::string_view& name, std::string_view& value) {
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
        return false;
    name = item.substr(0, eq);
    value = item.substr(eq + 1);
    return true;
}

void TVorbisComment::Clear() {
    Vendor.clear();
    VendorLength = 0;
    Items.clear();
    ItemLengths.clear();
}

std::size_t TVorbisComment::LoadFromStream(std::string_view packet) {
    Clear();
    std::size_t pos = 0;
    // With fewer than 4 bytes the list takes 0 bytes and stays empty.
    if (!TakeLength(packet, pos, VendorLength))
        return 0;
    // substr clamps to the bytes left, so an overrunning vendor keeps what is there. VendorLength
    // keeps the stated value, and the whole packet counts as used.
    Vendor = std::string(packet.substr(pos, VendorLength));
    if (VendorLength > packet.size() - pos)
        return packet.size();
    pos += VendorLength;
    std::uint32_t count = 0;
    // Without a count the list ends after the vendor, with no items.
    if (!TakeLength(packet, pos, count))
        return pos;
    // The count comes from the file: items are only taken while the packet holds them.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t at = pos;
        std::uint32_t length = 0;
        // Example: in a 30-byte packet with at = 26 and length 10, 10 > 4 stops the loop. pos
        // stays at the end of the last whole item.
        if (!TakeLength(packet, at, length) || length > packet.size() - at)
            break;
        Items.emplace_back(packet.substr(at, length));
        ItemLengths.push_back(length);
        pos = at + length;
    }
    return pos;
}

// The lengths written are those of the strings, not VendorLength or ItemLengths.
std::string TVorbisComment::SaveToStream() const {
    std::string out;
    AppendLE32(out, static_cast<std::uint32_t>(Vendor.size()));
    out += Vendor;
    AppendLE32(out, static_cast<std::uint32_t>(Items.size()));
    for (const std::string& item : Items) {
        AppendLE32(out, static_cast<std::uint32_t>(item.size()));
        out += item;
    }
    return out;
}

std::uint64_t TVorbisComment::GetSize() const {
    // The 8 bytes are the vendor length field and the item count field; each item adds its 4-byte
    // length. Example: vendor 20, items of 5 and 7 bytes give 8 + 20 + 9 + 11 = 48.
    std::uint64_t size = 8 + std::uint64_t(VendorLength);
    for (const std::uint32_t length : ItemLengths)
        size += 4 + std::uint64_t(length);
    return size;
}

std::string TVorbisComment::GetKey(int index) const {
    std::string_view name, value;
    if (!InRange(index) || !SplitVorbisField(Items[index], name, value))
        return {};
    return UpperCaseKeys ? UpperAscii(name) : std::string(name);
}

// An empty key deletes the item. An item without "=" gets an empty value under the new key.
void TVorbisComment::SetKey(int index, const std::string& key) {
    if (!InRange(index))
        return;
    if (key.empty()) {
        DeleteI(index);
        return;
    }
    std::string_view name, value;
    const std::string_view rest = SplitVorbisField(Items[index], name, value) ? value : "";
    SetItem(index, (UpperCaseKeys ? UpperAscii(key) : key) + "=" + std::string(rest));
}

std::string TVorbisComment::GetValueI(int index) const {
    std::string_view name, value;
    if (!InRange(index) || !SplitVorbisField(Items[index], name, value))
        return {};
    return ValidUtf8(value);
}

std::string TVorbisComment::GetValue(const std::string& key) const {
    return GetValueI(GetIndexOf(key));
}

// An empty value deletes the item. The stored name keeps its case.
void TVorbisComment::SetValueI(int index, const std::string& value) {
    if (!InRange(index))
        return;
    if (value.empty()) {
        DeleteI(index);
        return;
    }
    std::string_view name, old;
    const std::string_view key = SplitVorbisField(Items[index], name, old) ? name : "";
    SetItem(index, std::string(key) + "=" + ValidUtf8(value));
}

// A key that is absent with an empty value changes nothing. A new key is upper-cased whatever
// UpperCaseKeys says.
void TVorbisComment::SetValue(const std::string& key, const std::string& value) {
    if (key.empty())
        return;
    const int index = GetIndexOf(key);
    if (index >= 0) {
        SetValueI(index, value);
    } else if (!value.empty()) {
        Items.push_back(UpperAscii(key) + "=" + ValidUtf8(value));
        ItemLengths.push_back(static_cast<std::uint32_t>(Items.back().size()));
    }
}

// Returns the first match; -1 is out of range for every index method, so GetValue and Delete of a
// missing key give empty or do nothing.
int TVorbisComment::GetIndexOf(const std::string& key) const {
    for (int i = 0; i < Count(); ++i) {
        std::string_view name, value;
        if (SplitVorbisField(Items[i], name, value) && SameTextAscii(name, key))
            return i;
    }
    return -1;
}

// The last item moves into the freed slot, so item order is not kept and the last item's index
// changes.
void TVorbisComment::DeleteI(int index) {
    if (!InRange(index))
        return;
    if (index != Count() - 1) {
        Items[index] = std::move(Items.back());
        ItemLengths[index] = ItemLengths.back();
    }
    Items.pop_back();
    ItemLengths.pop_back();
}

// No range check; every caller checks InRange first.
void TVorbisComment::SetItem(int index, std::string item) {
    ItemLengths[index] = static_cast<std::uint32_t>(item.size());
    Items[index] = std::move(item);
}
