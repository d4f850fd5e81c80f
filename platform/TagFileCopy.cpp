#include "platform/TagFileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool CopyContents(const fs::path& from, int toFd) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || ::write(toFd, buffer, static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ok;
}

} // namespace

bool EditThroughCopy(const fs::path& fileName, const std::function<bool(const fs::path&)>& edit) {
    std::error_code ec;
    const fs::path real = fs::canonical(fileName, ec);
    struct stat st {};
    if (ec || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string temp = (real.parent_path() / ("." + real.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && CopyContents(real, fd);
    ok = ok && edit(temp);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), real.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}
