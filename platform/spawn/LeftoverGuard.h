#pragma once

// Files the program owns for a moment (an intermediate WAV, the hidden partial output of a pass
// it runs itself, a CD track being read) are removed when the program dies before it finishes
// or removes them, however it dies: a guard process, started on the first registration, reads
// the program's messages on a socket and, once the socket ends without the orderly end, removes
// each file still registered if the name in its folder still holds that very file (see
// OwnedFile.h). A guard that dies is replaced by a new one that is told every file still
// registered; where none can start, the files are left as they would be without a guard.
// Plain C++.
//
// The messages, one datagram each: "+<id> <key> <name>" (the key as FileKey::Text) with a
// descriptor of the
// file's folder attached registers a file (again under the same id: what the file now is);
// "-<id>" unregisters it; "." ends the guard in order, forgetting every file.

#include "platform/spawn/OwnedFile.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

class LeftoverGuard {
public:
    // `program`: the guard's executable. Nothing starts until the first registration.
    explicit LeftoverGuard(std::string program);
    // Ends the guard in order.
    ~LeftoverGuard();
    LeftoverGuard(const LeftoverGuard&) = delete;
    LeftoverGuard& operator=(const LeftoverGuard&) = delete;

    // Registers `file` (made, and held); returns the number to update or unregister it by, 0
    // when it is not registered (no such file, or the guard has ended).
    std::uint64_t Register(const OwnedFile& file);
    // Registers under `id` what `file` is now (a tool wrote its output over it).
    void Update(std::uint64_t id, const OwnedFile& file);
    void Unregister(std::uint64_t id);
    // The end in order: the guard forgets every file and is waited for; nothing is sent or
    // started after.
    void End();
    // The guard process running now, -1 when none.
    pid_t GuardPid();

    // The program's guard: `sonivale-guard` beside the program's file. Only the program's
    // orderly end, once its runs have cleaned up, ends it in order: any other exit leaves it to
    // remove what is still registered.
    static LeftoverGuard& OfProgram();

private:
    struct Entry {
        int folder = -1; // a descriptor of its own
        FileKey key;
        std::string name;
    };

    bool Owner() const;
    bool EnsureGuard();
    bool StartGuard();
    bool SendEntry(std::uint64_t id, const Entry& entry);
    bool Send(const std::string& message, int attached = -1);
    void GuardLost();
    void Wake();
    void Watch();

    std::mutex mutex_;
    std::string program_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t lastId_ = 0;
    int fd_ = -1;
    pid_t pid_ = -1;
    pid_t owner_ = -1; // the process that made this (not a forked copy of it)
    bool ended_ = false;
    int wake_[2] = {-1, -1}; // tells the watcher of a new guard or of the end
    std::thread watcher_;    // replaces a guard that died
};

// A file the program made for itself, registered with the program's guard while this holds
// it. Going out of scope unregisters it and leaves it where it is: Remove or RenameTo first.
class GuardedFile {
public:
    GuardedFile() = default;
    explicit GuardedFile(OwnedFile file);
    ~GuardedFile();
    GuardedFile(GuardedFile&& other) noexcept;
    GuardedFile& operator=(GuardedFile&& other) noexcept;

    bool Valid() const { return file_.Valid(); }
    const OwnedFile& File() const { return file_; }
    const std::string& Path() const { return file_.Path(); }

    // See OwnedFile; the guard is told what the file now is, or that it is gone.
    bool Adopt();
    bool Remove();
    bool RenameTo(const std::string& name);
    bool MoveTo(const HeldFolder& folder, const std::string& name);
    void Release();

private:
    void Unregister();

    OwnedFile file_;
    std::uint64_t id_ = 0;
};
