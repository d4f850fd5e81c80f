/*
 * Builds the conversion progress dialog and binds it to its ConversionRun: the constructor places
 * the labels, bars and buttons, and ConnectRun routes the run's signals into those widgets and
 * into row colours on the host's list. showEvent centres the window and calls FormShow, which
 * resets the shown-run fields and starts the run with the job given by SetJob. Closing goes
 * through done, which calls FormClose once while ConversionRunning is set; FormClose restores the
 * host's list and may run the completion action. The free helpers paint rows as gradients, build
 * the progress title, scroll the grid and turn a failed power-off into a message.
 */
#include "convert/Progress.h"

#include "common/DesktopActions.h"
#include "common/Shared.h"
#include "common/TextTable.h"
#include "convert/NewFileName.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>

// Starts null; nothing in this file assigns it.
TfrmProgress* frmProgress = nullptr;

namespace {

// The first file starts from the event loop, once the window's showing is handled; at the end
// the full bars stay a few frames before the window closes.
constexpr int kCloseDelayMs = 50;
constexpr int kFirstFileDelayMs = 0;

// adjustSize makes the label exactly as wide as its text, which AddValueLabel and LayOutTexts rely
// on when they read the caption's width.
QLabel* AddLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = TextLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A value label right of its caption, reaching to the window's right margin.
QLabel* AddValueLabel(QWidget* parent, const QLabel* caption, int right) {
    auto* label = TextLabel({}, parent);
    // The value begins 6 pixels after the caption's right edge. Example: a caption at x 8 and 70
    // wide gives left 84, and with right 342 the value is 258 wide.
    const int left = caption->x() + caption->width() + 14 - 8;
    label->setGeometry(left, caption->y(), right - left, caption->height());
    return label;
}

} // namespace

namespace {

// Top and bottom of each outcome's gradient, by RowOutcome.
struct RowColours {
    QColor row, end;
};
// Indexed by int(outcome), so the entries must stay in the order of RowOutcome's enumerators, one
// entry for each.
const RowColours kRowColours[] = {
    {{255, 255, 223}, {255, 255, 191}}, // being converted or skipped
    {{225, 255, 225}, {170, 255, 170}}, // converted
    {{255, 228, 202}, {255, 197, 138}}, // source file missing
    {{255, 220, 230}, {255, 160, 185}}, // failed
    {{255, 246, 170}, {250, 222, 80}},  // converted with a warning
};

} // namespace

QColor RowColour(RowOutcome outcome) {
    return kRowColours[int(outcome)].row;
}

QColor RowEndColour(RowOutcome outcome) {
    return kRowColours[int(outcome)].end;
}

void ColourRow(QTableWidget* grid, int row, RowOutcome outcome) {
    PaintRow(grid, row, RowColour(outcome), RowEndColour(outcome));
}

// Rows outside the grid are ignored. A cell with no item gets a new item that cannot be edited, so
// every cell of the row can carry the background.
void PaintRow(QTableWidget* grid, int row, const QColor& top, const QColor& end) {
    if (row < 0 || row >= grid->rowCount())
        return;
    // Top to bottom in every cell, so the row reads as one gradient.
    QLinearGradient gradient(0, 0, 0, 1);
    // ObjectMode makes 0 and 1 refer to each item's own rectangle, so every cell runs from `top`
    // at its top edge to `end` at its bottom edge.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, end);
    for (int col = 0; col < grid->columnCount(); ++col) {
        QTableWidgetItem* item = grid->item(row, col);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(row, col, item);
        }
        item->setBackground(QBrush(gradient));
    }
}

// Example: 37 gives "37% Complete - " followed by AppCaption.
QString ProgressTitle(int percent) {
    return QString::number(percent) + QStringLiteral("% Complete - ") + AppCaption;
}

void ShowProgressTitle(int percent) {
    if (ConversionHost* host = FindConversionHost())
        host->ShowTitle(ProgressTitle(percent));
}

// Returns the first top-level widget that is a ConversionHost, in the order QApplication lists
// them.
ConversionHost* FindConversionHost() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* host = dynamic_cast<ConversionHost*>(window))
            return host;
    return nullptr;
}

