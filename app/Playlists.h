#pragma once

#include <QString>
#include <QStringList>

#include "platform/IniFile.h"

// The entries of an M3U or PLS playlist as full paths, in playlist order. Relative entries
// are taken from the playlist's folder and file:// URLs are decoded. A playlist of another
// extension gives no entries. Returns what kept it from being read: it cannot be opened, is no
// regular file, or is larger than any playlist (`limit` bytes).
BoundedRead ReadPlaylist(const QString& playlist, QStringList& entries, qint64 limit);

// The entries of a playlist's text; `extension` is "m3u" or "pls" (any case).
QStringList PlaylistEntries(const QString& text, const QString& extension, const QString& folder);
