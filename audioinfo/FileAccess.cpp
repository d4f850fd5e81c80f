#include "audioinfo/FileAccess.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

constexpr unsigned kKeyFields = STATX_BASIC_STATS | STATX_BTIME;

std::int64_t Nanoseconds(const struct statx_timestamp& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileKey KeyOf(const struct statx& sx) {
    FileKey key;
    key.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    key.ino = sx.stx_ino;
    key.born = (sx.stx_mask & STATX_BTIME) != 0;
    if (key.born) {
        key.birthSec = sx.stx_btime.tv_sec;
        key.birthNsec = sx.stx_btime.tv_nsec;
    }
    key.size = std::int64_t(sx.stx_size);
    key.modified = Nanoseconds(sx.stx_mtime);
    key.changed = Nanoseconds(sx.stx_ctime);
    return key;
}

// What `name` in the folder `dir` is (a link itself, not what it points to).
std::optional<struct statx> StatAt(int dir, const std::string& name) {
    struct statx sx {};
    if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kKeyFields, &sx) != 0)
        return std::nullopt;
    return sx;
}

// `name` in `dir` holds the regular file `file`, unchanged; else false with errno ENOENT when
// it holds nothing, EEXIST when it holds something else.
bool HoldsUnchanged(int dir, const std::string& name, const FileKey& file) {
    const std::optional<struct statx> sx = StatAt(dir, name);
    if (!sx)
        return false;
    if (!S_ISREG(sx->stx_mode) || !KeyOf(*sx).Unchanged(file)) {
        errno = EEXIST;
        return false;
    }
    return true;
}

// `name` in `dir` still holds the claim `claim` (see Claim below). Without birth times a FUSE
// file system may renumber a file, and set its time when it gets round to its closing: an empty
// file no older than the claim is the claim, or a file nothing of is lost.
bool HoldsClaim(int dir, const std::string& name, const FileKey& claim) {
    const std::optional<FileKey> now = RegularFileKeyAt(dir, name);
    if (!now)
        return false;
    if (now->born && claim.born)
        return now->Unchanged(claim);
    return now->dev == claim.dev && now->size == 0 && now->modified >= claim.modified;
}

// Removes `name` in `dir` while it holds `file`.
void RemoveIfStill(int dir, const std::string& name, const FileKey& file) {
    const std::optional<FileKey> now = RegularFileKeyAt(dir, name);
    if (now && *now == file)
        ::unlinkat(dir, name.c_str(), 0);
}

constexpr int kNameTries = 100;

