/*
 * Builds the rip progress window (labels, two bars, a log list and three buttons), owns a RipJob,
 * and turns the job's signals into label texts, bar values, log lines and colours of the rip
 * window's grid rows. A show that the program itself makes while no job runs calls FormShow, which
 * moves out the spec given to SetJob and starts the job. While JobRunning is set, done() runs
 * FormClose on the way out. FormClose stops a running job, restores the grid's top row and the
 * caption, and runs the completion action only when nothing was stopped and the last track did not
 * fail. When the job ends with a non-empty report, the window stays open, with Stop relabelled
 * Close, until the user closes it.
 */
#include "cd/RipProgress.h"

#include "cd/RipCD.h"
#include "common/DesktopActions.h"
#include "common/Shared.h"
#include "common/TextTable.h"
#include "convert/ConversionHost.h"
#include "convert/Progress.h"
#include "convert/RunReport.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// The shared instance of the window; null until one is assigned.
TfrmRipProgress* frmRipProgress = nullptr;

namespace {

constexpr int kCloseDelayMs = 500;

// A track ripped with errors: its file holds what could be read.
const QColor kErrorsRow(236, 226, 255);
// The second colour PaintRow gets, with kErrorsRow, for a row whose track was ripped with errors.
const QColor kErrorsRowEnd(196, 176, 255);

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* label = TextLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// Rows 0 to 2 of the field grid pair a caption with a value spanning columns 1 to 3. Row 3 holds
// two pairs, the file counter and the output size, and columns 1 and 3 share the stretch.
TfrmRipProgress::TfrmRipProgress() : ProgressView(kCloseDelayMs) {
    setObjectName(QStringLiteral("frmRipProgress"));
    setWindowTitle(StringsText("23", "Ripping..."));
    setModal(true);
    resize(460, 330);

    lblSrcCapt = NamedLabel(this, "lblSrcCapt", LangText("Progress", "2", "Source file:"));
    lblSrc = NamedLabel(this, "lblSrc");
    lblDestCapt = NamedLabel(this, "lblDestCapt", LangText("Progress", "3", "Output file:"));
    lblDest = NamedLabel(this, "lblDest");
    lblActionCapt = NamedLabel(this, "lblActionCapt", LangText("Progress", "4", "Current action:"));
    lblAction = NamedLabel(this, "lblAction", QStringLiteral("Ripping..."));
    lblCurFileCapt = NamedLabel(this, "lblCurFileCapt", LangText("Progress", "9", "Current file:"));
    lblCurrentFile = NamedLabel(this, "lblCurrentFile");
    lblOutSizeCapt = NamedLabel(this, "lblOutSizeCapt", LangText("Progress", "10", "Output size:"));
    lblOutputSize = NamedLabel(this, "lblOutputSize");
    lblTotalProgr = NamedLabel(this, "lblTotalProgr", LangText("Progress", "5", "Total progress:"));
    for (QLabel* value : {lblSrc, lblDest, lblAction})
        value->setMinimumWidth(120);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBarTotal = new QProgressBar(this);
    ProgressBarTotal->setObjectName(QStringLiteral("ProgressBarTotal"));
    ProgressBarTotal->setRange(0, 100);
    lbRippingProgress = new QListWidget(this);
    lbRippingProgress->setObjectName(QStringLiteral("lbRippingProgress"));
    // The log is only read, so its lines cannot be selected.
    lbRippingProgress->setSelectionMode(QAbstractItemView::NoSelection);

    btnStop = new QPushButton(LangText("Progress", "6", "Stop converting"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnSkip = new QPushButton(LangText("Progress", "12", "Skip current"), this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    btnBackgr = new QPushButton(LangText("Progress", "11", "Background"), this);
    btnBackgr->setObjectName(QStringLiteral("btnBackgr"));
    // In a dialog an auto-default button becomes the default when it has focus, so Enter would
    // press Stop or Skip; turning it off keeps Enter from doing so.
    for (QPushButton* b : {btnStop, btnSkip, btnBackgr})
        b->setAutoDefault(false);
    connect(btnStop, &QPushButton::clicked, this, &TfrmRipProgress::btnStopClick);
    connect(btnSkip, &QPushButton::clicked, this, &TfrmRipProgress::btnSkipClick);
    connect(btnBackgr, &QPushButton::clicked, this, &TfrmRipProgress::btnBackgrClick);

    auto* fields = new QGridLayout;
    fields->addWidget(lblSrcCapt, 0, 0);
    fields->addWidget(lblSrc, 0, 1, 1, 3);
    fields->addWidget(lblDestCapt, 1, 0);
    fields->addWidget(lblDest, 1, 1, 1, 3);
    fields->addWidget(lblActionCapt, 2, 0);
    fields->addWidget(lblAction, 2, 1, 1, 3);
    fields->addWidget(lblCurFileCapt, 3, 0);
    fields->addWidget(lblCurrentFile, 3, 1);
    fields->addWidget(lblOutSizeCapt, 3, 2);
    fields->addWidget(lblOutputSize, 3, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStop);
    buttons->addWidget(btnSkip);
    buttons->addWidget(btnBackgr);
    auto* main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addWidget(ProgressBar);
    main->addWidget(lblTotalProgr);
    main->addWidget(ProgressBarTotal);
    main->addWidget(lbRippingProgress, 1);
    main->addLayout(buttons);

    // The job is a child of the window, so it is deleted with it, and the window is also the
    // parent of the job's dialogs. Its signals are connected once, here, and serve every later
    // run.
    job_ = new RipJob(this, this);
    ConnectJob();
    ResetView();
}

TfrmRipProgress::~TfrmRipProgress() = default;

// The caption follows "Strings" key "23"; the rest are the conversion window's keys.
void TfrmRipProgress::ApplyLanguageTexts() {
    ApplyTextTable({{"Strings", "23", "Ripping...", CaptionOf(this)}});
    ApplyTextTable(SharedTexts());
}

void TfrmRipProgress::FormCreate() {}

// Undoes what ShowReport leaves behind: it disables Skip and Background and relabels Stop as
// Close. Both bars go back to 0, and the file bar's range is set again as well.
void TfrmRipProgress::ResetView() {
    for (QPushButton* b : {btnStop, btnSkip, btnBackgr})
        b->setEnabled(true);
    btnStop->setText(LangText("Progress", "6", "Stop converting"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBarTotal->setValue(0);
    lblOutputSize->setText(QStringLiteral("--"));
    lblSrc->setText(QStringLiteral("..."));
    lblDest->setText(QStringLiteral("..."));
    lblDest->setToolTip(QString());
    lbRippingProgress->clear();
}

// The row handlers check frmRipCD on every signal, since the grid they colour belongs to that
// window and the pointer can be null.
void TfrmRipProgress::ConnectJob() {
    connect(job_, &RipJob::TrackStarted, this,
            [this](int row, const QString& source, const QString& output) {
                ShowPaths(source, output);
                if (frmRipCD) {
                    ScrollGridToRow(frmRipCD->sg, row);
                    ColourRow(frmRipCD->sg, row, RowOutcome::Converting);
                }
            });
    connect(job_, &RipJob::TrackCounter, this, &TfrmRipProgress::ShowFileCounter);
    connect(job_, &RipJob::ActionText, lblAction, &QLabel::setText);
    connect(job_, &RipJob::FilePercent, ProgressBar, &QProgressBar::setValue);
    connect(job_, &RipJob::FileIndeterminate, this, &TfrmRipProgress::SetFileIndeterminate);
    connect(job_, &RipJob::OutputSize, lblOutputSize, &QLabel::setText);
    connect(job_, &RipJob::TotalPercent, this, &TfrmRipProgress::SetTotal);
    connect(job_, &RipJob::LogLine, this, [this](const QString& text) {
        lbRippingProgress->addItem(text);
        lbRippingProgress->scrollToBottom();
    });
    connect(job_, &RipJob::TrackSucceeded, this, [](int row, const QString&) {
        if (frmRipCD)
            ColourRow(frmRipCD->sg, row, RowOutcome::Converted);
    });
    connect(job_, &RipJob::TrackRippedWithErrors, this, [](int row, const QString&) {
        if (frmRipCD)
            PaintRow(frmRipCD->sg, row, kErrorsRow, kErrorsRowEnd);
    });
    connect(job_, &RipJob::TrackFailed, this, [](int row) {
        if (frmRipCD)
            ColourRow(frmRipCD->sg, row, RowOutcome::Failed);
    });
    // With a non-empty report the bars are forced to 100, because tracks that failed or were
    // skipped may have left them short.
    connect(job_, &RipJob::Finished, this, [this] {
        if (job_->Report().empty()) {
            ShowRunDone();
            return;
        }
        // The window stays until the user has read what went wrong.
        ProgressBar->setValue(100);
        ProgressBarTotal->setValue(100);
        ShowReport();
    });
    // A non-empty report without a stop from the user means the job stopped by itself. Otherwise
    // the window closes as Rejected, and done() then runs FormClose.
    connect(job_, &RipJob::Stopped, this, [this] {
        if (!job_->Report().empty() && !StopRequested) {
            ShowReport(); // the disc was changed
            return;
        }
        if (isVisible())
            done(QDialog::Rejected);
    });
}

// The report is read with the windows of the rip back on screen.
void TfrmRipProgress::ShowReport() {
    BringBackAtEnd(frmRipCD);
    if (isMinimized())
        showNormal();
    btnSkip->setEnabled(false);
    btnBackgr->setEnabled(false);
    btnStop->setText(LangFormat("Progress", "200", "Close", {}));
    // The window stays open: its action line tells how the rip ended, not the last track's step.
    lblAction->setText(RunReportSummary(job_->Report()));
    ShowRunReport(this, windowTitle(), job_->Report());
}

// Spontaneous show events come from the window system, for example on restore after a minimize.
// Only a show made by the program starts a job, and only when none is running.
void TfrmRipProgress::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous() && !JobRunning)
        FormShow();
}

// The spec is moved out and then reset, so a later show without SetJob does not reuse a moved-from
// value. rowAt(0) gives -1 when no row lies at the top, hence the max with 0.
void TfrmRipProgress::FormShow() {
    if (!host_)
        host_ = FindConversionHost();
    JobRunning = true;
    StopRequested = false;
    RipJobSpec request = std::move(spec_);
    spec_ = {};
    SavedTopRow = frmRipCD ? std::max(0, frmRipCD->sg->rowAt(0)) : 0;
    lblCurrentFile->setText(QStringLiteral("1/") + QString::number(request.tracks.size()));
    NoteWindowsAtStart(frmRipCD);
    job_->Start(std::move(request));
}

// The host shortens the output path to fit the label's width, and the tooltip keeps the full path.
// Without a host the full path is shown.
void TfrmRipProgress::ShowPaths(const QString& source, const QString& output) {
    lblSrc->setText(source);
    lblDest->setText(host_ ? host_->FitText(output, lblDest->width()) : output);
    lblDest->setToolTip(output);
}

// Three cases. After the report is shown, the button only closes. While a job runs, Stop() may end
// it at once, and then the window closes here. If the job is still running after Stop(), the
// window waits for the job's Stopped signal to close it.
void TfrmRipProgress::btnStopClick() {
    // After the job has ended (its report shown) the button only closes the window.
    if (JobRunning && !job_->Running()) {
        done(QDialog::Accepted);
        return;
    }
    StopRequested = true;
    if (job_->Running()) {
        job_->Stop();
        // The extraction ends after its chunk and the job tells Stopped then.
        if (job_->Running())
            return;
    }
    if (isVisible())
        done(QDialog::Rejected);
}

// Esc and the close box go through the Stop logic while a job runs, so the job is stopped before
// the window goes.
void TfrmRipProgress::reject() {
    if (JobRunning)
        btnStopClick();
    else
        QDialog::reject();
}

void TfrmRipProgress::btnSkipClick() {
    job_->Skip();
}

void TfrmRipProgress::btnBackgrClick() {
    SendToBackground(frmRipCD);
}

// FormClose clears JobRunning before it stops the job. So if Stop() leads to Stopped and another
// done(), FormClose does not run twice.
void TfrmRipProgress::done(int result) {
    if (JobRunning)
        FormClose();
    QDialog::done(result);
}

void TfrmRipProgress::FormClose() {
    TimerShow->stop();
    JobRunning = false;
    if (job_->Running()) {
        StopRequested = true;
        job_->Stop();
    }
    if (frmRipCD)
        SetGridTopRow(frmRipCD->sg, SavedTopRow);
    if (host_)
        host_->ShowTitle(AppCaption);
    BringBackAtEnd(frmRipCD);
    // The completion action runs only when neither the window nor the job asked to stop and the
    // last track kept its output.
    if (!StopRequested && !job_->StopRequested() && !job_->LastTrackFailed())
        RunCompletion();
    if (host_)
        host_->RunEnded();
}

// The folder is copied into the lambda, so the open action does not read the job when it runs
// later.
void TfrmRipProgress::RunCompletion() {
    if (!host_)
        return;
    QWidget* active = QApplication::activeWindow();
    const bool ripWindowActive = active == this || (frmRipCD && active == frmRipCD);
    const QString folder = job_->OutputFolder();
    ::RunCompletion(job_->Options().completionAction, *host_, ripWindowActive,
                    [this, folder] { OpenPathOrTell(this, folder); });
}
