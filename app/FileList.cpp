// The file list: rows, ticks, numbering, sorting, search footer, adding files, folders,
// playlists and dropped files.
#include "app/Main.h"

#include "app/FileTypes.h"
#include "app/ListFile.h"
#include "app/Playlists.h"
#include "app/SearchFooter.h"
#include "app/StreamInfo.h"
#include "common/DesktopActions.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// The extensions the list takes, lower case, without the dot.
const QStringList kAudioExtensions{"mp3", "wav", "wma", "ogg", "flac", "fla", "ape",
                                   "mpc", "spx", "tta", "wv",  "aac",  "m4a", "m4b"};

// What a folder is searched for; ".cda" so that adding can offer the rip window.
const QStringList kSearchMasks{"*.mp3",  "*.wav", "*.wma", "*.ogg", "*.fla",
                               "*.flac", "*.ape", "*.mpc", "*.spx", "*.tta",
                               "*.wv",   "*.aac", "*.m4a", "*.m4b", "*.cda"};

// Batches this large get no file-type icons, which keeps them quick.
constexpr int kIconBatchLimit = 500;

constexpr int kNumberWidth = 38;
constexpr int kWideNumberWidth = 43;
constexpr int kWideNumberRows = 100; // the grid's rows, header included, beyond which it widens
// The widths the columns start from; each grows to hold its header and its cells.
constexpr int kDesignWidths[ListColumnCount] = {kNumberWidth, 170, 100, 55, 60, 50, 75, 65};
// The widest row number the "#" column makes room for, beside its tick box.
const QString kWidestNumber = QStringLiteral("99999.");

// How often the folder walk lets the window breathe while the adding panel shows.
constexpr int kPumpIntervalMs = 50;

// The width the column's visible cells need (QTableView hides this behind its base class).
int ContentWidth(const QTableWidget* grid, int col) {
    return static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(col);
}

