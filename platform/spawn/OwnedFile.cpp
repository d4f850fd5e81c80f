/*
 * Names are reached only through a folder held open as an O_PATH descriptor, using openat,
 * unlinkat and renameat, so a renamed folder or a link put in its place is never followed.
 * OwnedFile joins such a folder with a name, the file's key and the folder's key. Create makes the
 * file exclusively and keeps it open, while Expected and Take describe a file that already has a
 * name. Remove, RenameTo and MoveTo first check that the name still holds that key, and after
 * success they call Release, so the object owns nothing. Moves hand over descriptors and leave the
 * source at -1.
 */
#include "platform/spawn/OwnedFile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// Tried before a numbered name gives up: a folder this full is not one to write into.
constexpr int kMaxNumber = 100000;

// Resetting to -1 makes a second Close, or a destructor run after a move, do nothing.
void Close(int& fd) {
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

// A folder is known by its device and inode.
FileKey FolderKeyOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// The folder and the last name of `path`; an empty name for a path ending in "/".
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // For example, "/a/b.wav" gives {"/a","b.wav"}, "/x" gives {"/","x"}, "x" gives {".","x"}, and
    // "dir/" gives {"dir",""}, whose empty name PlainName rejects.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool PlainName(const std::string& name) {
    // This keeps a name from meaning the folder itself or its parent.
    return !name.empty() && name != "." && name != "..";
}

std::optional<FileKey> FolderKeyOf(const HeldFolder& folder) {
    struct stat st {};
    if (!folder.Valid() || ::fstat(folder.Fd(), &st) != 0)
        return std::nullopt;
    return FolderKeyOf(st);
}

} // namespace

// If the open fails, fd_ stays -1 and Valid is false, but path_ is still kept.
HeldFolder::HeldFolder(const std::string& path)
    : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path_(path) {}

// The descriptor becomes this object's and is closed by its destructor; path_ stays empty.
HeldFolder HeldFolder::FromDescriptor(int fd) {
    HeldFolder folder;
    folder.fd_ = fd;
    return folder;
}

HeldFolder::~HeldFolder() {
    Close(fd_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        Close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

HeldFolder HeldFolder::Duplicate() const {
    HeldFolder copy = FromDescriptor(Valid() ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
    copy.path_ = path_;
    return copy;
}

std::string HeldFolder::PathOf(const std::string& name) const {
    // For example, fd 7 and "a.wav" give "/proc/self/fd/7/a.wav", which only this process can use.
    // Valid is not checked here: NamePath checks it.
    return "/proc/self/fd/" + std::to_string(fd_) + '/' + name;
}

std::optional<FileKey> HeldFolder::KeyOf(const std::string& name) const {
    if (!Valid() || !PlainName(name))
        return std::nullopt;
    return RegularFileKeyAt(fd_, name);
}

bool HeldFolder::NoSpaceLeft() const {
    struct statvfs fs {};
    // A file system that reports no blocks at all is not taken as full.
    if (!Valid() || ::fstatvfs(fd_, &fs) != 0 || fs.f_blocks == 0)
        return false;
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}

bool HeldFolder::RemoveIf(const std::string& name, const FileKey& key) const {
    // An unknown key, or a name that no longer holds that file, counts as success because there is
    // nothing of ours to remove. A name that vanished before the unlink also counts as success.
    if (!key.Known() || KeyOf(name) != key)
        return true;
    return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT;
}

void HeldFolder::RemoveStartingWith(const std::string& prefix) const {
    if (!Valid() || prefix.empty())
        return;
    // An O_PATH descriptor cannot be listed, so "." is opened again for reading. fdopendir takes
    // that descriptor, and closedir closes it.
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // KeyOf skips links, folders and other non-regular entries, and RemoveIf checks the key
        // again just before unlinking.
        if (name.starts_with(prefix))
            if (const std::optional<FileKey> key = KeyOf(name))
                RemoveIf(name, *key);
    }
    ::closedir(dir);
}

OwnedFile::~OwnedFile() {
    CloseFile();
}

OwnedFile::OwnedFile(OwnedFile&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::exchange(other.file_, -1)),
      path_(std::move(other.path_)), name_(std::move(other.name_)),
      key_(std::exchange(other.key_, {})), folderKey_(std::exchange(other.folderKey_, {})) {}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
        // Only the file descriptor is closed here; the old folder descriptor is closed by
        // HeldFolder's move assignment.
        CloseFile();
        folder_ = std::move(other.folder_);
        file_ = std::exchange(other.file_, -1);
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        key_ = std::exchange(other.key_, {});
        folderKey_ = std::exchange(other.folderKey_, {});
    }
    return *this;
}

void OwnedFile::CloseFile() {
    Close(file_);
}

