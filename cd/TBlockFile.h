#pragma once

// A text file read through one block of 8192 bytes: finds strings (also across block edges),
// keeps a byte position, reads bytes or a line, and deletes or inserts bytes by writing a new
// version of the file. The local disc database keeps its range files and track indexes in it.
// Plain C++.

#include "audioinfo/FileAccess.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// An operation that needs an open file was called on a closed one.
class EFileNotOpen : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading or rewriting the file failed.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSearchFile {
public:
    static constexpr std::size_t kBlockSize = 8192;

    TSearchFile() = default;
    TSearchFile(const TSearchFile&) = delete;
    TSearchFile& operator=(const TSearchFile&) = delete;

    // Closes the file when open.
    void SetFileName(std::string name);
    const std::string& FileName() const { return fileName_; }
    // Opens the existing file and reads its first block; false without a name or when it cannot
    // be opened (true when already open).
    bool Open();
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // All of the file has been read and the position lies behind its last byte.
    bool Eof() const;
    std::int64_t GetFilePos() const;
    // Positions at or beyond the end become the file size.
    void SetFilePos(std::int64_t position);
    std::int64_t FileSize() const;

    // Moves to the next occurrence of text from the current position (the occurrence's first
    // byte); without one, to the end of the file, false. A following call finds the same one.
    bool FindNext(std::string_view text);
    // Up to `count` bytes from the position on; fewer at the end of the file.
    std::string Read(std::uint16_t count);
    // The bytes up to the next LF (without it; a CR before it stays), at most 65535; the
    // position moves past the LF.
    std::string ReadLn();

    // Removes the bytes from `from` up to, not including, `to`.
    void Delete(std::int64_t from, std::int64_t to);
    // Inserts bytes before position `at`; the position stays on the same byte number.
    void Insert(std::int64_t at, std::string_view data);

    // Loads the block that follows the loaded one (an empty block at the end of the file).
    void ReadNextBlock();

private:
    void CheckOpen(const char* text) const;
    void LoadBlock(std::int64_t offset);
    // Writes a new version of the file (before + data + after) and opens it again.
    void Rewrite(std::int64_t keepTo, std::string_view data, std::int64_t resumeFrom,
                 std::int64_t position);

    BinaryFile file_;
    std::array<char, kBlockSize + 1> block_{}; // the byte after the loaded ones is always 0
    std::int64_t current_ = -1;                // position inside the block; -1: no block read
    std::int64_t length_ = 0;                  // valid bytes in the block
    std::string fileName_;
    std::int64_t blockOffset_ = 0;
    std::int64_t size_ = 0;
};
