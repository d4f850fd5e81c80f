/*
 * TSearchFile reads a file through one buffered block of kBlockSize bytes, kept with its file
 * offset, its length and a cursor within it. A cursor of -1 means no block is positioned, and the
 * read and search methods load block 0 first. Reads and searches go on from block to block as the
 * cursor passes the end of each one. Delete and Insert build a new copy of the whole file through
 * SafeReplace, reopen it and put the cursor back. The checked methods throw EFileNotOpen on a
 * closed file, and read or write failures throw EInOutError.
 */
#include "cd/TBlockFile.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::int64_t kBlock = static_cast<std::int64_t>(TSearchFile::kBlockSize);
// The most bytes ReadLn returns at once; the rest of a longer line comes with the next call.
constexpr std::size_t kMaxLine = 65535;
} // namespace

// Closes any open file first; the new name is opened only by the next Open.
void TSearchFile::SetFileName(std::string name) {
    Close();
    fileName_ = std::move(name);
}

// An already open file is left as it is, with its cursor unchanged.
bool TSearchFile::Open() {
    if (fileName_.empty())
        return false;
    if (IsOpen())
        return true;
    if (!file_.Open(fileName_, BinaryFile::Mode::Read))
        return false;
    size_ = static_cast<std::int64_t>(file_.Size());
    current_ = -1;
    LoadBlock(0);
    return true;
}

void TSearchFile::Close() {
    file_.Close();
    current_ = -1;
    length_ = 0;
    blockOffset_ = 0;
    size_ = 0;
}

void TSearchFile::CheckOpen(const char* text) const {
    if (!IsOpen())
        throw EFileNotOpen(text);
}

// The offset is clamped to [0, size_]. An empty read before the end of the file is an error, while
// at the end it is normal. The 0 written after the data needs block_ to hold kBlockSize + 1 bytes.
void TSearchFile::LoadBlock(std::int64_t offset) {
    blockOffset_ = std::clamp<std::int64_t>(offset, 0, size_);
    const std::string bytes = file_.ReadUpTo(static_cast<std::uint64_t>(blockOffset_), kBlockSize);
    if (bytes.empty() && blockOffset_ < size_)
        throw EInOutError("Error reading " + fileName_);
    std::memcpy(block_.data(), bytes.data(), bytes.size());
    length_ = static_cast<std::int64_t>(bytes.size());
    block_[bytes.size()] = 0;
    // An empty block at the end of the file leaves the position behind it.
    current_ = length_ == 0 ? 1 : 0;
}

void TSearchFile::ReadNextBlock() {
    CheckOpen("Read from closed file");
    LoadBlock(current_ < 0 ? 0 : blockOffset_ + length_);
}

std::int64_t TSearchFile::FileSize() const {
    return size_;
}

// True when no block is positioned, or when the cursor has passed the last byte of the file's
// final block.
bool TSearchFile::Eof() const {
    CheckOpen("EOF on closed file");
    return current_ < 0 || (blockOffset_ + length_ >= size_ && current_ >= length_);
}

// The min with size_ covers the cursor of 1 that an empty final block leaves. For an empty file
// the position is min(1, 0) = 0.
std::int64_t TSearchFile::GetFilePos() const {
    CheckOpen("File position from closed file");
    if (current_ < 0)
        return 0;
    return std::min(blockOffset_ + current_, size_);
}

// A position outside the loaded block loads the block-aligned block that holds it: with block size
// B, position p loads the block at p / B * B.
void TSearchFile::SetFilePos(std::int64_t position) {
    CheckOpen("File position from closed file");
    position = std::clamp<std::int64_t>(position, 0, size_);
    if (current_ < 0 || position < blockOffset_ || position >= blockOffset_ + length_ ||
        length_ == 0)
        LoadBlock(position / kBlock * kBlock);
    current_ = position - blockOffset_;
}

// On a hit the cursor rests on the first byte of the match, so a second call finds the same match
// unless the caller moves past it first.
bool TSearchFile::FindNext(std::string_view text) {
    CheckOpen("Find in closed file");
    if (current_ < 0)
        LoadBlock(0);
    const auto size = static_cast<std::int64_t>(text.size());
    for (;;) {
        const std::string_view block(block_.data(), static_cast<std::size_t>(length_));
        if (current_ < length_) {
            const std::size_t found = block.find(text, static_cast<std::size_t>(current_));
            if (found != std::string_view::npos) {
                current_ = static_cast<std::int64_t>(found);
                return true;
            }
        }
        const std::int64_t next = blockOffset_ + length_;
        if (next >= size_ || size == 0) {
            current_ = std::max(current_, length_);
            return false;
        }
        // An occurrence that starts in this block and ends in the next one.
        if (size > 1) {
            // Only the block's last size - 1 bytes (or fewer, from the cursor) are joined with the
            // next block's first size - 1 bytes, so any hit here crosses the boundary. For a
            // 4-byte text, a 100-byte block and the cursor at 10, bytes 97 to 99 join 3 bytes of
            // the next block.
            const std::int64_t from = std::max(current_, length_ - (size - 1));
            std::string join(
                block.substr(static_cast<std::size_t>(std::max<std::int64_t>(from, 0))));
            join += file_.ReadUpTo(static_cast<std::uint64_t>(next), text.size() - 1);
            const std::size_t found = join.find(text);
            if (found != std::string::npos) {
                current_ = std::max<std::int64_t>(from, 0) + static_cast<std::int64_t>(found);
                return true;
            }
        }
        LoadBlock(next);
    }
}

