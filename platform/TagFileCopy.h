#pragma once

#include <filesystem>
#include <functional>

// Edits a file through a copy: the file is copied beside itself (same permission bits), `edit`
// changes the copy, and the copy replaces the file by rename. When anything fails the file
// stays as it was and the copy is removed. TagLib writes in place, so this keeps a failed tag
// write from damaging the file.
bool EditThroughCopy(const std::filesystem::path& fileName,
                     const std::function<bool(const std::filesystem::path& copy)>& edit);
