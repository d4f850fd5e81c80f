#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

// Small helpers for files and wide text. On Linux a wide string is UTF-32 and file names are
// paths; file handles are descriptors.

// Raised by SetCurDir.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets the file's modification time; 0 on success, else the system error code.
std::int32_t WideFileSetDate(const std::filesystem::path& fileName,
                             std::filesystem::file_time_type age);

std::wstring UTF8ToWString(const std::string& text);
std::string WStringToUTF8(const std::wstring& text);

wchar_t UpCaseW(wchar_t c);
wchar_t LowCaseW(wchar_t c);
std::wstring UpperCaseW(const std::wstring& text);
std::wstring LowerCaseW(const std::wstring& text);

std::wstring GetCurDir();
// Raises EInOutError: Cannot change to directory "<full name>". <system text>
void SetCurDir(const std::wstring& dir);

// Access modes: the low two bits choose the access (0 read, 1 write, 2 read and write), bits
// 4-7 the sharing (0-4; Linux has no share locks, so it is only checked).
constexpr std::uint16_t fmCreate = 0xFFFF;
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;

// Creates (or empties) the file for reading and writing; -1 on failure.
int FileCreateW(const std::filesystem::path& fileName);
// Opens an existing file; -1 on failure or for an access above 2 or a sharing above 4.
int FileOpenW(const std::filesystem::path& fileName, std::uint32_t mode);
