// libFuzzer targets of the disc lookup: FUZZ_TARGET names a function of CddbFuzzTargets.h (the
// xmcd reader, the server's replies).

#include "CddbFuzzTargets.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