// A row height of zero or less returns at once, which also keeps the division below from dividing
// by zero. Example: 20-pixel rows in a 200-pixel viewport give 10 visible rows; with row 5 on top,
// row 14 passes 5 + 10 - 2 = 13 < 14, so row 8 becomes the top row.
void ScrollGridToRow(QTableWidget* grid, int row) {
    const int rowHeight = grid->rowHeight(row);
    if (rowHeight <= 0)
        return;
    const int visible = grid->viewport()->height() / rowHeight;
    // rowAt gives -1 when no row lies at the top of the viewport, so it is clamped to 0.
    const int top = qMax(0, grid->rowAt(0));
    if (grid->rowCount() > visible && top + visible - 2 < row)
        SetGridTopRow(grid, top + 3);
}

void SetGridTopRow(QTableWidget* grid, int row) {
    // Returns on an empty grid because the bound below would otherwise be -1.
    if (grid->rowCount() == 0)
        return;
    // The requested row is clamped into 0..rowCount-1 before it is scrolled to the top.
    grid->scrollTo(grid->model()->index(qBound(0, row, grid->rowCount() - 1), 0),
                   QAbstractItemView::PositionAtTop);
}

void ShutdownComputer(bool reboot, bool force, PowerAnswer answer) {
    // The system's power-off request closes the session's programs itself.
    Q_UNUSED(force);
    TheDesktop().PowerOff(reboot, std::move(answer));
}

QString ShutdownFailureText(const PowerOutcome& power) {
    // Accepted returns an empty text; each other outcome fills `why`, which is then set into
    // message "370".
    QString why;
    switch (power.how) {
    case PowerOutcome::How::Accepted:
        return {};
    case PowerOutcome::How::Missing:
        why = StringsText("371", "its power service, logind, is not running");
        break;
    case PowerOutcome::How::NoAnswer:
        // Integer division: the wait is shown in whole seconds.
        why = StringsFormat("372", "its power service, logind, did not answer within %d seconds",
                            {kPowerServiceWaitMs / 1000});
        break;
    case PowerOutcome::How::Refused: {
        QString words = power.refusal.trimmed();
        // A trailing period is dropped because the outer sentence closes with ")." after it, so
        // "Access denied." is shown as "refused: Access denied".
        if (words.endsWith('.'))
            words.chop(1);
        why = StringsFormat("373", "its power service, logind, refused: %s", {words});
        break;
    }
    }
    return StringsFormat("370", "Sonivale stays open: the computer could not be shut down (%s).",
                         {why});
}

