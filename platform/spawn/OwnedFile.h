#pragma once

// Files the program or a Plugins tool makes for itself (an intermediate WAV, a hidden partial
// output, a CD track being read) are known by what they are, not by their names: each is made
// exclusively (a name taken by anything, a symbolic link included, is never written through)
// and remembered by a descriptor of its folder and by its own key (device, inode and birth time,
// see FileKey in audioinfo/FileAccess.h). Removing it
// goes through that descriptor and only while the name still holds that very file, so a folder
// renamed or replaced by a link meanwhile, or another file moved over the name, is never
// touched. Plain C++, for the program, its guard and the Plugins tools.

#include "audioinfo/FileAccess.h"

#include <optional>
#include <string>
#include <sys/types.h>

// A folder held open: names are reached through it wherever it is moved, never through a link
// put in its place.
class HeldFolder {
public:
    HeldFolder() = default;
    // Opens `path` as it stands now (a link to a folder is followed this once).
    explicit HeldFolder(const std::string& path);
    // Takes on a descriptor of a folder, handed over by another process.
    static HeldFolder FromDescriptor(int fd);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // Another descriptor of this very folder.
    HeldFolder Duplicate() const;
    // A path that reaches `name` in this very folder, wherever the folder went: for readers and
    // writers that take a path, and look at the name's extension.
    std::string PathOf(const std::string& name) const;

    // The regular file `name` in this folder (no link followed), or nothing.
    std::optional<FileKey> KeyOf(const std::string& name) const;
    // Removes `name` when it is the regular file `key`; false (errno set) only when it is and
    // could not be removed.
    bool RemoveIf(const std::string& name, const FileKey& key) const;
    // Removes every regular file whose name begins with `prefix`.
    void RemoveStartingWith(const std::string& prefix) const;
    // The disk of this folder has no room left for this process (root may fill the blocks
    // kept back for it too).
    bool NoSpaceLeft() const;

private:
    int fd_ = -1;
    std::string path_;
};

class OwnedFile {
public:
    OwnedFile() = default;
    // Closes its descriptors; the file stays.
    ~OwnedFile();
    OwnedFile(OwnedFile&& other) noexcept;
    OwnedFile& operator=(OwnedFile&& other) noexcept;

    // Makes the new, empty file `path`; not Valid (errno set) when the name is taken.
    static OwnedFile Create(const std::string& path);
    // Makes the first free of `stem` + 1 + `suffix`, `stem` + 2 + `suffix`, ...: a taken name
    // means the next number.
    static OwnedFile CreateNumbered(const std::string& stem, const std::string& suffix);
    // The file `key` under `name` in `folder`, as this process made it or is about to put it
    // there (not looked at here): for registering a name before a rename gives it that file.
    static OwnedFile Expected(HeldFolder folder, const std::string& name, FileKey key);
    // Takes the regular file `path` made by someone who hands it over. With `expected` (the
    // text of IdentityText), only when its folder and the file are those it names.
    static OwnedFile Take(const std::string& path, const std::string* expected = nullptr);

    bool Valid() const { return folder_.Valid(); }
    const std::string& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    const HeldFolder& Folder() const { return folder_; }
    FileKey Key() const { return key_; }
    FileKey FolderKey() const { return folderKey_; }
    // "<folder device>:<folder inode>:" and the file's FileKey::Text, for a process the file is
    // handed to.
    std::string IdentityText() const;
    // A path that opens this file wherever its folder went: the very file while the one made by
    // Create is held open, else its name in the held folder (empty when not Valid).
    std::string OpenPath() const;
    // Its name in the held folder (see HeldFolder::PathOf): whatever stands there now.
    std::string NamePath() const;

    // The name in the held folder still holds this very file.
    bool StillThere() const;
    // Takes as its own the regular file now under its name: a tool it was reserved for wrote
    // its output over it. False when there is none (nothing is owned then).
    bool Adopt();
    // Removes the file when it is still this very file in this very folder; either way it is
    // no longer owned. False (errno set) only when it is and could not be removed.
    bool Remove();
    // Renames it within its folder to `name`, replacing what is there; it is then no longer
    // owned. False (errno set) when it is no longer there or could not be renamed.
    bool RenameTo(const std::string& name);
    // Gives it the name `name` in `folder` only while that name is free (see MoveNoReplace in
    // audioinfo/FileAccess.h, also for file systems without such a rename or links); it is then
    // no longer owned. False (errno EEXIST when the name is taken) else.
    bool MoveTo(const HeldFolder& folder, const std::string& name);
    // Gives it up: it stays, and nothing here removes it.
    void Release();

private:
    void CloseFile();

    HeldFolder folder_;
    int file_ = -1;
    std::string path_, name_;
    FileKey key_, folderKey_;
};
