#include "audioinfo/FileAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 16;

bool WriteAll(int fd, std::uint64_t offset, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, data, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t ReadSome(int fd, std::uint64_t offset, char* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

BinaryFile::~BinaryFile() {
    Close();
}

BinaryFile::BinaryFile(BinaryFile&& other) noexcept {
    *this = std::move(other);
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        mode_ = other.mode_;
        size_ = other.size_;
        head_ = std::move(other.head_);
        tail_ = std::move(other.tail_);
        headRead_ = std::exchange(other.headRead_, false);
        tailRead_ = std::exchange(other.tailRead_, false);
    }
    return *this;
}

bool BinaryFile::Open(const fs::path& path, Mode mode) {
    Close();
    const int flags = (mode == Mode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    mode_ = mode;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void BinaryFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    head_.clear();
    tail_.clear();
    headRead_ = tailRead_ = false;
}

std::uint64_t BinaryFile::Size() const {
    if (fd_ >= 0 && mode_ == Mode::Read)
        return size_;
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool BinaryFile::FromCache(std::uint64_t offset, char* out, std::size_t count) const {
    if (mode_ != Mode::Read || offset > size_ || count > size_ - offset)
        return false;
    auto load = [&](std::string& bytes, bool& read, std::uint64_t from, std::size_t length) {
        if (!read) {
            bytes.resize(length);
            bytes.resize(ReadSome(fd_, from, bytes.data(), length));
            read = true;
        }
    };
    if (offset + count <= kHeadBytes) {
        load(head_, headRead_, 0,
             static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeadBytes)));
        if (offset + count > head_.size())
            return false;
        std::memcpy(out, head_.data() + offset, count);
        return true;
    }
    const std::uint64_t tailStart = size_ > kTailBytes ? size_ - kTailBytes : 0;
    if (offset < tailStart)
        return false;
    load(tail_, tailRead_, tailStart, static_cast<std::size_t>(size_ - tailStart));
    if (offset - tailStart + count > tail_.size())
        return false;
    std::memcpy(out, tail_.data() + (offset - tailStart), count);
    return true;
}

bool BinaryFile::ReadExact(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (fd_ < 0)
        return false;
    char* out = static_cast<char*>(buffer);
    return FromCache(offset, out, count) || ReadSome(fd_, offset, out, count) == count;
}

std::string BinaryFile::ReadUpTo(std::uint64_t offset, std::size_t maxCount) const {
    const std::uint64_t size = Size();
    if (offset >= size)
        return {};
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(maxCount, size - offset));
    std::string bytes(count, '\0');
    if (!FromCache(offset, bytes.data(), count))
        bytes.resize(ReadSome(fd_, offset, bytes.data(), count));
    return bytes;
}

bool BinaryFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    return fd_ >= 0 && WriteAll(fd_, offset, bytes.data(), bytes.size());
}

bool BinaryFile::Append(std::string_view bytes) {
    return WriteAt(Size(), bytes);
}

bool BinaryFile::AppendFrom(const BinaryFile& source, std::uint64_t offset, std::uint64_t count) {
    std::vector<char> buffer(kChunk);
    std::uint64_t to = Size();
    while (count > 0) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk));
        if (!source.ReadExact(offset, buffer.data(), part) ||
            !WriteAll(fd_, to, buffer.data(), part))
            return false;
        offset += part;
        to += part;
        count -= part;
    }
    return true;
}

