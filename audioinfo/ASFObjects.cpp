/*
 * Reads the object layout of an ASF file through a BinaryFile. ReadAsfHeader checks the Header
 * Object GUID at offset 0, then WalkAsfObjects steps through the child objects by their stated
 * sizes; WalkAsfHeaderExtension walks the objects nested in a Header Extension the same way.
 * ReadAsfBody fetches a bounded object body, which the parsers turn into content-description texts
 * and extended descriptors, decoding UTF-16LE through AsfStringToUtf8. Every length taken from the
 * file is checked against the bytes at hand before use, so a short or damaged object ends a walk
 * or parse early.
 */
#include "audioinfo/ASFObjects.h"

#include "audioinfo/Bytes.h"
#include "audioinfo/TextCodec.h"

#include <algorithm>
#include <cstdio>

namespace {

// A little-endian 16-bit length and that many bytes, from `pos`; false when they run past.
bool TakeCounted(std::string_view data, std::size_t& pos, std::string_view& out) {
    // The two length bytes must fit before they are read; only then is the length they give
    // checked against what remains.
    if (pos + 2 > data.size())
        return false;
    const std::size_t length = ReadLE16(data.data() + pos);
    pos += 2;
    if (pos + length > data.size())
        return false;
    out = data.substr(pos, length);
    pos += length;
    return true;
}

} // namespace

// The first three groups are stored little-endian, so their bytes print reversed: stored 30 26 B2
// 75 gives "75B22630".
std::string AsfGuidToText(const TAsfGuid& g) {
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3],
                  g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

std::vector<TAsfObject> WalkAsfObjects(const BinaryFile& file, std::uint64_t begin,
                                       std::uint64_t end, std::size_t maxObjects) {
    std::vector<TAsfObject> objects;
    end = std::min(end, file.Size());
    char head[24];
    // The walk stops when `maxObjects` is reached, when fewer than 24 bytes remain before `end`,
    // or when a read fails.
    for (std::uint64_t pos = begin; objects.size() < maxObjects && pos + 24 <= end &&
                                    file.ReadExact(pos, head, sizeof head);) {
        TAsfObject object;
        std::copy(head, head + 16, object.Guid.begin());
        object.Position = pos;
        object.Size = ReadAsfLE64(head + 16);
        // A size below 24 would not move `pos` forward (0 would loop forever). `end - pos` cannot
        // wrap because the loop keeps `pos + 24 <= end`.
        if (object.Size < 24 || object.Size > end - pos)
            break;
        objects.push_back(object);
        pos += object.Size;
    }
    return objects;
}

const TAsfObject* TAsfHeader::Find(const TAsfGuid& guid) const {
    const auto it = std::find_if(Objects.begin(), Objects.end(),
                                 [&](const TAsfObject& o) { return o.Guid == guid; });
    return it == Objects.end() ? nullptr : &*it;
}

TAsfHeader ReadAsfHeader(const BinaryFile& file) {
    TAsfHeader header;
    char head[30];
    if (!file.ReadExact(0, head, sizeof head) ||
        !std::equal(ASF_Header_Object.begin(), ASF_Header_Object.end(),
                    reinterpret_cast<const std::uint8_t*>(head)))
        return header;
    header.Found = true;
    header.Object.Guid = ASF_Header_Object;
    // Clipped to the file so that the walk's `end` never lies past it. Children start at 30: the
    // 24-byte GUID and size, the 32-bit count, then two bytes that are not read.
    header.Object.Size = std::min(ReadAsfLE64(head + 16), file.Size());
    header.ObjectCount = ReadLE32(head + 24);
    header.Objects = WalkAsfObjects(file, 30, header.Object.Size,
                                    std::min<std::size_t>(header.ObjectCount, kMostAsfObjects));
    return header;
}

std::vector<TAsfObject> WalkAsfHeaderExtension(const BinaryFile& file,
                                               const TAsfObject& extension) {
    char head[22];
    // The body's fixed 22 bytes are a 16-byte GUID, a 2-byte number and the 4-byte data size at
    // offset 18.
    if (extension.Size < 24 + sizeof head ||
        !file.ReadExact(extension.BodyPosition(), head, sizeof head))
        return {};
    const std::uint64_t begin = extension.BodyPosition() + sizeof head;
    const std::uint64_t dataSize = ReadLE32(head + 18);
    // A data size larger than the extension is held to the extension's own end.
    const std::uint64_t end = std::min(begin + dataSize, extension.Position + extension.Size);
    return WalkAsfObjects(file, begin, end);
}

std::string ReadAsfBody(const BinaryFile& file, const TAsfObject& object, std::size_t maxBytes) {
    return file.ReadUpTo(object.BodyPosition(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                                    object.BodySize(), maxBytes)));
}

std::string AsfStringToUtf8(std::string_view utf16le) {
    // An odd last byte is dropped; the scan then cuts at the first all-zero 16-bit unit.
    std::size_t units = utf16le.size() / 2;
    for (std::size_t i = 0; i < units; ++i)
        if (utf16le[2 * i] == 0 && utf16le[2 * i + 1] == 0) {
            units = i;
            break;
        }
    return Utf16ToUtf8(utf16le.substr(0, 2 * units), false);
}

TAsfContentDescription ParseAsfContentDescription(std::string_view body) {
    TAsfContentDescription d;
    if (body.size() < 10)
        return d;
    // Five 16-bit lengths fill the first 10 bytes and the texts follow in the same order. A length
    // that runs past the body stops the loop, leaving that field and the ones after it empty.
    std::string* fields[] = {&d.Title, &d.Author, &d.Copyright, &d.Description, &d.Rating};
    std::size_t pos = 10;
    for (int i = 0; i < 5; ++i) {
        const std::size_t length = ReadLE16(body.data() + 2 * i);
        if (pos + length > body.size())
            break;
        *fields[i] = AsfStringToUtf8(body.substr(pos, length));
        pos += length;
    }
    return d;
}

std::string TAsfDescriptor::Text() const {
    switch (Type) {
    case 0:
        return AsfStringToUtf8(Value);
    case 2:
    case 3:
        // Types 2 and 3 are both read as 32-bit. A value too short for its type gives empty text.
        return Value.size() >= 4 ? std::to_string(ReadLE32(Value.data())) : std::string();
    case 4:
        return Value.size() >= 8 ? std::to_string(ReadAsfLE64(Value.data())) : std::string();
    case 5:
        return Value.size() >= 2 ? std::to_string(ReadLE16(Value.data())) : std::string();
    default:
        return {};
    }
}

std::vector<TAsfDescriptor> ParseAsfExtendedContent(std::string_view body) {
    std::vector<TAsfDescriptor> descriptors;
    if (body.size() < 2)
        return descriptors;
    const std::size_t count = ReadLE16(body.data());
    std::size_t pos = 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view name, value;
        // Each descriptor is a counted name, a 16-bit type and a counted value. Any piece that
        // runs short stops the loop, and the descriptors read before it are kept.
        if (!TakeCounted(body, pos, name) || pos + 2 > body.size())
            break;
        TAsfDescriptor d;
        d.Type = ReadLE16(body.data() + pos);
        pos += 2;
        if (!TakeCounted(body, pos, value))
            break;
        d.Name = AsfStringToUtf8(name);
        d.Value = std::string(value);
        descriptors.push_back(std::move(d));
    }
    return descriptors;
}