QString WithSlash(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

// Text order without regard to case; names differing only in case keep a fixed order.
bool LessNoCase(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void SortNoCase(QStringList& list) {
    std::sort(list.begin(), list.end(), LessNoCase);
}

QString Cell(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// A path names something, even a link whose target is gone.
bool PathPresent(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A text cell read as minutes ":" seconds; a part that does not read counts as 0.
long long DurationSeconds(const QString& text) {
    const QStringList parts = text.split(':');
    const long long minutes = parts.value(0).trimmed().toLongLong();
    const long long seconds = parts.size() > 1 ? parts[1].trimmed().toLongLong() : 0;
    return minutes * 60 + seconds;
}

QString TotalLengthText(long long seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

// The data rows covered by the grid's selection, in order.
QList<int> SelectedRows(const QTableWidget* grid) {
    QList<int> rows;
    for (const QTableWidgetSelectionRange& range : grid->selectedRanges())
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            rows << row;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Removes the given rows (sorted) from the bottom up, whole runs at a time.
void RemoveRows(QTableWidget* grid, const QList<int>& rows) {
    for (qsizetype i = rows.size() - 1; i >= 0;) {
        qsizetype first = i;
        while (first > 0 && rows[first - 1] == rows[first] - 1)
            --first;
        grid->model()->removeRows(rows[first], int(i - first + 1));
        i = first - 1;
    }
}

// Lets pending events run now and then while the adding panel shows; true once Cancel was
// clicked.
class Pump {
public:
    explicit Pump(const TfrmMain& main) : main_(main) { clock_.start(); }

    bool Cancelled() {
        if (main_.paProgress->isHidden())
            return false;
        if (clock_.elapsed() >= kPumpIntervalMs) {
            QCoreApplication::processEvents();
            clock_.restart();
        }
        return main_.btnCancelProgressTag == 1;
    }

private:
    const TfrmMain& main_;
    QElapsedTimer clock_;
};

// Appends `folder` and every folder below it, depth first. A folder reached a second time
// (through a link) is not walked again, so a link to a parent cannot loop.
void AddFolderTree(const QString& folder, QStringList& folders, QSet<QString>& visited,
                   Pump& pump) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical) || !QFileInfo(folder).isDir())
        return;
    visited.insert(canonical);
    folders << folder;
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (pump.Cancelled())
            return;
        AddFolderTree(folder + name + '/', folders, visited, pump);
    }
}

// Takes out of `files` the paths already listed, and repeats within the batch (a dropped file
// inside a dropped folder); true when any was listed already. Paths compare exactly: two files
// whose names differ only in case are two files.
bool RemoveListedPaths(const TfrmMain& main, QStringList& files) {
    QSet<QString> listed;
    if (!main.ListIsEmpty())
        for (int row = 0; row < main.sg->rowCount(); ++row)
            listed.insert(main.RowFullPath(row));
    bool anyListed = false;
    QSet<QString> inBatch;
    QStringList batch;
    for (const QString& given : std::as_const(files)) {
        const QFileInfo info(given);
        const QString path = info.isAbsolute() ? given : info.absoluteFilePath();
        if (listed.contains(path)) {
            anyListed = true;
        } else if (!inBatch.contains(path)) {
            inBatch.insert(path);
            batch << path;
        }
    }
    files = batch;
    return anyListed;
}

// The row's cells for a file: number and tick, name with icon, folder, stream information.
void WriteRow(QTableWidget* grid, int row, const QString& path, bool withIcon) {
    const qsizetype slash = path.lastIndexOf('/');
    const QString name = path.mid(slash + 1);

    auto* number = new QTableWidgetItem(QString::number(row + 1) + '.');
    number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
    number->setCheckState(Qt::Checked);
    grid->setItem(row, colNumber, number);

    auto* nameItem = new QTableWidgetItem(name);
    if (withIcon)
        nameItem->setIcon(FileTypeIcon(name));
    grid->setItem(row, colName, nameItem);
    grid->setItem(row, colFolder, new QTableWidgetItem(path.left(slash + 1)));

    const StreamInfo info = ReadStreamInfo(path);
    const QString cells[] = {info.duration, info.size, info.bitRate, info.sampleRate, info.channel};
    for (int col = colDuration; col <= colChannel; ++col) {
        auto* item = new QTableWidgetItem(cells[col - colDuration]);
        if (col >= colSize && col <= colSampleRate)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(row, col, item);
    }
}

// The key a cell sorts by: a number for the numeric columns, else the text.
struct SortKey {
    double number = 0;
    QString text;
};

QString CaseInsensitiveMask(const QString& mask) {
    QString out;
    for (const QChar c : mask)
        out += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return out;
}

// "Mp3 [*.mp3]": the text as shown, then the masks the dialog filters with.
QString NameFilter(const QString& text, const QStringList& masks) {
    QStringList patterns;
    for (const QString& mask : masks)
        patterns << CaseInsensitiveMask(mask);
    return text + QStringLiteral(" (") + patterns.join(' ') + ')';
}

void SetupOpenDialog(QFileDialog* dialog) {
    struct Filter {
        const char* text;
        QStringList masks;
    };
    const Filter filters[] = {
        {"Mp3 [*.mp3]", {"*.mp3"}},
        {"WAVE [*.wav]", {"*.wav"}},
        {"WMA [*.wma]", {"*.wma"}},
        {"Monkey [*.ape]", {"*.ape"}},
        {"OGG Vorbis [*.ogg]", {"*.ogg"}},
        {"FLAC [*.flac, *.fla]", {"*.flac", "*.fla"}},
        {"MPEG Plus [*.mpc]", {"*.mpc"}},
        {"Speex [*.spx]", {"*.spx"}},
        {"True Type Audio [*.tta]", {"*.tta"}},
        {"Wav Pack [*.wv]", {"*.wv"}},
        {"AAC [*.aac, *.m4a, *.m4b]", {"*.aac", "*.m4a", "*.m4b"}},
    };
    QStringList known;
    for (const QString& ext : kAudioExtensions)
        known << "*." + ext;
    QStringList names;
    for (const Filter& f : filters)
        names << NameFilter(QString::fromLatin1(f.text), f.masks);
    names << NameFilter(QStringLiteral("All known"), known);
    names << QStringLiteral("All Files (*)");
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters(names);
    // The dialog starts on AAC; later it keeps the filter used last.
    dialog->selectNameFilter(names[10]);
}

void SetupPlaylistDialog(QFileDialog* dialog) {
    const QStringList names{
        NameFilter(QStringLiteral("M3U Playlist [*.m3u]"), {"*.m3u"}),
        NameFilter(QStringLiteral("PLS Playlist [*.pls]"), {"*.pls"}),
        NameFilter(QStringLiteral("All Known [*.m3u, *.pls]"), {"*.m3u", "*.pls"}),
        QStringLiteral("All Files [*.*] (*)")};
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters(names);
    dialog->selectNameFilter(names[0]);
}

} // namespace

bool IsListedExtension(const QString& extension) {
    return kAudioExtensions.contains(extension.toLower());
}

// By extension only: the file itself is not opened.
QIcon FileTypeIcon(const QString& name) {
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

void TfrmMain::SetupFileList() {
    SearchBar = new TSearchFooter(SearchFooter, sg, mAutosearch);
    connect(SearchBar, &TSearchFooter::closeRequested, this, [this] { ShowSearchFooter(false); });

    // The list's keys act whenever it has the focus: Del and the pop-up menu's Ctrl+Del and
    // Enter belong to the list as well as to their menus, which show them.
    for (QAction* a : {mRemoveSel, pRemoveSel, pPlaySelItem}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        sg->addAction(a);
    }

    // Long names and folders lose their middle, and only when the column cannot hold them.
    sg->setTextElideMode(Qt::ElideMiddle);
    sg->setWordWrap(false);
    sg->horizontalHeader()->setStretchLastSection(true);
    sg->installEventFilter(this);
    sg->viewport()->installEventFilter(this);
    numberProbe_ = new QTableWidget(1, 1, sg);
    numberProbe_->hide();
    auto* widest = new QTableWidgetItem(kWidestNumber);
    widest->setFlags(widest->flags() | Qt::ItemIsUserCheckable);
    widest->setCheckState(Qt::Checked);
    numberProbe_->setItem(0, 0, widest);

    sg->setIconSize(QSize(16, 16));
    connect(sg, &QTableWidget::itemSelectionChanged, this, &TfrmMain::RefreshSelectionSummary);
    connect(sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == colNumber && (item->flags() & Qt::ItemIsUserCheckable))
            sgCheckBoxClick(colNumber, item->row(), item->checkState() == Qt::Checked);
    });
    QHeaderView* header = sg->horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &TfrmMain::SortByColumn);

    SetupOpenDialog(OpenDialog);
    SetupPlaylistDialog(OpenPlsDialog);
}