// The fixed sizes set here are the starting layout; LayOutTexts at the end sizes the captions and
// places the controls again.
TfrmProgress::TfrmProgress() : ProgressView(kCloseDelayMs) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Converting..."));
    setModal(true);
    constexpr int kRight = 342;
    setFixedSize(350, 190);

    lblSrcCapt = AddLabel(this, QStringLiteral("Source file:"), 8, 8);
    lblSrc = AddValueLabel(this, lblSrcCapt, kRight);
    lblDestCapt = AddLabel(this, QStringLiteral("Output file:"), 8, 26);
    lblDest = AddValueLabel(this, lblDestCapt, kRight);
    lblActionCapt = AddLabel(this, QStringLiteral("Current action:"), 8, 44);
    lblAction = AddValueLabel(this, lblActionCapt, kRight);
    lblCurFileCapt = AddLabel(this, QStringLiteral("Current file:"), 8, 62);
    lblCurrentFile = AddValueLabel(this, lblCurFileCapt, 170);
    lblOutSizeCapt = AddLabel(this, QStringLiteral("Output size:"), 180, 62);
    // Placed by hand because it follows the output-size caption in mid-row, not the window's right
    // margin from a caption at the left.
    lblOutputSize = TextLabel(QStringLiteral("0.00 MB"), this);
    lblOutputSize->setGeometry(lblOutSizeCapt->x() + lblOutSizeCapt->width() + 4, 62,
                               kRight - lblOutSizeCapt->x() - lblOutSizeCapt->width() - 4,
                               lblOutSizeCapt->height());

    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(8, 84, kRight - 8, 16);
    ProgressBar->setRange(0, 100);
    lblTotalProgr = AddLabel(this, QStringLiteral("Total progress:"), 8, 106);
    ProgressBarTotal = new QProgressBar(this);
    ProgressBarTotal->setGeometry(8, 124, kRight - 8, 16);
    ProgressBarTotal->setRange(0, 100);

    btnStop = new QPushButton(QStringLiteral("Stop converting"), this);
    btnStop->setGeometry(8, 152, 108, 28);
    btnSkip = new QPushButton(QStringLiteral("Skip current"), this);
    btnSkip->setGeometry(121, 152, 108, 28);
    btnBackgr = new QPushButton(QStringLiteral("Background"), this);
    btnBackgr->setGeometry(234, 152, 108, 28);
    // With auto-default off, focusing a button does not make it the dialog's default, so Enter
    // does not stop or skip the run.
    for (QPushButton* b : {btnStop, btnSkip, btnBackgr})
        b->setAutoDefault(false);
    connect(btnStop, &QPushButton::clicked, this, &TfrmProgress::btnStopClick);
    connect(btnSkip, &QPushButton::clicked, this, &TfrmProgress::btnSkipClick);
    connect(btnBackgr, &QPushButton::clicked, this, &TfrmProgress::btnBackgrClick);

    LayOutTexts();
    // Created once for the window's life; each showing starts it again through FormShow.
    run_ = new ConversionRun(this, this);
    ConnectRun();
}

void TfrmProgress::ApplyLanguageTexts() {
    ApplyTextTable({{"Progress", "1", "Converting...", CaptionOf(this)}});
    ApplyTextTable(SharedTexts());
    LayOutTexts();
}