OwnedFile OwnedFile::Create(const std::string& path) {
    auto [folderPath, name] = Split(path);
    OwnedFile made;
    if (!PlainName(name)) {
        // This covers a path ending in "/" and the names "." and "..".
        errno = EINVAL;
        return made;
    }
    HeldFolder folder(folderPath);
    const std::optional<FileKey> folderKey = FolderKeyOf(folder);
    if (!folderKey)
        return made;
    // O_EXCL with O_NOFOLLOW fails with EEXIST when any entry holds the name, a dangling link
    // included. The 0666 mode is reduced by the umask.
    const int fd = ::openat(folder.Fd(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return made;
    const std::optional<FileKey> key = FileKeyOf(fd);
    // If the key cannot be read, the file just made is removed so that nothing unowned is left
    // behind. errno is saved and restored across the cleanup.
    if (!key) {
        const int err = errno;
        ::unlinkat(folder.Fd(), name.c_str(), 0);
        ::close(fd);
        errno = err;
        return made;
    }
    made.folder_ = std::move(folder);
    made.file_ = fd;
    made.path_ = path;
    made.name_ = std::move(name);
    made.key_ = *key;
    made.folderKey_ = *folderKey;
    return made;
}

OwnedFile OwnedFile::CreateNumbered(const std::string& stem, const std::string& suffix) {
    // With stem "/t/part" and suffix ".wav", this tries /t/part1.wav, then /t/part2.wav, and so
    // on. It stops at the first success, or at any error other than EEXIST, such as a missing
    // folder, and returns that invalid file with its errno.
    for (int n = 1; n <= kMaxNumber; ++n) {
        OwnedFile made = Create(stem + std::to_string(n) + suffix);
        if (made.Valid() || errno != EEXIST)
            return made;
    }
    errno = EEXIST;
    return {};
}

// The file is neither opened nor looked at: file_ stays -1, and path_ is the /proc path through
// the folder.
OwnedFile OwnedFile::Expected(HeldFolder folder, const std::string& name, FileKey key) {
    OwnedFile expected;
    const std::optional<FileKey> folderKey = FolderKeyOf(folder);
    if (!folderKey || !PlainName(name))
        return expected;
    expected.path_ = folder.PathOf(name);
    expected.folder_ = std::move(folder);
    expected.name_ = name;
    expected.key_ = key;
    expected.folderKey_ = *folderKey;
    return expected;
}

OwnedFile OwnedFile::Take(const std::string& path, const std::string* expected) {
    auto [folderPath, name] = Split(path);
    OwnedFile taken;
    HeldFolder folder(folderPath);
    const std::optional<FileKey> folderKey = FolderKeyOf(folder);
    // KeyOf rejects a name that is not plain, so a path ending in "/" is not taken.
    const std::optional<FileKey> key = folder.KeyOf(name);
    if (!folderKey || !key)
        return taken;
    taken.folder_ = std::move(folder);
    taken.path_ = path;
    taken.name_ = std::move(name);
    taken.key_ = *key;
    taken.folderKey_ = *folderKey;
    // The check comes after the fields are set because IdentityText is empty unless the file is
    // Valid. On a mismatch, the returned empty object owns nothing, and taken's folder is closed.
    if (expected && taken.IdentityText() != *expected)
        return {};
    return taken;
}

std::string OwnedFile::IdentityText() const {
    if (!Valid())
        return {};
    // For example, folder device 2049 and inode 12 give "2049:12:" followed by the key text.
    return std::to_string(folderKey_.dev) + ':' + std::to_string(folderKey_.ino) + ':' +
           key_.Text();
}

std::string OwnedFile::OpenPath() const {
    // The held descriptor reaches the very file even after its name has been replaced.
    if (file_ >= 0)
        return "/proc/self/fd/" + std::to_string(file_);
    return Valid() ? "/proc/self/fd/" + std::to_string(folder_.Fd()) + '/' + name_ : std::string();
}

std::string OwnedFile::NamePath() const {
    return Valid() ? folder_.PathOf(name_) : std::string();
}

bool OwnedFile::StillThere() const {
    return Valid() && key_.Known() && folder_.KeyOf(name_) == key_;
}

bool OwnedFile::Adopt() {
    if (!Valid())
        return false;
    const std::optional<FileKey> now = folder_.KeyOf(name_);
    // When the key differs, the descriptor still held is the replaced file. If no regular file is
    // there now, the key becomes unknown and StillThere is false from then on.
    if (now != key_)
        CloseFile(); // held the file that was replaced
    key_ = now.value_or(FileKey{});
    return now.has_value();
}

bool OwnedFile::Remove() {
    if (!Valid())
        return true;
    // The file is closed before the unlink. When removal fails, Release is skipped, so the file
    // stays owned and Remove can be tried again.
    CloseFile();
    if (!folder_.RemoveIf(name_, key_))
        return false;
    Release();
    return true;
}

bool OwnedFile::RenameTo(const std::string& name) {
    if (!StillThere()) {
        errno = ENOENT;
        return false;
    }
    if (!PlainName(name)) {
        errno = EINVAL;
        return false;
    }
    if (::renameat(folder_.Fd(), name_.c_str(), folder_.Fd(), name.c_str()) != 0)
        return false;
    Release();
    return true;
}

bool OwnedFile::MoveTo(const HeldFolder& folder, const std::string& name) {
    if (!StillThere()) {
        errno = ENOENT;
        return false;
    }
    if (!folder.Valid() || !PlainName(name)) {
        errno = EINVAL;
        return false;
    }
    if (!MoveNoReplace(folder_.Fd(), name_, folder.Fd(), name, key_))
        return false;
    Release();
    return true;
}

// Assigning a default HeldFolder closes the held folder descriptor; the file itself stays on disk.
void OwnedFile::Release() {
    CloseFile();
    folder_ = HeldFolder();
    path_.clear();
    name_.clear();
    key_ = {};
    folderKey_ = {};
}
