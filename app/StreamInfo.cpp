/*
 * Fills the cells of one file-list row from the file's size and its stream reader, and formats and
 * reads back the numbers in those cells. Numbers are written in the user's locale without group
 * separators. CellNumber accepts that form and falls back to the C locale.
 */
#include "app/StreamInfo.h"

#include "common/StreamReaders.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

QLocale CellLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

StreamInfo ReadStreamInfo(const QString& path) {
    StreamInfo info;
    const QFileInfo file(path);
    info.size = SizeText(file.size());

    // A damaged file is listed without its stream information.
    const std::optional<StreamValues> read = ReadStreamValues(path);
    if (!read)
        return info;
    const StreamValues& values = *read;
    if (values.duration)
        info.duration = DurationText(*values.duration);
    if (values.bitRate)
        info.bitRate = GeneralNumberText(*values.bitRate);
    if (values.sampleRate)
        info.sampleRate = GeneralNumberText(*values.sampleRate);
    if (values.channel)
        info.channel = *values.channel;
    return info;
}

QString DurationText(double seconds) {
    if (!std::isfinite(seconds))
        return QString();
    // The default rounding mode sends halves to the even neighbour.
    const long long total = std::llabs(std::llrint(seconds));
    const long long rest = total % 60;
    return QString::number(total / 60) + ':' + (rest < 10 ? "0" : "") + QString::number(rest);
}

QString SizeText(qint64 bytes) {
    // There are 1048576 bytes to the MB, so 1572864 bytes gives "1.50" where the locale's decimal
    // sign is a point.
    return CellLocale().toString(double(bytes) / 1048576.0, 'f', 2);
}

QString GeneralNumberText(double value) {
    return CellLocale().toString(value, 'g', 15);
}

double CellNumber(const QString& text, bool* ok) {
    bool read = false;
    double value = CellLocale().toDouble(text, &read);
    if (!read)
        value = QLocale::c().toDouble(text, &read);
    if (ok)
        *ok = read;
    // An unreadable text gives 0.0 rather than a partly read value.
    return read ? value : 0.0;
}
