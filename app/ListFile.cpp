// The list files: the recent list and the list handed over by the sibling program.
#include "app/ListFile.h"

#include "app/FileTypes.h"
#include "app/Main.h"
#include "common/Shared.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>

namespace {

// Control characters that stand for CR, LF and NUL inside an escaped cell, so each cell stays on
// one line of the file.
constexpr QChar EscapedCR(9);
constexpr QChar EscapedLF(8);
constexpr QChar EscapedNul(1);

QString EscapeCell(const QString& text) {
    // Only a cell with a line break is escaped, so NUL is replaced only in such cells; a cell with
    // NUL but no break goes out as it is.
    if (!text.contains('\r') && !text.contains('\n'))
        return text;
    QString out = text;
    out.replace('\r', EscapedCR).replace('\n', EscapedLF).replace(QChar(0), EscapedNul);
    return out;
}

// A cell with a line break holds LF, CR or both, so either escape marks an escaped cell.
QString UnescapeCell(QString text) {
    if (!text.contains(EscapedLF) && !text.contains(EscapedCR))
        return text;
    text.replace(EscapedCR, '\r').replace(EscapedLF, '\n').replace(EscapedNul, QChar(0));
    return text;
}

std::optional<int> Number(QStringView text) {
    bool ok = false;
    // Trimmed first, so " 12 " reads as 12; text that is not a number gives no value rather than
    // 0.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// "a,b" as two numbers.
std::optional<std::pair<int, int>> NumberPair(QStringView text) {
    // Only the first comma splits: "3,4,5" fails, because "4,5" is not a number.
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const auto a = Number(text.left(comma));
    const auto b = Number(text.mid(comma + 1));
    if (!a || !b)
        return std::nullopt;
    return std::pair(*a, *b);
}

QString CellText(const QTableWidget* sg, int row, int col) {
    const QTableWidgetItem* item = sg->item(row, col);
    return item ? item->text() : QString();
}

QTableWidgetItem* TextItem(const QString& text, int col) {
    auto* item = new QTableWidgetItem(text);
    // Columns from colSize to colSampleRate, by index, hold numbers and are right-aligned.
    if (col >= colSize && col <= colSampleRate)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Icons by extension, looked up once per extension: a long list loads in one pass.
class IconCache {
public:
    QIcon For(const QString& name) {
        // Keyed by the lower-case suffix, so "a.MP3" and "b.mp3" share one icon, made from the
        // first of the two names.
        const QString ext = QFileInfo(name).suffix().toLower();
        auto it = icons_.find(ext);
        if (it == icons_.end())
            it = icons_.insert(ext, FileTypeIcon(name));
        return *it;
    }

private:
    QHash<QString, QIcon> icons_;
};

bool IsListedName(const QString& name) {
    return IsListedExtension(QFileInfo(name).suffix());
}

} // namespace

QByteArray EncodeListFile(const ListFileGrid& grid) {
    // The counts line takes grid.columns and grid.rows as given, not the size of cells; a column
    // with no width entry is written as width 0, the default of QList::value.
    QString text = QStringLiteral("%1,%2\r\n").arg(grid.columns).arg(grid.rows);
    for (int col = 0; col < grid.columns; ++col)
        text += QStringLiteral("cw %1,%2\r\n").arg(col).arg(grid.widths.value(col));
    for (int row = 0; row < grid.cells.size(); ++row) {
        const QStringList& cells = grid.cells[row];
        // Empty cells get no line, so a row whose cells are all empty leaves no trace apart from
        // the row count.
        for (int col = 0; col < cells.size(); ++col)
            if (!cells[col].isEmpty())
                text += QStringLiteral("%1,%2,").arg(col).arg(row) + EscapeCell(cells[col]) +
                        QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

std::optional<ListFileGrid> DecodeListFile(const QByteArray& bytes, int maxColumns,
                                           std::pair<int, int> current) {
    if (bytes.isEmpty())
        return std::nullopt;
    const QString text = DecodeTextFile(bytes);
    // Splitting on LF and then dropping one trailing CR reads both CR LF and LF-only files; split
    // always yields at least one piece, so lines[0] exists.
    QList<QStringView> lines = QStringView(text).split(u'\n');
    for (QStringView& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);

    ListFileGrid grid;
    std::tie(grid.columns, grid.rows) = current;
    // A file without counts is a list only when some line of it is a list's.
    bool isList = !lines[0].trimmed().isEmpty();
    if (isList) {
        // A first line that is not two numbers, or has a count of zero or less, rejects the whole
        // file: "0,5" and "title" both give nothing.
        const auto counts = NumberPair(lines[0]);
        if (!counts || counts->first <= 0 || counts->second <= 0)
            return std::nullopt;
        std::tie(grid.columns, grid.rows) = *counts;
    }
    // Every row of a real list has a line of its own; a count beyond the lines is not believed.
    grid.rows = int(std::min<qsizetype>(grid.rows, lines.size()));
    // The decoded grid's columns are capped at maxColumns for widths and cells; grid.columns keeps
    // the file's count until it is set to this cap at the end.
    const int columns = std::min(grid.columns, maxColumns);
    grid.widths.resize(columns);
    // Each row starts with `columns` empty strings, so the [row][col] writes below stay in range.
    grid.cells.resize(grid.rows, QStringList(columns));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        // A width line is never read as a cell line, even when its column is out of range and the
        // width is dropped.
        if (line.startsWith(u"cw")) {
            const auto width = NumberPair(line.mid(2));
            if (width && width->first >= 0 && width->first < columns) {
                grid.widths[width->first] = width->second;
                isList = true;
            }
            continue;
        }
        const qsizetype first = line.indexOf(u',');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
        // A cell line needs two commas, and everything after the second is the text, commas
        // included: "1,2,a,b" puts "a,b" in row 2, column 1.
        if (second < 0)
            continue;
        const auto col = Number(line.left(first));
        const auto row = Number(line.mid(first + 1, second - first - 1));
        // A line with bad or out-of-range coordinates is dropped alone; a later line for the same
        // cell overwrites an earlier one.
        if (!col || !row || *col < 0 || *col >= columns || *row < 0 || *row >= grid.rows)
            continue;
        grid.cells[*row][*col] = UnescapeCell(line.mid(second + 1).toString());
        isList = true;
    }
    // Only a file whose first line was blank can get here without a list line, since a counts line
    // already set isList.
    if (!isList)
        return std::nullopt;
    grid.columns = columns;
    return grid;
}

QString CorruptListFileMessage(const QString& path) {
    // A language file keeps no trailing blank: the blank before the name is ours.
    return StringsText("125", "File contains no data or corrupt file") + ' ' + path;
}

QString ListReadMessage(const QString& path, const BoundedRead& read) {
    QString reason = read.error;
    // The error text from ReadBoundedFile stands unless the fault has its own message; the size
    // limit is given in whole MB, 16 for kMaxListFileBytes.
    if (read.fault == BoundedRead::Fault::NotRegular)
        reason = StringsText("357", "It is not a regular file, so it holds no list.");
    else if (read.fault == BoundedRead::Fault::TooLarge)
        reason = StringsFormat("358", "It is larger than %d MB, more than any list holds.",
                               {int(kMaxListFileBytes / (1024 * 1024))});
    return StringsFormat("123", "Cannot open file \"%s\". %s", {path, reason});
}

ListFileGrid GridOfList(const QTableWidget* sg) {
    ListFileGrid grid;
    grid.columns = sg->columnCount();
    // rows also counts the header, which the grid shows outside its rows: a grid with 3 rows gives
    // rows 4 and four entries in cells.
    grid.rows = sg->rowCount() + 1;
    QStringList header;
    for (int col = 0; col < grid.columns; ++col) {
        grid.widths << sg->columnWidth(col);
        const QTableWidgetItem* item = sg->horizontalHeaderItem(col);
        // A column without a header item gets an empty header cell, which the encoder then leaves
        // out.
        header << (item ? item->text() : QString());
    }
    grid.cells << header;
    for (int row = 0; row < sg->rowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid.columns; ++col)
            cells << CellText(sg, row, col);
        grid.cells << cells;
    }
    return grid;
}

bool SaveListFile(const QTableWidget* sg, const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old list in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(EncodeListFile(GridOfList(sg)));
    return file.commit();
}

bool LoadListFile(TfrmMain& main, const QString& path, bool withIcons) {
    QByteArray bytes;
    // Reading is capped at kMaxListFileBytes; any failure is reported and the grid is left as it
    // was.
    const BoundedRead read = ReadBoundedFile(path, kMaxListFileBytes, bytes);
    if (!read.Ok()) {
        ShowMessageBox(&main, ListReadMessage(path, read), AppCaption, MsgIcon::Error);
        return false;
    }
    QTableWidget* sg = main.sg;
    // The grid's own column count, and its row count plus the header, serve as counts for a file
    // whose first line is blank.
    const auto grid =
        DecodeListFile(bytes, ListColumnCount, {sg->columnCount(), sg->rowCount() + 1});
    if (!grid) {
        ShowMessageBox(&main, CorruptListFileMessage(path), AppCaption, MsgIcon::Error);
        return false;
    }

    // Row 0 is the header, which the list keeps in its own language.
    QList<const QStringList*> rows;
    // Starts at 1 to pass over the header row; rows whose name has no listed extension are
    // dropped, empty names included, so the rows that remain are numbered without gaps.
    for (qsizetype r = 1; r < grid->cells.size(); ++r)
        if (IsListedName(grid->cells[r].value(colName)))
            rows << &grid->cells[r];

    // One cache per load, so FileTypeIcon runs once for each extension in this file.
    IconCache icons;
    {
        // The grid emits no signals while it is rebuilt, so nothing listening to it runs once for
        // each cell set here.
        const QSignalBlocker quiet(sg);
        // Setting the count to zero first deletes every old item before the new rows are made.
        sg->setRowCount(0);
        sg->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList& cells = *rows[r];
            // The number column always gets a fresh "n." label and a ticked box, whatever the file
            // held there.
            auto* number = new QTableWidgetItem(QString::number(r + 1) + '.');
            number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
            number->setCheckState(Qt::Checked);
            sg->setItem(r, colNumber, number);
            // Cells start at colName, so any text the file holds in columns before it is ignored;
            // empty cells get no item.
            for (int col = colName; col < cells.size(); ++col) {
                if (cells[col].isEmpty())
                    continue;
                QTableWidgetItem* item = TextItem(cells[col], col);
                if (col == colName && withIcons)
                    item->setIcon(icons.For(cells[col]));
                sg->setItem(r, col, item);
            }
        }
        // Only positive widths are applied; a width of 0, as written for a column with no width,
        // leaves the grid's own width.
        for (int col = 0; col < grid->widths.size(); ++col)
            if (grid->widths[col] > 0)
                sg->setColumnWidth(col, grid->widths[col]);
    }
    main.EnsurePlaceholderRow();
    return true;
}
