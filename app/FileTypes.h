#pragma once

#include <QIcon>
#include <QString>

// The file types the list takes, as the file list knows them (FileList.cpp).

// True for the extensions (without the dot, any case) of the formats the program converts.
bool IsListedExtension(const QString& extension);
// The icon of a file's type, found by its extension.
QIcon FileTypeIcon(const QString& name);
