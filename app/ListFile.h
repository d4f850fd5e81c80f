#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/IniFile.h"

class QTableWidget;
class TfrmMain;

// The plain-text list file of a grid (the recent list and the hand-over list): a line
// "columns,rows" (the header row counted), one line "cw column,width" per column, then one
// line "column,row,text" per non-empty cell, row by row, the header row first. Lines end in
// CR LF. A cell holding a line break is written with CR as character 9, LF as character 8 and
// NUL as character 1.
struct ListFileGrid {
    int columns = 0;
    int rows = 0; // header row included
    QList<int> widths;
    QList<QStringList> cells; // [row][column]; rows.size() == rows
};

QByteArray EncodeListFile(const ListFileGrid& grid);

// Reads a list file. A first line without counts keeps `current` (columns, rows). Cells
// outside the counts, or beyond `maxColumns`, are ignored; the row count is capped at the
// number of lines present. Returns nothing when the file is empty, its counts are not positive
// numbers, or, with no counts, no line of it is a list's (a text note).
std::optional<ListFileGrid> DecodeListFile(const QByteArray& bytes, int maxColumns,
                                           std::pair<int, int> current);

// The message for a list file that is not one.
QString CorruptListFileMessage(const QString& path);

// No real list or playlist comes near this size.
inline constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;
// The message for a list file or playlist that was not read (ReadBoundedFile), naming it.
QString ListReadMessage(const QString& path, const BoundedRead& read);

// The list as the grid shows it, header row first.
ListFileGrid GridOfList(const QTableWidget* sg);
// Replaces the file with the list; false when it could not be written (the old file stays).
bool SaveListFile(const QTableWidget* sg, const QString& path);
// Replaces the main window's list by the rows of a list file, each ticked, with file-type
// icons when `withIcons`; rows whose file the program does not convert are left out. A file
// that cannot be read or is not a list is reported in a message box and the list stays as it
// was. Returns true when the file was read as a list.
bool LoadListFile(TfrmMain& main, const QString& path, bool withIcons);
