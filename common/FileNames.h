#pragma once

#include <QDir>
#include <QString>

// An output folder as typed: a relative one lies below the user's home folder.
inline QString AbsoluteFolder(const QString& text) {
    return QDir::isAbsolutePath(text) ? text : QDir::home().filePath(text);
}

// A file's name without its folder: everything after the last "/".
inline QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The extension of a file's name from its last dot, in lower case; empty without a dot.
inline QString LowerExtension(const QString& path) {
    const QString name = FileNameOf(path);
    const int dot = name.lastIndexOf('.');
    return dot >= 0 ? name.mid(dot).toLower() : QString();
}

// A file's name without its folder and without the extension from its last dot.
inline QString FileBaseName(const QString& path) {
    const QString name = FileNameOf(path);
    const int dot = name.lastIndexOf('.');
    return dot >= 0 ? name.left(dot) : name;
}