// Commands that change the list stay disabled while files are added: the adding loop lets
// events run, and a second change would write into rows that are being filled.
void TfrmMain::SetAddingFiles(bool adding) {
    addingFiles_ = adding;
    const bool enabled = !adding;
    for (QAction* a :
         {mAddFiles, pAddFiles, pTrAddFiles, mAddFolder, pAddFolder, pTrAddFolder, mAddPlaylist})
        a->setEnabled(enabled);
    gbtnAddFiles->setEnabled(enabled);
    if (adding) {
        for (QAction* a :
             {mClearList, mRemoveSel,    pRemoveSel, mDelFile, pDelFile, mEnableSel, mDisableSel,
              mInvertSel, mStartConvert, mConvWav,   mConvMp3, mConvWma, mConvOgg,   mConvFlac,
              mConvApe,   mConvMpc,      mConvSpx,   mConvTta, mConvWv,  mConvAac})
            a->setEnabled(false);
        for (QToolButton* b : {gbtnRemove, gbtnClear, gbtnConvert})
            b->setEnabled(false);
    } else {
        UpdateConvertCommands();
        UpdateListCommands();
    }
}

void TfrmMain::AddFilesToList(QStringList& files) {
    const bool nested = addingFiles_;
    SetAddingFiles(true);
    auto restore = qScopeGuard([this, nested] {
        if (!nested)
            SetAddingFiles(false);
    });

    if (RemoveListedPaths(*this, files))
        ShowMessageBox(this,
                       StringsText("1", "Some files already exist in the list and will not "
                                        "be added"),
                       AppCaption, MsgIcon::Warning);

    int next = sg->rowCount();
    if (sg->rowCount() == 1 && Cell(sg, 0, colNumber).isEmpty())
        next = 0; // the placeholder row takes the first file
    const bool showProgress = !paProgress->isHidden();
    if (showProgress)
        pbProgress->setValue(0);

    const qsizetype n = files.size();
    const bool withIcons = n < kIconBatchLimit;
    bool askedRip = false;
    bool openRip = false;
    {
        const QSignalBlocker quiet(sg);
        // Room for the whole batch at once; the rows not filled are cut off at the end.
        sg->setRowCount(std::max(sg->rowCount(), int(next + n)));
        const auto trim = qScopeGuard([this, &next] { sg->setRowCount(std::max(next, 1)); });
        for (qsizetype j = 0; j < n; ++j) {
            if (showProgress) {
                const int percent = int(j * 100 / n);
                if (percent != pbProgress->value()) {
                    pbProgress->setValue(percent);
                    QCoreApplication::processEvents();
                    if (btnCancelProgressTag == 1)
                        break;
                }
            }
            const QString& path = files[j];
            const QFileInfo info(path);
            const QString extension = info.suffix().toLower();
            if (info.isFile() && kAudioExtensions.contains(extension)) {
                WriteRow(sg, next, path, withIcons);
                ++next;
            } else if (extension == QLatin1String("cda") && !askedRip) {
                askedRip = true;
                openRip = ShowMessageBox(this,
                                         StringsText("32", "CDA-file is found. Do you wish to "
                                                           "start Rip CD after scanning?"),
                                         AppCaption, MsgIcon::Question, MsgYes | MsgNo) == MsgYes;
            }
        }
    }
    restore.dismiss();
    if (!nested)
        SetAddingFiles(false);
    // The rip window opens once the adding has ended.
    if (openRip && nested)
        ripAfterAdding_ = true;
    else if (openRip)
        mRipCDClick();
}

