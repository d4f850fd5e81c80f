#pragma once

// Helpers shared by the audioinfo tests: whole-file bytes, fixtures, and running a write in a
// child process under a file-size limit.

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A temporary folder for the files of one test class.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string fileName = "f") : fileName_(std::move(fileName)) {}
    QString Path() const { return dir_.path(); }
    std::filesystem::path PathOf(const std::string& name) const {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }
    void Clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString()))
            std::filesystem::remove_all(entry.path());
    }
    // Empties the folder and writes the one file the test works on.
    std::filesystem::path Put(const std::string& bytes) const {
        Clear();
        WriteBytes(PathOf(fileName_), bytes);
        return PathOf(fileName_);
    }

    // Writes a file of its own name beside the others.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
        WriteBytes(PathOf(name), bytes);
        return PathOf(name);
    }

private:
    QTemporaryDir dir_;
    std::string fileName_;
};

// Folder of the generated audio files (tests registered with FIXTURES audio).
inline std::filesystem::path FixtureDir() {
    return std::filesystem::path(qEnvironmentVariable("SONIVALE_BUILD_DIR").toStdString()) /
           "fixtures";
}

// Copies a fixture into `dir` and returns the copy's path.
inline std::filesystem::path CopyFixture(const std::string& name, const QString& dir) {
    const std::filesystem::path to = std::filesystem::path(dir.toStdString()) / name;
    std::filesystem::copy_file(FixtureDir() / name, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
}

// Runs `work` in a child process whose files may not grow beyond `limit` bytes (writes past it
// fail with EFBIG instead of killing the process). Returns 1 when `work` returned true, 0 when
// false, -1 when the child did not end normally. A size limit is used because tests run as root,
// for whom permissions do not make writes fail.
inline int RunWithFileSizeLimit(rlim_t limit, const std::function<bool()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        _exit(work() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Names of the files in `dir`, to show that a failed write left nothing behind.
inline QStringList FilesIn(const QString& dir) {
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.toStdString()))
        names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    return names;
}
