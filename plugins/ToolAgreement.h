#pragma once

// What the program and the Plugins tools agree on, in the one place both sides include: the
// line that stops a tool, how the program hands a tool an intermediate file of its own, and the
// hidden names a tool writes under. Plain C++.

#include <string>
#include <string_view>

// The line that asks a tool to stop, sent in a zero-padded block of 1024 bytes.
inline constexpr std::string_view kStopLine = "exit";

// A tool's input that is an intermediate file of the program (the WAV between a decode and an
// encode, a track read from a CD): should the program die while the tool reads it, nobody else
// is left to remove it, so the tool does. The program's death reaches its tools as SIGHUP (the
// other end has hung up); a stop is SIGTERM or the stop line.
// The input's path, exactly as the tool is given it:
inline constexpr const char* kIntermediateInputVariable = "SONIVALE_INTERMEDIATE_INPUT";
// What the file is (OwnedFile::IdentityText): the tool removes it only while its folder and its
// name still hold that very file.
inline constexpr const char* kIntermediateIdentityVariable = "SONIVALE_INTERMEDIATE_IDENTITY";

// A tool's output that is a file the program made for it (the WAV a decode writes for the
// encode that follows, the hidden file a row's output is written under): the tool puts its work into that very file instead of putting another
// file in its place, so that what the program, and its guard should the program die, know of
// the file stays true at every moment. Path and identity as for the intermediate input:
inline constexpr const char* kReservedOutputVariable = "SONIVALE_RESERVED_OUTPUT";
inline constexpr const char* kReservedIdentityVariable = "SONIVALE_RESERVED_IDENTITY";

// Hidden names. A tool writes beside its output under a hidden name of its process and renames
// the finished file over the output name (or puts it into the file made for it, above); the
// program's in-process passes do the same. Every hidden name of the process `pid` begins with
// this:
inline std::string HiddenNamePrefix(long pid) {
    return ".~" + std::to_string(pid) + "~";
}

// The hidden name (no folder) for the output named `fileName` (with `extension` its extension,
// used when the whole name would be too long) plus `tail`. `number` counts the tries: a name
// taken already (by a file a process of the same number left) is passed over for the next.
inline std::string HiddenFileName(long pid, std::string_view fileName, std::string_view extension,
                                  std::string_view tail, int number = 1) {
    std::string prefix = HiddenNamePrefix(pid);
    if (number > 1)
        prefix += std::to_string(number) + "~";
    std::string name = prefix;
    name.append(fileName).append(tail);
    if (name.size() > 250) // keep within NAME_MAX, and keep the extension
        name = prefix.append(extension).append(tail);
    return name;
}

// The tail of the copy of its input a tool makes where its Debian tool cannot read the input.
inline constexpr std::string_view kInputCopyTail = "~input.wav";

// The start of every hidden name, as a regular expression (ECMAScript and PCRE alike); the
// output's name follows it.
inline constexpr const char* kHiddenNamePattern = R"(\.~\d+~(?:\d+~)?)";
