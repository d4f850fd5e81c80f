#pragma once

#include <filesystem>
#include <functional>

class ScratchWatch;

// Edits a file through a copy: the file is copied beside itself (same permission bits), `edit`
// changes the copy (through a path that opens the copy itself), and the copy takes the file's
// place (see SafeReplace). When anything fails the file stays as it was and the copy is
// removed. TagLib writes in place, so this keeps a failed tag write from damaging the file.
// `watch`, when given, is told of the copy.
bool EditThroughCopy(const std::filesystem::path& fileName,
                     const std::function<bool(const std::filesystem::path& copy)>& edit,
                     ScratchWatch* watch = nullptr);
