/*
 * Turns a playlist into full file paths. PlaylistEntries picks the M3U or PLS reader by extension.
 * Each reader splits the text into lines, keeps only the lines that name files, and resolves every
 * entry through EntryPath against the playlist's folder. ReadPlaylist reads the file within a byte
 * limit, decodes it and parses it only when the read succeeded; the entries are cleared first, so
 * a failed read leaves the list empty.
 */
#include "app/Playlists.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace {

// An entry as a full path: a file:// URL is decoded, a relative path is taken from the
// playlist's folder.
QString EntryPath(const QString& entry, const QString& folder) {
    QString path = entry;
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    // An empty entry (such as "File1=") stays empty so that callers drop it; resolving it would
    // give the playlist's folder itself.
    if (path.isEmpty())
        return path;
    if (QDir::isRelativePath(path))
        path = QDir::cleanPath(QDir(folder).filePath(path));
    return path;
}

QStringList Lines(const QString& text) {
    // Splitting on '\n' and then chopping a trailing '\r' reads both LF and CRLF files the same
    // way.
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Every line that is neither blank nor a comment ("#EXTM3U", "#EXTINF:...") names a file.
QStringList M3uEntries(const QString& text, const QString& folder) {
    QStringList entries;
    for (const QString& line : Lines(text)) {
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QString path = EntryPath(line, folder);
        if (!path.isEmpty())
            entries << path;
    }
    return entries;
}

// The "FileN=" values, in the order of N; the other keys (titles, lengths) are not needed.
QStringList PlsEntries(const QString& text, const QString& folder) {
    static const QRegularExpression fileKey(QStringLiteral("^\\s*file(\\d+)\\s*=(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Each entry keeps its key number so the sort is numeric: File10=a, File2=b, File1=c gives c,
    // b, a.
    std::vector<std::pair<qulonglong, QString>> numbered;
    for (const QString& line : Lines(text)) {
        const QRegularExpressionMatch match = fileKey.match(line);
        if (!match.hasMatch())
            continue;
        const QString path = EntryPath(match.captured(2).trimmed(), folder);
        if (!path.isEmpty())
            numbered.emplace_back(match.captured(1).toULongLong(), path);
    }
    // The sort is stable, so entries with the same number keep their order in the file.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList entries;
    for (const auto& entry : numbered)
        entries << entry.second;
    return entries;
}

} // namespace

QStringList PlaylistEntries(const QString& text, const QString& extension, const QString& folder) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String("m3u"))
        return M3uEntries(text, folder);
    if (ext == QLatin1String("pls"))
        return PlsEntries(text, folder);
    return {};
}

BoundedRead ReadPlaylist(const QString& playlist, QStringList& entries, qint64 limit) {
    entries.clear();
    QByteArray bytes;
    const BoundedRead read = ReadBoundedFile(playlist, limit, bytes);
    if (read.Ok()) {
        const QFileInfo info(playlist);
        // The absolute folder lets relative entries resolve even when the playlist path itself was
        // relative.
        entries = PlaylistEntries(DecodeTextFile(bytes), info.suffix(), info.absolutePath());
    }
    return read;
}