void TfrmMain::RenumberRows(bool renumber) {
    RefreshSelectionSummary();
    if (renumber && !ListIsEmpty()) {
        const QSignalBlocker quiet(sg);
        for (int row = 0; row < sg->rowCount(); ++row) {
            const QString number = QString::number(row + 1) + '.';
            if (QTableWidgetItem* item = sg->item(row, colNumber))
                item->setText(number);
            else
                sg->setItem(row, colNumber, new QTableWidgetItem(number));
        }
    }
    FitColumns();
}

// Every column holds its header (bold, with the sort mark, as a sorted header shows) and, but
// for the name and folder, its widest cell. Room left over goes first to the name and folder
// columns, up to their widest cells, and the rest to the last column, which stretches.
int TfrmMain::ListWidthNeeded() {
    QHeaderView* header = sg->horizontalHeader();
    // Before the first show the header has not taken its style's font and padding yet.
    sg->ensurePolished();
    header->ensurePolished();
    std::array<int, ListColumnCount> widths = NeededColumnWidths();
    widths[colName] = std::min(widths[colName], header->sectionSizeHint(colName));
    widths[colFolder] = std::min(widths[colFolder], header->sectionSizeHint(colFolder));
    int total =
        2 * sg->frameWidth() + sg->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sg);
    for (const int w : widths)
        total += w;
    // Sorting by a column later widens every header by the room of the sort mark.
    if (!header->isSortIndicatorShown())
        total += ListColumnCount *
                 (sg->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                  sg->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header));
    return total;
}

std::array<int, ListColumnCount> TfrmMain::NeededColumnWidths() {
    QHeaderView* header = sg->horizontalHeader();
    std::array<int, ListColumnCount> widths{};
    for (int col = 0; col < ListColumnCount; ++col)
        widths[col] = std::max(kDesignWidths[col], header->sectionSizeHint(col));

    numberProbe_->setFont(sg->font());
    numberProbe_->resizeColumnToContents(0);
    const int numberDesign = sg->rowCount() + 1 > kWideNumberRows ? kWideNumberWidth : kNumberWidth;
    widths[colNumber] = std::max({widths[colNumber], numberDesign, numberProbe_->columnWidth(0)});
    for (int col = colDuration; col < ListColumnCount; ++col)
        widths[col] = std::max(widths[col], ContentWidth(sg, col));
    return widths;
}