// A hidden name beside `name`; a short one when the file's own name leaves no room.
std::string HiddenStem(const std::string& name) {
    return name.size() < 200 ? "." + name : ".sonivale";
}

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
bool NameScratch(int dir, const std::string& path, const FileKey& made, const std::string& stem,
                 const std::string& target, ScratchWatch* watch, std::string& name) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = RandomName(stem);
        if (watch)
            watch->Made(dir, name, made.dev, made.ino, target);
        if (::linkat(AT_FDCWD, path.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool FileKey::operator==(const FileKey& other) const {
    if (dev != other.dev)
        return false;
    if (born && other.born)
        return ino == other.ino && birthSec == other.birthSec && birthNsec == other.birthNsec;
    // Without birth times a FUSE file system may give a file another inode number, and another
    // time, as it renames it and as it gets round to its closing: the same size then stands for
    // the same file. Where a new file is to be told from the old, Unchanged tells.
    return ino == other.ino ||
           (size >= 0 && other.size >= 0 && !born && !other.born && size == other.size);
}

bool FileKey::Unchanged(const FileKey& then) const {
    if ((born && then.born) || then.size < 0)
        return *this == then;
    // No birth times: the inode number alone may be a new file's, and a FUSE file system may
    // renumber a file it keeps; no new file has the old one's change time too.
    return dev == then.dev && size == then.size && modified == then.modified &&
           changed == then.changed;
}

std::string FileKey::Text() const {
    std::string text = std::to_string(dev) + ':' + std::to_string(ino);
    if (born)
        text += ':' + std::to_string(birthSec) + '.' + std::to_string(birthNsec);
    return text;
}

std::optional<FileKey> FileKey::FromText(std::string_view text) {
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    // The number at `at`, then the separator `after` (none at the end).
    auto take = [&](auto& value, char after) {
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at)
            return false;
        at = next;
        if (after == '\0')
            return at == end;
        return at != end && *at++ == after;
    };
    FileKey key;
    std::uint64_t dev = 0, ino = 0;
    if (!take(dev, ':'))
        return std::nullopt;
    key.dev = dev_t(dev);
    const bool born =
        std::string_view(at, std::size_t(end - at)).find(':') != std::string_view::npos;
    if (!take(ino, born ? ':' : '\0'))
        return std::nullopt;
    key.ino = ino_t(ino);
    if (born && !(take(key.birthSec, '.') && take(key.birthNsec, '\0')))
        return std::nullopt;
    key.born = born;
    return key;
}

std::optional<FileKey> RegularFileKeyAt(int dir, const std::string& name) {
    const std::optional<struct statx> sx = StatAt(dir, name);
    if (!sx || !S_ISREG(sx->stx_mode))
        return std::nullopt;
    return KeyOf(*sx);
}

std::optional<FileKey> RenamedFileKeyAt(int dir, const std::string& name, const FileKey& file) {
    const std::optional<FileKey> now = RegularFileKeyAt(dir, name);
    // Without birth times, only the moment since the rename tells: what the program knew of the
    // file before (its size while it was written) may be out of date.
    if (!now || (now->born && file.born && !(*now == file)))
        return std::nullopt;
    return now;
}

std::optional<FileKey> FileKeyOf(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, kKeyFields, &sx) != 0)
        return std::nullopt;
    return KeyOf(sx);
}

namespace {

// Claims the free name `name` in `dir` with a new empty file made exclusively: its key, or
// nothing (errno EEXIST when the name is taken).
std::optional<FileKey> Claim(int dir, const std::string& name) {
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const std::optional<FileKey> key = FileKeyOf(fd);
    const int error = errno;
    ::close(fd);
    if (!key) {
        ::unlinkat(dir, name.c_str(), 0);
        errno = error;
    }
    return key;
}

// Renames `from` over the claim `claim` under `to` only while `to` still holds it (EEXIST when
// it does not); a claim left standing is removed.
bool RenameOverClaim(int fromDir, const std::string& from, int toDir, const std::string& to,
                     const FileKey& claim) {
    if (!HoldsClaim(toDir, to, claim)) {
        errno = EEXIST;
        return false;
    }
    if (::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0)
        return true;
    const int error = errno;
    if (HoldsClaim(toDir, to, claim))
        ::unlinkat(toDir, to.c_str(), 0);
    errno = error;
    return false;
}

// A link failed because the file system makes none (FUSE file systems answer EIO or EPERM).
bool NoLinksHere(int error) {
    return error == EPERM || error == EIO || error == ENOSYS || error == EOPNOTSUPP ||
           error == EINVAL || error == EMLINK;
}

// A hidden name in `dir` beside `name`, claimed: the name in `claimed`, and its key.
std::optional<FileKey> ClaimHidden(int dir, const std::string& name, std::string& claimed) {
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        claimed = RandomName(HiddenStem(name));
        const std::optional<FileKey> claim = Claim(dir, claimed);
        if (claim || errno != EEXIST)
            return claim;
    }
    return std::nullopt;
}