bool BinaryFile::Truncate(std::uint64_t size) {
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool BinaryFile::Sync() {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

std::string BinaryFile::OpenPath() const {
    return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : std::string();
}

bool BinaryFile::Restore(std::uint64_t offset, std::string_view oldBytes, std::uint64_t oldSize) {
    return WriteAt(offset, oldBytes) && Truncate(oldSize);
}

bool BinaryFile::ReplaceTail(std::uint64_t from, std::string_view bytes) {
    const std::uint64_t oldSize = Size();
    if (fd_ < 0 || from > oldSize)
        return false;
    const std::string oldTail = ReadUpTo(from, static_cast<std::size_t>(oldSize - from));
    if (oldTail.size() != oldSize - from)
        return false;
    if (WriteAt(from, bytes) && Truncate(from + bytes.size()))
        return true;
    Restore(from, oldTail, oldSize);
    return false;
}

bool BinaryFile::OverwriteAt(std::uint64_t offset, std::string_view bytes) {
    const std::uint64_t oldSize = Size();
    if (fd_ < 0 || offset > oldSize || bytes.size() > oldSize - offset)
        return false;
    const std::string old = ReadUpTo(offset, bytes.size());
    if (old.size() != bytes.size())
        return false;
    if (WriteAt(offset, bytes))
        return true;
    Restore(offset, old, oldSize);
    return false;
}

namespace {

// The folder and the name of the file `target` stands for: a symbolic link at its name is
// followed to the file it points to.
bool Locate(const fs::path& target, fs::path& folder, std::string& name) {
    std::error_code ec;
    const fs::path where = fs::is_symlink(target, ec) ? fs::canonical(target, ec) : target;
    if (ec)
        return false;
    name = where.filename().string();
    folder = where.has_parent_path() ? where.parent_path() : fs::path(".");
    return !name.empty() && name != "." && name != "..";
}

bool SameFile(const struct stat& st, dev_t dev, ino_t ino) {
    return st.st_dev == dev && st.st_ino == ino;
}

// `name` in the folder `dir` holds the regular file `dev`/`ino`.
bool Holds(int dir, const std::string& name, dev_t dev, ino_t ino) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           SameFile(st, dev, ino);
}

void RemoveIfHeld(int dir, const std::string& name, const struct stat& file) {
    if (Holds(dir, name, file.st_dev, file.st_ino))
        ::unlinkat(dir, name.c_str(), 0);
}

constexpr int kNameTries = 100;

// `stem` + "." + six letters drawn at random.
std::string RandomName(const std::string& stem) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = stem + '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[pick(random)];
    return name;
}

// The copy of an edit, opened for reading and writing in the folder `dir`: unnamed, so that
// nothing of it is left should the process die before it is whole, or, where the file system
// makes no such file, under a free name `stem` + ".XXXXXX" (then `name`). -1 (errno set) when
// none can be made.
int MakeScratch(int dir, const std::string& stem, std::string& name) {
    name.clear();
    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = RandomName(stem);
        fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the unnamed copy `made` (opened by `path`) a free name `stem` + ".XXXXXX" in the folder
// `dir`, each name told to `watch` before it is taken.
bool NameScratch(int dir, const std::string& path, const struct stat& made, const std::string& stem,
                 const std::string& target, ScratchWatch* watch, std::string& name) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = RandomName(stem);
        if (watch)
            watch->Made(dir, name, made.st_dev, made.st_ino, target);
        if (::linkat(AT_FDCWD, path.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool ReplaceFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   dev_t dev, ino_t ino) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE) == 0) {
        // Swapped: `from` now holds what stood at `to`, which must be the file to replace.
        if (Holds(fromFolder, from, dev, ino)) {
            ::unlinkat(fromFolder, from.c_str(), 0);
            return true;
        }
        ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE);
        errno = EEXIST;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot swap two names: looked at just before the rename.
    struct stat st {};
    if (::fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || !SameFile(st, dev, ino)) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

bool SafeReplace(const fs::path& target, const std::function<bool(BinaryFile&)>& fill,
                 ScratchWatch* watch) {
    fs::path folderPath;
    std::string name;
    if (!Locate(target, folderPath, name))
        return false;
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        ::close(folder);
        return false;
    }
    // A hidden name beside the file; a short one when the file's own name leaves no room.
    const std::string stem = name.size() < 200 ? "." + name : ".sonivale";
    std::string scratch;
    const int fd = MakeScratch(folder, stem, scratch);
    struct stat made {};
    if (fd < 0 || ::fstat(fd, &made) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::close(folder);
        return false;
    }
    const bool named = !scratch.empty();
    if (named && watch)
        watch->Made(folder, scratch, made.st_dev, made.st_ino, name);
    BinaryFile temp(fd);
    // The owner can only be given back by root, and not on every file system: best effort.
    if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        errno = 0;
    bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && fill(temp) && temp.Sync();
    // An unnamed copy is named only now that it is whole.
    ok = ok && (named || NameScratch(folder, temp.OpenPath(), made, stem, name, watch, scratch));
    temp.Close();
    ok = ok && ReplaceFileAt(folder, scratch, folder, name, st.st_dev, st.st_ino);
    if (!ok && !scratch.empty())
        RemoveIfHeld(folder, scratch, made);
    ::close(folder);
    return ok;
}

std::int64_t FileSizeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}
