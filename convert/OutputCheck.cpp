#include "convert/OutputCheck.h"

#include "common/StreamReaders.h"
#include "convert/RunMessages.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString SecondsText(double s) {
    return QString::number(s, 'f', 2) + QStringLiteral(" s");
}

} // namespace

std::optional<double> StreamSeconds(const QString& path) {
    const std::optional<StreamValues> values = ReadStreamValues(path);
    if (!values || !values->duration || !std::isfinite(*values->duration) || *values->duration <= 0)
        return std::nullopt;
    return *values->duration;
}

OutputCheck CheckLengths(std::optional<double> sourceSeconds, std::optional<double> outputSeconds) {
    OutputCheck c{OutputVerdict::Unverified, sourceSeconds, outputSeconds};
    if (sourceSeconds && outputSeconds) {
        const double tolerance = std::max(1.0, *sourceSeconds * 0.02);
        c.verdict = std::abs(*outputSeconds - *sourceSeconds) <= tolerance
                        ? OutputVerdict::Good
                        : OutputVerdict::TooShort;
    } else if (!sourceSeconds && outputSeconds && *outputSeconds < 1.0) {
        c.verdict = OutputVerdict::NotAudio;
    }
    return c;
}

QString OutputCheck::Reason() const {
    switch (verdict) {
    case OutputVerdict::NotAudio:
        return RunMessages::Tr(RunMessages::kNotAudio);
    case OutputVerdict::TooShort:
        return RunMessages::Format(RunMessages::kLengths, {SecondsText(outputSeconds.value_or(0)),
                                                           SecondsText(sourceSeconds.value_or(0))});
    default:
        return {};
    }
}

FileIdentity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size,
            (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool NoSpaceLeftIn(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0 || fs.f_blocks == 0)
        return false;
    // The blocks kept back for root are free to root.
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}