// Each value starts after its caption; the buttons are as wide as the widest of their texts
// needs, and the window widens with them, so no text is cut.
void TfrmProgress::LayOutTexts() {
    for (QLabel* caption :
         {lblSrcCapt, lblDestCapt, lblActionCapt, lblCurFileCapt, lblOutSizeCapt, lblTotalProgr})
        caption->adjustSize();
    int buttonWidth = 108;
    for (const QPushButton* b : {btnStop, btnSkip, btnBackgr})
        buttonWidth = std::max(buttonWidth, b->sizeHint().width());
    // Three buttons with two 5-pixel gaps and 8-pixel margins. Example: 108-pixel buttons give
    // exactly 350; a text needing 130 pixels gives 8 + 390 + 10 + 8 = 416, and right becomes 408.
    const int width = std::max(350, 8 + 3 * buttonWidth + 2 * 5 + 8);
    const int right = width - 8;
    setFixedSize(width, 190);
    const auto placeAfter = [](QLabel* value, const QLabel* caption, int gap, int valueRight) {
        const int left = caption->x() + caption->width() + gap;
        value->setGeometry(left, caption->y(), std::max(0, valueRight - left), caption->height());
    };
    placeAfter(lblSrc, lblSrcCapt, 6, right);
    placeAfter(lblDest, lblDestCapt, 6, right);
    placeAfter(lblAction, lblActionCapt, 6, right);
    // "Current file: n/m" and then the output size, right of the count's room.
    const int countWidth =
        lblCurrentFile->fontMetrics().horizontalAdvance(QStringLiteral("9999/9999"));
    // Never left of 180, the position the constructor gave the output-size caption.
    const int sizeLeft =
        std::max(180, lblCurFileCapt->x() + lblCurFileCapt->width() + 6 + countWidth + 10);
    lblOutSizeCapt->move(sizeLeft, lblOutSizeCapt->y());
    placeAfter(lblCurrentFile, lblCurFileCapt, 6, sizeLeft - 10);
    placeAfter(lblOutputSize, lblOutSizeCapt, 4, right);
    ProgressBar->setGeometry(8, 84, right - 8, 16);
    ProgressBarTotal->setGeometry(8, 124, right - 8, 16);
    // The buttons sit at 8, 8 + w + 5 and 8 + 2(w + 5), w being the common width.
    for (int i = 0; QPushButton * b : {btnStop, btnSkip, btnBackgr})
        b->setGeometry(8 + i++ * (buttonWidth + 5), 152, buttonWidth, 28);
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::ConnectRun() {
    connect(run_, &ConversionRun::FileStarted, this, [this](int row) {
        // Every row handler checks host_ first; without a host only the window's own widgets
        // change.
        if (host_) {
            host_->ScrollToRow(row);
            host_->ColourRow(row, RowOutcome::Converting);
        }
    });
    connect(run_, &ConversionRun::FileCounter, this, &TfrmProgress::ShowFileCounter);
    connect(run_, &ConversionRun::PassStarted, this,
            [this](const QString& input, const QString& output, const QString& action) {
                ShowPaths(input, output);
                lblAction->setText(action);
            });
    connect(run_, &ConversionRun::FilePercent, ProgressBar, &QProgressBar::setValue);
    connect(run_, &ConversionRun::FileIndeterminate, this, &TfrmProgress::SetFileIndeterminate);
    connect(run_, &ConversionRun::OutputSize, lblOutputSize, &QLabel::setText);
    connect(run_, &ConversionRun::TotalPercent, this, &TfrmProgress::SetTotal);
    connect(run_, &ConversionRun::RowSucceeded, this, [this](int row) {
        // Appended in the order the run reports; FormClose passes the list to RemoveConvertedRows
        // when the job clears the list.
        ConvertedRows << row;
        if (host_)
            host_->ColourRow(row, RowOutcome::Converted);
    });
    // The row stays in the list: its source was kept.
    connect(run_, &ConversionRun::RowConvertedWithWarning, this, [this](int row) {
        if (host_)
            host_->ColourRow(row, RowOutcome::ConvertedWithWarning);
    });
    connect(run_, &ConversionRun::RowFailed, this, [this](int row, bool sourceMissing) {
        if (host_)
            host_->ColourRow(row, sourceMissing ? RowOutcome::SourceMissing : RowOutcome::Failed);
    });
    connect(run_, &ConversionRun::OutputFolderCreated, this, [this] {
        if (host_)
            host_->OutputFolderMade();
    });
    // Kept for FormClose, which runs the completion action only when the last file succeeded.
    connect(run_, &ConversionRun::Finished, this, [this](bool lastFileSucceeded) {
        LastFileSucceeded = lastFileSucceeded;
        ShowRunDone();
    });
    connect(run_, &ConversionRun::Stopped, this, [this] {
        // Only while the run is shown: FormClose clears ConversionRunning before it stops the run,
        // so a Stopped signal raised then does not call done again.
        if (ConversionRunning)
            done(QDialog::Rejected);
    });
}

bool TfrmProgress::PassRunning() const {
    return run_->PassRunning();
}

void TfrmProgress::FormCreate() {}

void TfrmProgress::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show (the window system showing it again) or a show while a run is going on
    // neither starts a second run nor moves the window.
    if (e->spontaneous() || ConversionRunning)
        return;
    QWidget* hostWindow = host_ ? host_->HostWindow() : nullptr;
    // Centred over the host window when that is visible, otherwise over the screen's free area;
    // with neither it stays where it is.
    const QRect area = hostWindow && hostWindow->isVisible()
                           ? hostWindow->frameGeometry()
                           : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    FormShow();
}

void TfrmProgress::FormShow() {
    // Resets every shown-run field, because the same window is shown for each run; SavedTopRow is
    // restored by FormClose.
    ConversionRunning = true;
    StopRequested = false;
    LastFileSucceeded = false;
    SavedTopRow = host_ ? host_->TopRow() : 0;
    ConvertedRows.clear();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBarTotal->setValue(0);
    lblSrc->clear();
    lblDest->clear();
    lblAction->clear();
    lblOutputSize->setText(OutputSizeText(0));
    // The new-file-name window's "don't show" box is cleared at the start of each run.
    if (frmNewFileName)
        frmNewFileName->chbDontShow->setChecked(false);
    if (host_)
        host_->SetListLocked(true);
    NoteWindowsAtStart();
    run_->Start(job_, kFirstFileDelayMs);
}

