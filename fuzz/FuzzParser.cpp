// libFuzzer target: the parser named by FUZZ_PARSER reads each input as a file.

#include "ParserTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The parsers open files by path: the input goes into a file in memory.
struct InputFile {
    int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ParserEntry* parser = FindParser(FUZZ_PARSER);
    static const InputFile input;
    if (parser == nullptr || input.fd < 0) {
        std::fprintf(stderr, "no parser %s in ParserTable.h\n", FUZZ_PARSER);
        std::abort();
    }
    if (ftruncate(input.fd, 0) != 0 ||
        pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    parser->read(input.path);
    return 0;
}