void TfrmMain::FitColumns() {
    QHeaderView* header = sg->horizontalHeader();
    std::array<int, ListColumnCount> widths = NeededColumnWidths();
    int spare = sg->viewport()->width();
    for (const int w : widths)
        spare -= w;
    const int wantName = std::max(0, ContentWidth(sg, colName) - widths[colName]);
    const int wantFolder = std::max(0, ContentWidth(sg, colFolder) - widths[colFolder]);
    if (spare > 0 && wantName + wantFolder > 0) {
        const int give = std::min(spare, wantName + wantFolder);
        const int toName = int(qint64(give) * wantName / (wantName + wantFolder));
        widths[colName] += toName;
        widths[colFolder] += give - toName;
    }
    // Too narrow for all: the name and folder, which shorten their texts in the middle, give
    // way down to their headers, so that every other column shows whole.
    const int spareName = std::max(0, widths[colName] - header->sectionSizeHint(colName));
    const int spareFolder = std::max(0, widths[colFolder] - header->sectionSizeHint(colFolder));
    if (spare < 0 && spareName + spareFolder > 0) {
        const int take = std::min(-spare, spareName + spareFolder);
        const int fromName = int(qint64(take) * spareName / (spareName + spareFolder));
        widths[colName] -= fromName;
        widths[colFolder] -= take - fromName;
    }
    for (int col = 0; col < ListColumnCount; ++col)
        sg->setColumnWidth(col, widths[col]);
}

void TfrmMain::EnsurePlaceholderRow() {
    if (sg->rowCount() > 0)
        return;
    sg->setRowCount(1);
    for (int col = 0; col < sg->columnCount(); ++col)
        delete sg->takeItem(0, col);
}

void TfrmMain::ShowSearchFooter(bool visible) {
    SearchFooter->setVisible(visible);
    gbtnSearch->setChecked(visible);
    mSearchFoot->setChecked(visible);
}

void TfrmMain::RefreshSelectionSummary() {
    const QList<int> rows = SelectedRows(sg);
    if (rows.isEmpty())
        sgSelectionChanged(0, 0, colChannel, -1);
    else
        sgSelectionChanged(0, rows.first(), colChannel, rows.last());
}

void TfrmMain::sgSelectionChanged(int left, int top, int right, int bottom) {
    Q_UNUSED(left);
    Q_UNUSED(right);
    const QString itemsSelected = StringsText("26", "items selected");

    const int count = bottom - top + 1;
    QString text;
    if (count == 1) {
        bool ok = false;
        const double size = CellNumber(Cell(sg, top, colSize), &ok);
        if (ok)
            text = StringsFormat("25", "1 item selected (%f MB, %s total length)",
                                 {size, Cell(sg, top, colDuration)});
    } else if (count > 1) {
        double size = 0;
        long long seconds = 0;
        bool ok = true;
        for (int row = top; ok && row <= bottom; ++row) {
            size += CellNumber(Cell(sg, row, colSize), &ok);
            seconds += DurationSeconds(Cell(sg, row, colDuration));
        }
        if (ok)
            text = StringsFormat("24", "%d items selected (%f MB, %s total length)",
                                 {count, size, TotalLengthText(seconds)});
    }
    if (text.isEmpty())
        text = (ListIsEmpty() ? QStringLiteral("0") : QString::number(std::max(count, 0))) + ' ' +
               itemsSelected;
    StatusPanel0->setText(text);
}

void TfrmMain::sgCheckBoxClick(int col, int row, bool state) {
    Q_UNUSED(col);
    Q_UNUSED(row);
    Q_UNUSED(state);
    if (!addingFiles_)
        UpdateConvertCommands();
}