void TfrmProgress::ShowPaths(const QString& source, const QString& output) {
    lblSrc->setText(host_ ? host_->FitText(source, lblSrc->width()) : source);
    lblSrc->setToolTip(source);
    lblDest->setText(host_ ? host_->FitText(output, lblDest->width()) : output);
    lblDest->setToolTip(output);
}

void TfrmProgress::btnStopClick() {
    // StopRequested keeps FormClose from running the completion action.
    StopRequested = true;
    run_->Stop();
    if (ConversionRunning)
        done(QDialog::Rejected);
}

void TfrmProgress::reject() {
    // Esc and the close box take the same path as the Stop button while a run is shown.
    if (ConversionRunning)
        btnStopClick();
    else
        QDialog::reject();
}

void TfrmProgress::btnSkipClick() {
    run_->Skip();
}

void TfrmProgress::btnBackgrClick() {
    SendToBackground();
}

void TfrmProgress::done(int result) {
    // ConversionRunning makes FormClose run once per showing, however the window is closed.
    if (ConversionRunning)
        FormClose();
    QDialog::done(result);
}

void TfrmProgress::FormClose() {
    // The flag is cleared before the run is stopped, so the run's Stopped signal finds it false
    // and does not re-enter done.
    TimerShow->stop();
    ConversionRunning = false;
    run_->Stop();
    if (!host_)
        return;

    // The list goes back to its saved scroll position before converted rows are removed and the
    // list is unlocked.
    host_->SetTopRow(SavedTopRow);
    if (job_.options.clearList && !ConvertedRows.isEmpty())
        host_->RemoveConvertedRows(ConvertedRows);
    host_->ShowTitle(AppCaption);
    BringBackAtEnd();
    host_->SetListLocked(false);

    if (!StopRequested && LastFileSucceeded)
        RunCompletionAction();
    host_->RunEnded();
}

void TfrmProgress::RunCompletionAction() {
    // Passes whether this dialog is the active window, so flashing is skipped while the user is
    // looking at it.
    RunCompletion(job_.options.completionAction, *host_, QApplication::activeWindow() == this,
                  [this] { OpenOutputFolder(); });
}

void RunCompletion(int action, ConversionHost& host, bool runWindowActive,
                   const std::function<void()>& openOutputFolder) {
    // Unknown action values fall through to default and do nothing.
    switch (action) {
    case caFlashWindow:
        if (!runWindowActive)
            TheDesktop().FlashWindow(host.HostWindow());
        break;
    case caOpenOutputFolder:
        openOutputFolder();
        break;
    case caBeep:
        TheDesktop().Beep();
        break;
    case caCloseProgram:
        host.CloseHost();
        break;
    case caShutdown: {
        // Saved first: once the system has agreed, the session's end may take the program at
        // any moment. The system is asked before the program closes, so that a failure leaves it
        // open to say why; its answer comes from the event loop, the windows answering meanwhile.
        host.SaveForExit();
        // The answer arrives later from the event loop; the QPointer lets the callback return
        // untouched when the host window has been destroyed by then.
        const QPointer<QWidget> window = host.HostWindow();
        ConversionHost* const closing = &host;
        // Not a restart (reboot false), forced (force true); only an accepted request closes the
        // host, any other outcome leaves it open and explains why.
        ShutdownComputer(false, true, [window, closing](const PowerOutcome& power) {
            if (!window)
                return;
            if (power.Accepted())
                closing->CloseHost();
            else
                ShowMessageBox(window, ShutdownFailureText(power), AppCaption, MsgIcon::Warning);
        });
        break;
    }
    case caNothing:
    default:
        break;
    }
}

void TfrmProgress::OpenOutputFolder() {
    // An empty TargetFile opens nothing. An existing file is shown in its folder; otherwise the
    // folder of that path is opened.
    const QString& target = run_->TargetFile;
    if (target.isEmpty())
        return;
    if (QFileInfo(target).isFile())
        ShowInFolderOrTell(this, target);
    else
        OpenPathOrTell(this, QFileInfo(target).absolutePath());
}
