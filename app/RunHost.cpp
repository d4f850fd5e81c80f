// The main window as the host of a conversion: the job it fills from its list, and what the
// conversion window does to the list and the window while and after it runs.
#include "app/Main.h"

#include "app/StoredSettings.h"
#include "convert/Progress.h"
#include "settings/Options.h"
#include "settings/Switches.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTableWidget>

ConversionJob TfrmMain::MakeConversionJob() const {
    ConversionJob job;
    job.outFormat = cbFormatSel->currentIndex();
    job.outDirText = OutDirSameAsSource() ? QString() : edOutDir->text();
    job.options = ConversionOptionsFrom(frmOptions);
    for (int row = 0; row < sg->rowCount(); ++row) {
        if (!IsRowTicked(row))
            continue;
        ConversionItem item;
        item.source = RowFullPath(row);
        item.row = row;
        job.items.push_back(item);
    }
    // A row unticked while the run goes is passed over.
    job.stillWanted = [this](const ConversionItem& item) { return IsRowTicked(item.row); };
    return job;
}

QWidget* TfrmMain::HostWindow() {
    return this;
}

void TfrmMain::ColourRow(int row, RowOutcome outcome) {
    ::ColourRow(sg, row, outcome);
}

void TfrmMain::ScrollToRow(int row) {
    ScrollGridToRow(sg, row);
}

int TfrmMain::TopRow() const {
    return qMax(0, sg->rowAt(0));
}

void TfrmMain::SetTopRow(int row) {
    SetGridTopRow(sg, row);
}

void TfrmMain::RemoveConvertedRows(const QList<int>& rows) {
    // From the bottom up, so each row number still names its row.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        sg->removeRow(*row);
    RenumberRows(true);
    EnsurePlaceholderRow();
}

void TfrmMain::ShowTitle(const QString& title) {
    setWindowTitle(title);
    TrayIcon->setToolTip(title);
}

QString TfrmMain::FitText(const QString& text, int width) {
    return FitTextToWidth(text, 0, width);
}

bool TfrmMain::MinimizeHost() {
    if (!isVisible())
        return false;
    showMinimized();
    return true;
}

void TfrmMain::RestoreHost() {
    if (TrayIconTag == 1)
        TrayIconRestore();
    else
        ShowRestored();
}

void TfrmMain::OutputFolderMade() {
    SetOutDirTextColor(Qt::black);
}

void TfrmMain::RunEnded() {
    UpdateConvertCommands();
    UpdateListCommands();
}

bool TfrmMain::CloseHost() {
    return close();
}

void TfrmMain::SaveForExit() {
    SaveStoredSettings();
}