Qt::Alignment TfrmMain::sgGetAlignment(int row, int col) const {
    Q_UNUSED(row);
    if (col >= colSize && col <= colSampleRate)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

bool TfrmMain::sgGetFormat(int col, QString& prefix, QString& suffix) const {
    prefix.clear();
    suffix = col == colDuration ? QStringLiteral(":") : QString();
    return col >= colDuration && col <= colSampleRate;
}

bool TfrmMain::sgCanSort(int col) const {
    return col != colNumber;
}

void TfrmMain::sgClickSort(int col) {
    Q_UNUSED(col);
    RenumberRows(true);
}

// A click on a header sorts by that column; a further click on it reverses the order.
void TfrmMain::SortByColumn(int col) {
    if (addingFiles_ || !sgCanSort(col) || ListIsEmpty())
        return;
    sortDescending_ = col == sortColumn_ && !sortDescending_;
    sortColumn_ = col;

    QString prefix, suffix;
    const bool numeric = sgGetFormat(col, prefix, suffix);
    struct Row {
        SortKey key;
        std::vector<QTableWidgetItem*> items;
    };
    std::vector<Row> rows(sg->rowCount());
    const QSignalBlocker quiet(sg);
    for (int r = 0; r < sg->rowCount(); ++r) {
        QString text = Cell(sg, r, col);
        if (numeric) {
            // 3:25 sorts as 325: seconds stay below 100, so durations keep their order.
            if (!suffix.isEmpty())
                text.remove(suffix);
            rows[r].key.number = CellNumber(text);
        } else {
            rows[r].key.text = text;
        }
        for (int c = 0; c < sg->columnCount(); ++c)
            rows[r].items.push_back(sg->takeItem(r, c));
    }
    const auto less = [numeric](const Row& a, const Row& b) {
        return numeric ? a.key.number < b.key.number : a.key.text < b.key.text;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return sortDescending_ ? less(b, a) : less(a, b);
    });
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < sg->columnCount(); ++c)
            sg->setItem(r, c, rows[r].items[c]);
    sg->horizontalHeader()->setSortIndicatorShown(true);
    sg->horizontalHeader()->setSortIndicator(col, sortDescending_ ? Qt::DescendingOrder
                                                                  : Qt::AscendingOrder);
    sgClickSort(col);
}

void TfrmMain::AddFiles(const QStringList& files) {
    if (addingFiles_)
        return;
    QStringList batch = files;
    if (!batch.isEmpty())
        AddFilesToList(batch);
    UpdateConvertCommands();
    UpdateListCommands();
    RenumberRows(false);
}

void TfrmMain::mAddFilesClick() {
    if (addingFiles_)
        return;
    QStringList files;
    if (OpenDialog->exec() == QDialog::Accepted)
        files = OpenDialog->selectedFiles();
    AddFiles(files);
}

void TfrmMain::mClearListClick() {
    if (addingFiles_)
        return;
    {
        const QSignalBlocker quiet(sg);
        sg->setRowCount(1);
        for (int col = 0; col < sg->columnCount(); ++col)
            delete sg->takeItem(0, col);
    }
    UpdateListCommands();
    RenumberRows(false);
    gbtnConvert->setEnabled(false);
    mStartConvert->setEnabled(false);
}

void TfrmMain::mRemoveSelClick() {
    if (addingFiles_)
        return;
    const QList<int> rows = SelectedRows(sg);
    if (rows.isEmpty())
        return;
    if (rows.first() == 0 && rows.last() == sg->rowCount() - 1 && rows.size() == sg->rowCount()) {
        mClearListClick();
    } else {
        const QSignalBlocker quiet(sg);
        RemoveRows(sg, rows);
        EnsurePlaceholderRow();
    }
    UpdateConvertCommands();
    UpdateListCommands();
    RenumberRows(true);
}

