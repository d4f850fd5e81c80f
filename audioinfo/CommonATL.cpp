/*
 * Wraps filesystem and POSIX calls for the helpers declared in the header: file dates, wide and
 * UTF-8 text, case mapping, the current directory and opening files as descriptors. Case mapping
 * goes through one UTF-8 locale built on first use, and wide text is converted one character at a
 * time.
 */
#include "audioinfo/CommonATL.h"

#include "audioinfo/TextCodec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Case conversion beyond ASCII needs a UTF-8 character table, whatever the process locale is.
const std::locale& CaseLocale() {
    // Built once on first call; when no "C.UTF-8" locale is installed the constructor throws and
    // the classic locale is used instead, which maps ASCII case only.
    static const std::locale locale = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

} // namespace

std::int32_t WideFileSetDate(const fs::path& fileName, fs::file_time_type age) {
    std::error_code ec;
    // A missing path or a directory leaves `ec` clear, so either gives ENOENT.
    if (!fs::is_regular_file(fileName, ec))
        return ec ? ec.value() : ENOENT;
    fs::last_write_time(fileName, age, ec);
    return ec.value();
}

std::wstring UTF8ToWString(const std::string& text) {
    std::wstring out;
    // The loop ends only because DecodeUtf8 moves `pos` past each character it reads.
    for (std::size_t pos = 0; pos < text.size();)
        out += static_cast<wchar_t>(DecodeUtf8(text, pos));
    return out;
}

std::string WStringToUTF8(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text)
        AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

wchar_t UpCaseW(wchar_t c) {
    return std::toupper(c, CaseLocale());
}

wchar_t LowCaseW(wchar_t c) {
    return std::tolower(c, CaseLocale());
}

std::wstring UpperCaseW(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out)
        c = UpCaseW(c);
    return out;
}

std::wstring LowerCaseW(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out)
        c = LowCaseW(c);
    return out;
}

std::wstring GetCurDir() {
    std::error_code ec;
    // When the current directory cannot be read the path is empty, and so is the result.
    return UTF8ToWString(fs::current_path(ec).string());
}

void SetCurDir(const std::wstring& dir) {
    const fs::path path = WStringToUTF8(dir);
    std::error_code ec;
    fs::current_path(path, ec);
    if (ec) {
        throw EInOutError("Cannot change to directory \"" + fs::absolute(path).string() + "\". " +
                          ec.message());
    }
}

int FileCreateW(const fs::path& fileName) {
    // 0666 is reduced by the process umask.
    return ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int FileOpenW(const fs::path& fileName, std::uint32_t mode) {
    // fmOpenRead | fmShareDenyWrite (0x20) gives access 0 and sharing 2, so O_RDONLY; access 3 or
    // sharing above 4 is refused, and sharing has no other effect.
    const std::uint32_t access = mode & 0x3;
    const std::uint32_t sharing = (mode >> 4) & 0xF;
    if (access > 2 || sharing > 4)
        return -1;
    static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    return ::open(fileName.c_str(), kFlags[access] | O_CLOEXEC);
}
