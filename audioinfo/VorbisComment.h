#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The comment list of Vorbis, Speex and FLAC streams: a vendor string and items of the form
// KEY=value. Texts are UTF-8 as stored; keys compare without regard to the case of a-z.
class TVorbisComment {
public:
    TVorbisComment() { Clear(); }

    void Clear();
    // Reads the list from the start of `packet`, never past its end: a length or count that runs
    // past it ends the list there. Returns the number of bytes the list took.
    std::size_t LoadFromStream(std::string_view packet);
    // The list as stored: vendor length, vendor, item count, then each item's length and bytes.
    std::string SaveToStream() const;
    std::uint64_t GetSize() const;
    bool Valid() const { return VendorLength >= 10 && VendorLength <= 50; }

    int Count() const { return static_cast<int>(Items.size()); }
    std::string GetKey(int index) const;
    void SetKey(int index, const std::string& key);
    std::string GetValueI(int index) const;
    std::string GetValue(const std::string& key) const;
    void SetValueI(int index, const std::string& value);
    void SetValue(const std::string& key, const std::string& value);
    int GetIndexOf(const std::string& key) const;
    void DeleteI(int index);
    void Delete(const std::string& key) { DeleteI(GetIndexOf(key)); }

    std::string Vendor;
    std::uint32_t VendorLength = 0;
    std::vector<std::string> Items;
    std::vector<std::uint32_t> ItemLengths;
    bool UpperCaseKeys = true;

private:
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    void SetItem(int index, std::string item);
};

// Splits a stored item at its first "=": false when it has none.
bool SplitVorbisField(std::string_view item, std::string_view& name, std::string_view& value);
// Upper-cases the letters a-z only, as the field names compare.
std::string UpperAscii(std::string_view text);