// Asks first, then moves each selected file to the Trash. A row goes when its file went to the
// Trash or was gone already; the files that could not be moved keep their rows and are named.
void TfrmMain::mDelFileClick() {
    if (addingFiles_ || ListIsEmpty())
        return;
    const QList<int> rows = SelectedRows(sg);
    if (rows.isEmpty())
        return;
    const QString question =
        rows.size() == 1
            ? StringsFormat("120", "Move '%s' to the Trash?", {RowFullPath(rows[0])})
            : StringsFormat("121", "Move these %d files to the Trash?", {int(rows.size())});
    if (ShowMessageBox(this, question, AppCaption, MsgIcon::Question, MsgYes | MsgNo) != MsgYes)
        return;

    QList<int> gone;
    QStringList failed;
    for (int row : rows) {
        const QString path = RowFullPath(row);
        if (!PathPresent(path) || (TheDesktop().MoveToTrash(path) && !PathPresent(path)))
            gone << row;
        else
            failed << path;
    }
    {
        const QSignalBlocker quiet(sg);
        RemoveRows(sg, gone);
        EnsurePlaceholderRow();
    }
    if (!failed.isEmpty())
        ShowMessageBox(this,
                       StringsText("122", "These files could not be moved to the Trash:") + '\n' +
                           failed.join('\n'),
                       AppCaption, MsgIcon::Warning);
    UpdateConvertCommands();
    UpdateListCommands();
    RenumberRows(true);
}

void TfrmMain::mExploreClick() {
    int row = sg->currentRow();
    if (row < 0)
        row = SelectedRows(sg).value(0, 0);
    const QString path = RowFullPath(row);
    if (!QFileInfo(path).isFile()) {
        ShowMessageBox(this, StringsFormat("22", "File '%s' not found", {path}), AppCaption,
                       MsgIcon::Error);
        return;
    }
    ShowInFolderOrTell(this, path);
}

void TfrmMain::mSelectAllClick() {
    sg->selectAll();
    RefreshSelectionSummary();
}

namespace {

// Ticks, unticks or inverts the boxes of the selected rows (the placeholder row has none).
void ChangeTicks(TfrmMain& main, Qt::CheckState (*change)(Qt::CheckState)) {
    if (main.IsAddingFiles())
        return;
    {
        const QSignalBlocker quiet(main.sg);
        for (int row : SelectedRows(main.sg)) {
            QTableWidgetItem* item = main.sg->item(row, colNumber);
            if (item && (item->flags() & Qt::ItemIsUserCheckable))
                item->setCheckState(change(item->checkState()));
        }
    }
    main.UpdateConvertCommands();
    main.UpdateListCommands();
}

} // namespace

void TfrmMain::mEnableSelClick() {
    ChangeTicks(*this, [](Qt::CheckState) { return Qt::Checked; });
}

void TfrmMain::mDisableSelClick() {
    ChangeTicks(*this, [](Qt::CheckState) { return Qt::Unchecked; });
}

