#pragma once

#include <QString>
#include <QStringList>

// The entries of an M3U or PLS playlist as full paths, in playlist order. Relative entries
// are taken from the playlist's folder and file:// URLs are decoded. A playlist of another
// extension gives no entries. Returns false, with a message naming the file and the reason in
// `error`, when it is not read: it cannot be opened, is no regular file, or is larger than any
// playlist (ReadListBytes).
bool ReadPlaylist(const QString& playlist, QStringList& entries, QString* error = nullptr);

// The entries of a playlist's text; `extension` is "m3u" or "pls" (any case).
QStringList PlaylistEntries(const QString& text, const QString& extension, const QString& folder);
