#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

class ScratchWatch;

// Which file a name reached, and what tells it from a new file given the same inode number
// after it was deleted: its birth time where the file system keeps one, else its size and its
// modification and change times as they were when the key was taken.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool born = false; // the birth time below is the file's
    std::int64_t birthSec = 0;
    std::uint32_t birthNsec = 0;
    std::int64_t size = -1;                 // -1: a key of device and inode alone
    std::int64_t modified = 0, changed = 0; // nanoseconds since the epoch

    bool Known() const { return ino != 0; }
    // The same file: the same device and inode, and the same birth time where both keys have
    // one (without, the same size where the inode numbers differ, see FileAccess.cpp). A file
    // stays the same while the program writes and renames it.
    bool operator==(const FileKey& other) const;
    // The same file as `then`, unchanged: where no birth time tells, the one with the size and
    // the times it had then (whatever its inode number). For a file the program neither writes
    // nor renames, such as a user's.
    bool Unchanged(const FileKey& then) const;
    // "<device>:<inode>", and ":<seconds>.<nanoseconds>" of the birth time where known: what
    // operator== compares, for another process.
    std::string Text() const;
    static std::optional<FileKey> FromText(std::string_view text);
};

// The key of the regular file `name` in the folder `dir` (no link followed), from one statx
// call; nothing when the name holds no regular file.
std::optional<FileKey> RegularFileKeyAt(int dir, const std::string& name);
// The key of the file open as `fd`.
std::optional<FileKey> FileKeyOf(int fd);
// The key of the file `file` the program has just renamed to `name` in the folder `dir`, as it
// is there now (a FUSE file system may give a file it renames another inode number); nothing
// when another file stands there, as far as birth times tell.
std::optional<FileKey> RenamedFileKeyAt(int dir, const std::string& name, const FileKey& file);

// A binary file opened by path, with 64-bit offsets. Reads are exact or bounded by the file's
// size; the editing writes either complete or put the file back as it was. Opened for reading,
// it takes the size once and reads its first and last few KiB once, when first asked for: the
// headers and tags the readers look at lie there, so that most files need two reads in all.
class BinaryFile {
public:
    enum class Mode { Read, ReadWrite };

    BinaryFile() = default;
    BinaryFile(const std::filesystem::path& path, Mode mode) { Open(path, mode); }
    ~BinaryFile();
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool Open(const std::filesystem::path& path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The current size; 0 when it cannot be found.
    std::uint64_t Size() const;

    // Reads exactly `count` bytes at `offset`; false when fewer are there.
    bool ReadExact(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Reads up to `maxCount` bytes at `offset`: fewer near the end, none past it.
    std::string ReadUpTo(std::uint64_t offset, std::size_t maxCount) const;

    // Plain writes: all bytes or false (the file may be partly written then).
    bool WriteAt(std::uint64_t offset, std::string_view bytes);
    bool Append(std::string_view bytes);
    // Appends `count` bytes of `source` from `offset`; false when they are not all there.
    bool AppendFrom(const BinaryFile& source, std::uint64_t offset, std::uint64_t count);
    bool Truncate(std::uint64_t size);
    bool Sync();
    // A path that opens this very file, for a library that takes a name (empty when closed).
    std::string OpenPath() const;

    // Edits that leave the file byte-identical when they fail. They hold the bytes they replace
    // in memory, so they are meant for tags at the ends of a file, not for audio.
    // The file becomes its first `from` bytes followed by `bytes`.
    bool ReplaceTail(std::uint64_t from, std::string_view bytes);
    // Writes `bytes` over the same number of bytes at `offset` (inside the file).
    bool OverwriteAt(std::uint64_t offset, std::string_view bytes);

private:
    friend bool SafeReplace(const std::filesystem::path&, const std::function<bool(BinaryFile&)>&,
                            ScratchWatch*);
    explicit BinaryFile(int fd) : fd_(fd), mode_(Mode::ReadWrite) {}
    bool Restore(std::uint64_t offset, std::string_view oldBytes, std::uint64_t oldSize);
    // Copies the bytes from the first or last bytes read once; false when they are not there.
    bool FromCache(std::uint64_t offset, char* out, std::size_t count) const;

    static constexpr std::size_t kHeadBytes = 16 * 1024;
    static constexpr std::size_t kTailBytes = 4 * 1024;

    int fd_ = -1;
    Mode mode_ = Mode::Read;
    std::uint64_t size_ = 0; // read mode: the size at opening
    mutable std::string head_, tail_;
    mutable bool headRead_ = false, tailRead_ = false;
};

// Told of the scratch copy an edit makes beside its file. A program that may be killed during the
// edit registers it with whatever removes its files after it: the copy under its own name, and
// under the file's name, which it takes at the end.
class ScratchWatch {
public:
    virtual ~ScratchWatch() = default;
    // The copy `dev`/`ino` is about to take (or has just taken) the name `scratch` in the folder
    // `folderFd`, to take the place of the file `target` there next. From now until the edit
    // returns, either name may hold the copy or the file it replaces.
    virtual void Made(int folderFd, const std::string& scratch, dev_t dev, ino_t ino,
                      const std::string& target) = 0;
};

// Writes a new version of `target`: `fill` writes the whole new content into a temporary file
// made anew in the same folder (unnamed until it is whole, where the file system allows), which
// gets the original's permission bits (and owner, where allowed) and then takes the original's
// place (that of the file a symbolic link points to).
// The folder is opened once: a folder put in its place meanwhile is never written. The
// original is replaced only while its name still holds it. When anything fails, the original
// stays byte-identical and no temporary file is left. `target` must be an existing regular
// file; `watch`, when given, is told of the temporary file.
bool SafeReplace(const std::filesystem::path& target,
                 const std::function<bool(BinaryFile& temp)>& fill, ScratchWatch* watch = nullptr);

// Puts the file `from` (in the folder `fromFolder`) in the place of the file `old` under `to`
// (in the folder `toFolder`); the file replaced is removed. Only while `to` still holds that
// very file, unchanged: false otherwise (errno EEXIST when another file stands there, ENOENT
// when none does), with both names as they were. Where the file system cannot swap two names,
// the old file first moves aside to a hidden name claimed beside it, and is put back when the
// output cannot take its place.
bool ReplaceFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileKey& old);
// The same for a key of device and inode alone.
bool ReplaceFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   dev_t dev, ino_t ino);

// Gives the file `file` under `from` the name `to` only while `to` is free: a rename that never
// replaces; where the file system has none, a second link and the removal of the first; where
// it has no links either, a claim of `to` by a new empty file made exclusively, and a rename
// over that claim only while `to` still holds it. False (errno EEXIST when the name is taken,
// also when the claim was replaced meanwhile) otherwise, with both names as they were.
bool MoveNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileKey& file);

// The size of a file, or -1 when it cannot be found.
std::int64_t FileSizeOf(const std::filesystem::path& path);
