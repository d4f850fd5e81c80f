#pragma once

// The one rule for the hidden names a Plugins tool writes beside its output before renaming
// the finished file over the output name. The program removes what a tool it ended left.

#include <string>
#include <string_view>

// Every hidden name of the tool process `pid` begins with this.
inline std::string HiddenNamePrefix(long pid) {
    return ".~" + std::to_string(pid) + "~";
}

// The hidden name (no folder) for the output named `fileName` (with `extension` its
// extension, used when the whole name would be too long) plus `tail`.
inline std::string HiddenFileName(long pid, std::string_view fileName, std::string_view extension,
                                  std::string_view tail) {
    std::string name = HiddenNamePrefix(pid);
    name.append(fileName).append(tail);
    if (name.size() > 250) // keep within NAME_MAX, and keep the extension
        name = HiddenNamePrefix(pid).append(extension).append(tail);
    return name;
}
