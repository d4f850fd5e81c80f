// libFuzzer target: the Plugins tools' own TTA decoder decodes each input as a file. The input's
// checksums are made to hold first (tests/plugins/TtaFrames.h), so that its damage reaches the
// frames' decoding rather than stopping at a checksum.

#include "TtaFrames.h"
#include "plugins/TtaDecoder.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static const std::atomic<bool> stop{false};
    std::string file(reinterpret_cast<const char*>(data), size);
    ttaframes::FixChecksums(file);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        std::abort();
    ReadTtaChannels(path);
    DecodeTtaToWav(path, "/dev/null", stop);
    return 0;
}