// ReplaceFileAt where two names cannot be swapped: the old file moves aside onto a hidden name
// claimed beside it, the new one takes the name freed by the claim method, and the old one goes.
// The old file is put back whenever the new one cannot take its place.
bool ReplaceAside(int fromDir, const std::string& from, int toDir, const std::string& to,
                  const FileKey& old) {
    const std::optional<FileKey> output = RegularFileKeyAt(fromDir, from);
    std::string aside;
    const std::optional<FileKey> claim = output ? ClaimHidden(toDir, to, aside) : std::nullopt;
    if (!claim)
        return false;
    if (!HoldsUnchanged(toDir, to, old)) {
        const int error = errno;
        if (HoldsClaim(toDir, aside, *claim))
            ::unlinkat(toDir, aside.c_str(), 0);
        errno = error;
        return false;
    }
    if (!RenameOverClaim(toDir, to, toDir, aside, *claim))
        return false;
    const std::optional<FileKey> moved = RegularFileKeyAt(toDir, aside);
    if (!moved || !(*moved == old)) {
        // Another file took the name in the moment between: it goes back.
        if (moved)
            MoveNoReplace(toDir, aside, toDir, to, *moved);
        errno = EEXIST;
        return false;
    }
    if (!MoveNoReplace(fromDir, from, toDir, to, *output)) {
        const int error = errno;
        // Should a newcomer hold the name by now, the old file stays under the hidden one.
        MoveNoReplace(toDir, aside, toDir, to, *moved);
        errno = error;
        return false;
    }
    RemoveIfStill(toDir, aside, *moved);
    return true;
}

} // namespace

bool MoveNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileKey& file) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No such rename here: a second link, which fails on a taken name, then the first goes.
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
        if (RegularFileKeyAt(fromFolder, from) == file)
            ::unlinkat(fromFolder, from.c_str(), 0);
        return true;
    }
    if (!NoLinksHere(errno))
        return false;
    // Nor links: the name is claimed, and the file renamed over the claim.
    const std::optional<FileKey> claim = Claim(toFolder, to);
    return claim && RenameOverClaim(fromFolder, from, toFolder, to, *claim);
}

bool ReplaceFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   const FileKey& old) {
    if (!HoldsUnchanged(toFolder, to, old))
        return false;
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE) == 0) {
        // Swapped: `from` now holds what stood at `to`, which must be the file to replace.
        const std::optional<FileKey> swapped = RegularFileKeyAt(fromFolder, from);
        if (swapped && *swapped == old) {
            ::unlinkat(fromFolder, from.c_str(), 0);
            return true;
        }
        ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE);
        errno = EEXIST;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return ReplaceAside(fromFolder, from, toFolder, to, old);
}

bool ReplaceFileAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                   dev_t dev, ino_t ino) {
    FileKey old;
    old.dev = dev;
    old.ino = ino;
    return ReplaceFileAt(fromFolder, from, toFolder, to, old);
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
    const std::optional<FileKey> original = RegularFileKeyAt(folder, name);
    if (!original || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ::close(folder);
        return false;
    }
    const std::string stem = HiddenStem(name);
    std::string scratch;
    const int fd = MakeScratch(folder, stem, scratch);
    const std::optional<FileKey> made = fd >= 0 ? FileKeyOf(fd) : std::nullopt;
    if (!made) {
        if (fd >= 0)
            ::close(fd);
        ::close(folder);
        return false;
    }
    const bool named = !scratch.empty();
    if (named && watch)
        watch->Made(folder, scratch, made->dev, made->ino, name);
    BinaryFile temp(fd);
    // The owner can only be given back by root, and not on every file system: best effort.
    if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        errno = 0;
    bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && fill(temp) && temp.Sync();
    // An unnamed copy is named only now that it is whole.
    ok = ok && (named || NameScratch(folder, temp.OpenPath(), *made, stem, name, watch, scratch));
    temp.Close();
    ok = ok && ReplaceFileAt(folder, scratch, folder, name, *original);
    if (!ok && !scratch.empty() && RegularFileKeyAt(folder, scratch) == made)
        ::unlinkat(folder, scratch.c_str(), 0);
    ::close(folder);
    return ok;
}

std::int64_t FileSizeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}
