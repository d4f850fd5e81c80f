// libFuzzer target: the reader of outside input named by FUZZ_INPUT takes each input.

#include "InputTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// With SONIVALE_FUZZ_SEED_DIR set (run-fuzzers sets it to the corpus folder), the reader's sample
// is put there as a seed before the corpus is read.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const InputEntry* entry = FindInput(FUZZ_INPUT);
    if (const char* dir = std::getenv("SONIVALE_FUZZ_SEED_DIR"); dir && entry) {
        std::ofstream out(std::string(dir) + "/sample", std::ios::binary | std::ios::trunc);
        out << entry->sample();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputEntry* entry = FindInput(FUZZ_INPUT);
    if (entry == nullptr) {
        std::fprintf(stderr, "no reader %s in InputTable.h\n", FUZZ_INPUT);
        std::abort();
    }
    entry->take(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