void TfrmMain::mInvertSelClick() {
    ChangeTicks(*this,
                [](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
}

namespace {

void FocusSearchField(TfrmMain& main) {
    if (!main.SearchFooter->isHidden() && main.isVisible())
        main.SearchBar->edSearch->setFocus();
}

} // namespace

void TfrmMain::mSearchFootClick() {
    ShowSearchFooter(SearchFooter->isHidden());
    FocusSearchField(*this);
}

void TfrmMain::gbtnSearchClick() {
    ShowSearchFooter(gbtnSearch->isChecked());
    FocusSearchField(*this);
}

void TfrmMain::mEditClick() {
    mSearchFoot->setChecked(!SearchFooter->isHidden());
}

// The footer reads mAutosearch's check mark as the user types.
void TfrmMain::mAutosearchClick() {}

void TfrmMain::AdvPopupMenuPopup() {
    pRemoveSel->setEnabled(mRemoveSel->isEnabled());
    pDelFile->setEnabled(mDelFile->isEnabled());
}

void TfrmMain::ListSubfolders(const QString& folder, QStringList& folders) {
    QSet<QString> visited;
    QStringList tree;
    Pump pump(*this);
    AddFolderTree(WithSlash(folder), tree, visited, pump);
    if (!tree.isEmpty())
        tree.removeFirst(); // the folder itself
    folders += tree;
    SortNoCase(folders);
}

void TfrmMain::ScanFolders(const QStringList& folders, QStringList& files) {
    const bool showProgress = !paProgress->isHidden();
    const qsizetype n = folders.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (showProgress) {
            const int percent = int(i * 100 / n);
            if (percent != pbProgress->value()) {
                pbProgress->setValue(percent);
                QCoreApplication::processEvents();
                if (btnCancelProgressTag == 1)
                    return;
            }
        }
        const QString folder = WithSlash(folders[i]);
        QStringList found;
        // Name filters match without regard to case: "SONG.MP3" is found too.
        QDirIterator search(folder, kSearchMasks, QDir::Files | QDir::Hidden | QDir::System);
        AddMatchingFiles(folder, search, found);
        SortNoCase(found);
        found.erase(std::unique(found.begin(), found.end()), found.end());
        files += found;
    }
}

void TfrmMain::AddMatchingFiles(const QString& folder, QDirIterator& search, QStringList& target) {
    while (search.hasNext()) {
        search.next();
        if (!search.fileInfo().isDir())
            target << folder + search.fileName();
    }
}

void TfrmMain::mAddFolderClick() {
    if (addingFiles_)
        return;
    if (FolderDialog->exec() == QDialog::Accepted && !FolderDialog->selectedFiles().isEmpty()) {
        AddFolder(FolderDialog->selectedFiles().constFirst());
        return;
    }
    AddFiles({});
}

void TfrmMain::AddFolder(const QString& folder) {
    if (addingFiles_)
        return;
    ScanAndAddFolder(folder);
    if (std::exchange(ripAfterAdding_, false))
        mRipCDClick();
}

void TfrmMain::ScanAndAddFolder(const QString& folder) {
    SetAddingFiles(true);
    const QString start = WithSlash(folder);
    QStringList folders{start};

    const QRect grid = sg->geometry();
    paProgress->move(grid.width() / 2 - paProgress->width() / 2,
                     grid.top() + grid.height() / 2 - paProgress->height() / 2);
    paProgress->show();
    paProgress->raise();
    btnCancelProgressTag = 0;
    sg->setUpdatesEnabled(false);
    auto restore = qScopeGuard([this] {
        sg->setUpdatesEnabled(true);
        paProgress->hide();
        pbProgress->setRange(0, 100);
        SetAddingFiles(false);
        RenumberRows(false);
    });

    lblProgressCaption->setText(StringsText("33", "Scanning folders..."));
    pbProgress->setRange(0, 0);
    QCoreApplication::processEvents();
    ListSubfolders(start, folders);

    pbProgress->setRange(0, 100);
    pbProgress->reset();
    QCoreApplication::processEvents();
    QStringList files;
    ScanFolders(folders, files);
    lblProgressCaption->setText(StringsText("34", "Adding files..."));
    QCoreApplication::processEvents();
    if (btnCancelProgressTag != 1)
        AddFilesToList(files);
}

void TfrmMain::mAddPlaylistClick() {
    if (addingFiles_)
        return;
    if (OpenPlsDialog->exec() == QDialog::Accepted && !OpenPlsDialog->selectedFiles().isEmpty()) {
        AddPlaylist(OpenPlsDialog->selectedFiles().constFirst());
        return;
    }
    AddFiles({});
}

bool TfrmMain::AddPlaylist(const QString& playlist) {
    if (addingFiles_)
        return false;
    QStringList files;
    const BoundedRead read = ReadPlaylist(playlist, files, kMaxListFileBytes);
    if (!read.Ok())
        ShowMessageBox(this, ListReadMessage(playlist, read), AppCaption, MsgIcon::Error);
    AddFiles(files);
    return read.Ok();
}

void TfrmMain::btnCancelProgressClick() {
    btnCancelProgressTag = 1;
}

// Dropped files come first, in the order dropped, then the files of the dropped folders and
// of all folders below them, each folder searched once.
void TfrmMain::WMDropFiles(const QStringList& names) {
    if (addingFiles_ || names.isEmpty())
        return;
    QStringList files;
    QStringList dropped;
    for (const QString& name : names) {
        if (QFileInfo(name).isFile())
            files << name;
        else
            dropped << WithSlash(name);
    }
    QStringList folders;
    QSet<QString> visited;
    Pump pump(*this);
    for (const QString& folder : std::as_const(dropped))
        AddFolderTree(folder, folders, visited, pump);
    SortNoCase(folders);
    ScanFolders(folders, files);
    AddFiles(files);
}