// Returns fewer than count bytes only at the end of the file.
std::string TSearchFile::Read(std::uint16_t count) {
    CheckOpen("Read from closed file");
    if (current_ < 0)
        LoadBlock(0);
    std::string out;
    while (out.size() < count) {
        if (current_ >= length_) {
            if (blockOffset_ + length_ >= size_)
                break;
            LoadBlock(blockOffset_ + length_);
            continue;
        }
        const auto take = std::min<std::int64_t>(length_ - current_,
                                                 static_cast<std::int64_t>(count - out.size()));
        out.append(block_.data() + current_, static_cast<std::size_t>(take));
        current_ += take;
    }
    return out;
}

// The line is returned without its '\n', but a '\r' before it stays. A line with no '\n' ends at
// the end of the file or at kMaxLine bytes.
std::string TSearchFile::ReadLn() {
    CheckOpen("Read from closed file");
    if (current_ < 0)
        LoadBlock(0);
    std::string line;
    while (line.size() < kMaxLine) {
        if (current_ >= length_) {
            if (blockOffset_ + length_ >= size_)
                break;
            LoadBlock(blockOffset_ + length_);
            continue;
        }
        const char* start = block_.data() + current_;
        const auto left = std::min<std::size_t>(static_cast<std::size_t>(length_ - current_),
                                                kMaxLine - line.size());
        const void* lf = std::memchr(start, '\n', left);
        if (lf != nullptr) {
            const auto n = static_cast<const char*>(lf) - start;
            line.append(start, static_cast<std::size_t>(n));
            current_ += n + 1;
            return line;
        }
        line.append(start, left);
        current_ += static_cast<std::int64_t>(left);
    }
    return line;
}

// Removes the bytes in [from, to). For size 100, deleting 10 to 30 with the cursor at 90 gives a
// new size of 80, so the cursor goes to 79.
void TSearchFile::Delete(std::int64_t from, std::int64_t to) {
    CheckOpen("Delete from closed file");
    from = std::clamp<std::int64_t>(from, 0, size_);
    to = std::clamp<std::int64_t>(to, 0, size_);
    if (from >= to)
        return;
    const std::int64_t position = GetFilePos();
    const std::int64_t newSize = size_ - (to - from);
    // The same byte number when it is still inside the file, else its last byte.
    Rewrite(from, {}, to, position < newSize ? position : std::max<std::int64_t>(newSize - 1, 0));
}

// The cursor keeps its byte number, so after an insert at or before it, the cursor points at
// different data.
void TSearchFile::Insert(std::int64_t at, std::string_view data) {
    CheckOpen("Insert into closed file");
    at = std::clamp<std::int64_t>(at, 0, size_);
    Rewrite(at, data, at, GetFilePos());
}

// Copies [0, keepTo), then data, then [resumeFrom, size_) into the file SafeReplace puts in place.
// The file is reopened for reading, and a cursor of -1 makes SetFilePos load a fresh block. If the
// reopen fails, the object is closed before the throw.
void TSearchFile::Rewrite(std::int64_t keepTo, std::string_view data, std::int64_t resumeFrom,
                          std::int64_t position) {
    const bool ok = SafeReplace(fileName_, [&](BinaryFile& temp) {
        return temp.AppendFrom(file_, 0, static_cast<std::uint64_t>(keepTo)) && temp.Append(data) &&
               temp.AppendFrom(file_, static_cast<std::uint64_t>(resumeFrom),
                               static_cast<std::uint64_t>(size_ - resumeFrom));
    });
    if (!ok)
        throw EInOutError("Error writing " + fileName_);
    file_.Close();
    if (!file_.Open(fileName_, BinaryFile::Mode::Read)) {
        Close();
        throw EInOutError("Error opening " + fileName_);
    }
    size_ = static_cast<std::int64_t>(file_.Size());
    current_ = -1;
    SetFilePos(position);
}
