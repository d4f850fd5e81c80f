/*
 * Fills the copy from the original before `edit` runs, since SafeReplace hands over an empty copy
 * to write into.
 */
#include "platform/TagFileCopy.h"

#include "audioinfo/FileAccess.h"

namespace fs = std::filesystem;

bool EditThroughCopy(const fs::path& fileName, const std::function<bool(const fs::path&)>& edit,
                     ScratchWatch* watch) {
    return SafeReplace(
        fileName,
        [&](BinaryFile& copy) {
            const BinaryFile original(fileName, BinaryFile::Mode::Read);
            // Short-circuits: an original that will not open, or a short copy, skips the edit and
            // fails the replace.
            return original.IsOpen() && copy.AppendFrom(original, 0, original.Size()) &&
                   edit(copy.OpenPath());
        },
        watch);
}
