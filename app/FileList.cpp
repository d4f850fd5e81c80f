// The file list: rows, ticks, numbering, sorting, search footer, adding files, folders,
// playlists and dropped files.
#include "app/Main.h"

#include <QDirIterator>
#include <QTableWidget>

void TfrmMain::SetupFileList() {}

void TfrmMain::AddFilesToList(QStringList& files) {
    Q_UNUSED(files);
}

void TfrmMain::RenumberRows(bool renumber) {
    Q_UNUSED(renumber);
}

void TfrmMain::EnsurePlaceholderRow() {
    if (sg->rowCount() > 0)
        return;
    sg->setRowCount(1);
    for (int col = 0; col < sg->columnCount(); ++col)
        delete sg->takeItem(0, col);
}

void TfrmMain::ShowSearchFooter(bool visible) {
    Q_UNUSED(visible);
}

void TfrmMain::sgSelectionChanged(int left, int top, int right, int bottom) {
    Q_UNUSED(left);
    Q_UNUSED(top);
    Q_UNUSED(right);
    Q_UNUSED(bottom);
}

void TfrmMain::sgCheckBoxClick(int col, int row, bool state) {
    Q_UNUSED(col);
    Q_UNUSED(row);
    Q_UNUSED(state);
}

Qt::Alignment TfrmMain::sgGetAlignment(int row, int col) const {
    Q_UNUSED(row);
    Q_UNUSED(col);
    return Qt::AlignLeft | Qt::AlignVCenter;
}

bool TfrmMain::sgGetFormat(int col, QString& prefix, QString& suffix) const {
    Q_UNUSED(col);
    Q_UNUSED(prefix);
    Q_UNUSED(suffix);
    return false;
}

bool TfrmMain::sgCanSort(int col) const {
    Q_UNUSED(col);
    return false;
}

void TfrmMain::sgClickSort(int col) {
    Q_UNUSED(col);
}

void TfrmMain::mAddFilesClick() {}
void TfrmMain::mClearListClick() {}
void TfrmMain::mRemoveSelClick() {}
void TfrmMain::mDelFileClick() {}
void TfrmMain::mExploreClick() {}
void TfrmMain::mSelectAllClick() {}
void TfrmMain::mEnableSelClick() {}
void TfrmMain::mDisableSelClick() {}
void TfrmMain::mInvertSelClick() {}
void TfrmMain::mSearchFootClick() {}
void TfrmMain::gbtnSearchClick() {}
void TfrmMain::mEditClick() {}
void TfrmMain::mAutosearchClick() {}
void TfrmMain::AdvPopupMenuPopup() {}

void TfrmMain::ListSubfolders(const QString& folder, QStringList& folders) {
    Q_UNUSED(folder);
    Q_UNUSED(folders);
}

void TfrmMain::ScanFolders(const QStringList& folders, QStringList& files) {
    Q_UNUSED(folders);
    Q_UNUSED(files);
}

void TfrmMain::AddMatchingFiles(const QString& folder, QDirIterator& search, QStringList& target) {
    Q_UNUSED(folder);
    Q_UNUSED(search);
    Q_UNUSED(target);
}

void TfrmMain::mAddFolderClick() {}
void TfrmMain::mAddPlaylistClick() {}
void TfrmMain::btnCancelProgressClick() {}

void TfrmMain::WMDropFiles(const QStringList& names) {
    Q_UNUSED(names);
}
