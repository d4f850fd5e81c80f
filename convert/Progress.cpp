#include "convert/Progress.h"

#include "app/Main.h"
#include "convert/Messages.h"
#include "convert/NewFileName.h"
#include "convert/OutputNaming.h"
#include "convert/ProcessRunner.h"
#include "convert/TagTransfer.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>

TfrmProgress* frmProgress = nullptr;

QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches, WvSwitches,
    AacSwitches;

int TotalUnits = 0;
int DoneUnits = 0;
int PhasePercent = 0;

namespace {

constexpr int kUnitsOnePass = 100;
constexpr int kUnitsTwoPasses = 200;
constexpr int kCloseDelayMs = 250;

// Items of the options' cbConvComplete.
enum CompletionAction {
    caFlashWindow = 0,
    caOpenOutputFolder = 1,
    caNothing = 2,
    caBeep = 3,
    caCloseProgram = 4,
    caShutdown = 5,
};

QString LowerExtension(const QString& name) {
    const QString file = QFileInfo(name).fileName();
    const int dot = file.lastIndexOf('.');
    return dot >= 0 ? file.mid(dot).toLower() : QString();
}

// Files re-encoded by their own tool in one pass.
bool SameFormat(const QString& ext, int outFormat) {
    return (ext == QLatin1String(".mp3") && outFormat == fmtMP3) ||
           ((ext == QLatin1String(".flac") || ext == QLatin1String(".fla")) &&
            outFormat == fmtFLAC) ||
           (ext == QLatin1String(".ape") && outFormat == fmtAPE);
}

int UnitsOf(const QString& ext, int outFormat) {
    const bool onePass =
        ext == QLatin1String(".wav") || outFormat == fmtWAV || SameFormat(ext, outFormat);
    return onePass ? kUnitsOnePass : kUnitsTwoPasses;
}

int Percent(int part, int whole) {
    return whole > 0 ? part * 100 / whole : 0;
}

// A pass has produced its file when its tool ended normally and left a file that is not empty.
bool PassSucceeded(const ProcessExit& exit, const QString& output) {
    const QFileInfo info(output);
    return exit.Succeeded() && info.isFile() && info.size() > 0;
}

QString OutputSizeText(qint64 bytes) {
    return QLocale().toString(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QLabel* AddLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// A value label right of its caption, reaching to the window's right margin.
QLabel* AddValueLabel(QWidget* parent, const QLabel* caption, int right) {
    auto* label = new QLabel(parent);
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
const RowColours kRowColours[] = {
    {{255, 255, 223}, {255, 255, 191}}, // being converted, failed or skipped
    {{225, 255, 225}, {170, 255, 170}}, // converted
    {{255, 228, 202}, {255, 197, 138}}, // source file missing
};

} // namespace

QColor RowColour(RowOutcome outcome) {
    return kRowColours[int(outcome)].row;
}

QColor RowEndColour(RowOutcome outcome) {
    return kRowColours[int(outcome)].end;
}

void ColourRow(QTableWidget* grid, int row, RowOutcome outcome) {
    if (row < 0 || row >= grid->rowCount())
        return;
    // Top to bottom in every cell, so the row reads as one gradient.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, RowColour(outcome));
    gradient.setColorAt(1, RowEndColour(outcome));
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

void ShowProgressTitle(int percent) {
    const QString title = QString::number(percent) + QStringLiteral("% Complete - ") + AppCaption;
    frmMain->setWindowTitle(title);
    frmMain->TrayIcon->setToolTip(title);
}

void RestoreProgramTitle() {
    frmMain->setWindowTitle(AppCaption);
    frmMain->TrayIcon->setToolTip(AppCaption);
}

bool ShutdownComputer(bool reboot, bool force) {
    // The system's power-off request closes the session's programs itself.
    Q_UNUSED(force);
    return TheDesktop().PowerOff(reboot);
}

TfrmProgress::TfrmProgress() {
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
    lblOutputSize = new QLabel(QStringLiteral("0.00 MB"), this);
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
    for (QPushButton* b : {btnStop, btnSkip, btnBackgr})
        b->setAutoDefault(false);
    connect(btnStop, &QPushButton::clicked, this, &TfrmProgress::btnStopClick);
    connect(btnSkip, &QPushButton::clicked, this, &TfrmProgress::btnSkipClick);
    connect(btnBackgr, &QPushButton::clicked, this, &TfrmProgress::btnBackgrClick);

    TimerConv = new QTimer(this);
    TimerConv->setInterval(500);
    connect(TimerConv, &QTimer::timeout, this, &TfrmProgress::TimerConvTimer);
    TimerShowWindow = new QTimer(this);
    TimerShowWindow->setInterval(200);
    TimerShowWindow->setSingleShot(true);
    connect(TimerShowWindow, &QTimer::timeout, this, &TfrmProgress::TimerShowWindowTimer);
    TimerShow = new QTimer(this);
    TimerShow->setInterval(kCloseDelayMs);
    TimerShow->setSingleShot(true);
    connect(TimerShow, &QTimer::timeout, this, &TfrmProgress::TimerShowTimer);

    runner_ = std::make_unique<ProcessRunner>(this, TimerConv);
}

TfrmProgress::~TfrmProgress() {
    // The program is closing in the middle of a run: end the tool and leave no intermediate.
    if (ConversionRunning) {
        runner_->TerminateProcess();
        runner_->StopProcess();
        DeleteIntermediate(false);
    }
}

void TfrmProgress::FormCreate() {}

void TfrmProgress::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous() || ConversionRunning)
        return;
    const QRect area = frmMain->isVisible() ? frmMain->frameGeometry()
                                            : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    FormShow();
}

void TfrmProgress::FormShow() {
    QTableWidget* sg = frmMain->sg;
    ConversionRunning = true;
    FilesToConvert = 0;
    FilesDone = 0;
    PrevRow = -1;
    CurRow = 0;
    OutFormat = frmMain->cbFormatSel->currentIndex();
    SavedTopRow = qMax(0, sg->rowAt(0));
    ConvertedRows.clear();
    AacExt = OutputExtension(
        fmtAAC, SelectorIndex(frmOptions->cbAacContainer, OptionDefaults::AacContainer));
    SourceFile.clear();
    TargetFile.clear();
    IntermediateFile.clear();

    StopRequested = false;
    SkipRequested = false;
    CurrentFileFailed = false;
    EncodePending = false;
    ProgressIndeterminate = false;
    passRunning_ = false;
    formatRefused_ = false;
    SetFileBarIndeterminate(false);
    ProgressBar->setValue(0);
    ProgressBarTotal->setValue(0);
    lblSrc->clear();
    lblDest->clear();
    lblAction->clear();
    lblOutputSize->setText(OutputSizeText(0));
    frmNewFileName->chbDontShow->setChecked(false);

    TotalUnits = 0;
    DoneUnits = 0;
    PhasePercent = 0;
    for (int row = 0; row < sg->rowCount(); ++row) {
        if (!frmMain->IsRowTicked(row))
            continue;
        ++FilesToConvert;
        const QTableWidgetItem* name = sg->item(row, colName);
        TotalUnits += UnitsOf(LowerExtension(name ? name->text() : QString()), OutFormat);
    }
    lblCurrentFile->setText(QStringLiteral("1/") + QString::number(FilesToConvert));
    frmMain->SetListLocked(true);
    TimerShowWindow->start();
}

void TfrmProgress::TimerShowWindowTimer() {
    TimerShowWindow->stop();
    if (ConversionRunning)
        ConvertNextFile();
}

// Goes through the rows from CurRow on until a pass runs or the rows are used up. Rows passed
// over (unticked, missing, refused) continue the same loop, so the call depth never grows.
void TfrmProgress::ConvertNextFile() {
    QTableWidget* sg = frmMain->sg;
    while (ConversionRunning && CurRow < sg->rowCount()) {
        if (!frmMain->IsRowTicked(CurRow)) {
            ++CurRow;
            continue;
        }
        ScrollToCurrentRow();
        CurrentFileFailed = false;
        SkipRequested = false;
        ColourRow(sg, CurRow, RowOutcome::Converting);
        PrevRow = CurRow;

        const QString source = frmMain->RowFullPath(CurRow);
        const QString ext = LowerExtension(source);
        if (QFileInfo(source).isFile()) {
            if (StartRow(source))
                return;
        } else {
            ColourRow(sg, CurRow, RowOutcome::SourceMissing);
            CurrentFileFailed = true;
        }

        // Passed over without a pass.
        ++CurRow;
        if (CurRow < sg->rowCount()) {
            ++FilesDone;
            if (FilesDone < FilesToConvert)
                lblCurrentFile->setText(QString::number(FilesDone + 1) + '/' +
                                        QString::number(FilesToConvert));
            ProgressBar->setValue(0);
            if (ext != QLatin1String(".wav"))
                SetTotal(Percent(FilesDone, FilesToConvert));
            DoneUnits = ProgressBarTotal->value() * TotalUnits / 100;
        }
    }
    if (ConversionRunning)
        FinishConversion(true);
}

void TfrmProgress::RefuseRow(const QString& source) {
    ShowMessageBox(this, QStringLiteral("Cannot convert file:\n") + source, AppCaption,
                   MsgIcon::Warning);
    CurrentFileFailed = true;
}

// Names the output and starts the first pass of the row's file; false when the row is passed
// over without one (CurrentFileFailed is set then).
bool TfrmProgress::StartRow(const QString& source) {
    SourceFile = source;
    InFileArg = source;
    OutFileArg.clear();
    TargetFile.clear();
    IntermediateFile.clear();
    EncoderCmdLine = {};
    ParseProgress = true;
    lblOutputSize->setText(OutputSizeText(0));

    const CommandOptions options = CurrentCommandOptions();
    const QString intermediate = IntermediateWavName(source);
    const PassPlan probe = PlanPasses(source, OutFormat, QString(), intermediate, options);
    if (probe.kind == PassPlan::Kind::PassedOver) {
        CurrentFileFailed = true;
        return false;
    }
    if (OutFormat < 0 || OutFormat >= kOutputFormatCount) {
        // One message for the run; every row of it fails alike.
        if (!formatRefused_)
            ShowMessageBox(this, QStringLiteral("Unknown output format"), AppCaption,
                           MsgIcon::Warning);
        formatRefused_ = true;
        CurrentFileFailed = true;
        return false;
    }
    // Unknown extensions, and WMA on either side until the in-process WMA passes exist.
    const bool inProcess = std::any_of(probe.passes.begin(), probe.passes.end(),
                                       [](const Pass& p) { return p.inProcess; });
    if (probe.kind != PassPlan::Kind::Passes || inProcess) {
        RefuseRow(source);
        return false;
    }

    const QString extension = OutFormat == fmtAAC ? AacExt : OutputExtension(OutFormat, 0);
    const OutputName name = MakeOutputFileName(source, extension, this);
    TargetFile = name.targetFile;
    if (name.fileFailed || TargetFile.isEmpty()) {
        CurrentFileFailed = true;
        return false;
    }
    OutFileArg = TargetFile;
    if (OutFormat == fmtOGG)
        ShowOggResampleNote(this, options);

    const PassPlan plan = PlanPasses(source, OutFormat, TargetFile, intermediate, options);
    const Pass& first = plan.passes.front();
    ++FilesDone;
    if (plan.passes.size() > 1) {
        EncoderCmdLine = plan.passes[1].command;
        nextPassIndeterminate_ = plan.passes[1].indeterminate;
        IntermediateFile = intermediate;
        StartDecoding(first);
        return true;
    }
    EncoderCmdLine = first.command;
    if (first.start == PassStart::Decoding) {
        StartDecoding(first);
    } else {
        ProgressIndeterminate = first.indeterminate;
        ParseProgress = first.parseProgress;
        StartEncoding(false);
    }
    return true;
}

void TfrmProgress::ShowPaths(const QString& source, const QString& output) {
    lblSrc->setText(frmMain->FitTextToWidth(source, lblSrc->x()));
    lblSrc->setToolTip(source);
    lblDest->setText(frmMain->FitTextToWidth(output, lblDest->x()));
    lblDest->setToolTip(output);
}

void TfrmProgress::SetFileBarIndeterminate(bool on) {
    ProgressBar->setRange(0, on ? 0 : 100);
}

void TfrmProgress::StartDecoding(const Pass& pass) {
    ShowPaths(pass.input, pass.output);
    lblAction->setText(DecodingText);
    EncodePending = pass.encodePending;
    ProgressIndeterminate = true;
    ParseProgress = false;
    SetFileBarIndeterminate(true);
    passRunning_ = true;
    runner_->StartProcess(pass.command, false);
}

void TfrmProgress::StartEncoding(bool afterDecode) {
    SetFileBarIndeterminate(ProgressIndeterminate);
    if (afterDecode)
        InFileArg = IntermediateFile;
    ShowPaths(SourceFile, TargetFile);
    lblAction->setText(EncodingText);
    ReadSourceTags(SourceFile);
    passRunning_ = true;
    runner_->StartProcess(EncoderCmdLine, ParseProgress);
    ProgressBar->setValue(0);
}

void TfrmProgress::customEvent(QEvent* e) {
    if (e->type() != WM_PROCESS_DONE) {
        QDialog::customEvent(e);
        return;
    }
    // Only the end of the pass this run waits for counts; a stopped tool's late end does not.
    if (!runner_->TakeProcessDone(e) || !passRunning_)
        return;
    passRunning_ = false;
    ProcessFinished();
}

void TfrmProgress::ProcessFinished() {
    if (!ConversionRunning)
        return;
    PhasePercent = 0;
    if (EncodePending) {
        EncodePending = false;
        if (StopRequested) {
            FinishConversion(false);
            return;
        }
        if (PassSucceeded(runner_->LastExit(), IntermediateFile)) {
            if (ProgressIndeterminate) {
                DoneUnits += kUnitsOnePass;
                SetTotal(Percent(DoneUnits, TotalUnits));
            }
            ProgressIndeterminate = nextPassIndeterminate_;
            ParseProgress = true;
            StartEncoding(true);
            return;
        }
        // A failed decode fails the file; its end is handled as the end of its last pass.
        CurrentFileFailed = true;
    }
    EndOfFile();
}

// The file's last pass has ended (or its decode failed).
void TfrmProgress::EndOfFile() {
    ++CurRow;
    TimerConv->stop();
    SetFileBarIndeterminate(false);
    if (FilesDone < FilesToConvert)
        lblCurrentFile->setText(QString::number(FilesDone + 1) + '/' +
                                QString::number(FilesToConvert));
    DeleteIntermediate(true);

    if (!SkipRequested && !CurrentFileFailed && !StopRequested &&
        !PassSucceeded(runner_->LastExit(), TargetFile))
        CurrentFileFailed = true;

    if (!SkipRequested && !CurrentFileFailed && !StopRequested) {
        const bool outputThere = QFileInfo(TargetFile).isFile();
        if (frmOptions->chbPrCopyTags->isChecked() &&
            LowerExtension(TargetFile) != QLatin1String(".wav") && outputThere &&
            !WriteTargetTags(TargetFile))
            WarnAboutFile(this, "6", "Cannot write tags to file:", TargetFile);
        if (frmOptions->chbPrDelSource->isChecked() && outputThere &&
            !SameFile(SourceFile, TargetFile) && !QFile::remove(SourceFile))
            WarnAboutFile(this, "7", "Cannot delete file:", SourceFile);
        ConvertedRows << PrevRow;
        ColourRow(frmMain->sg, PrevRow, RowOutcome::Converted);
    }
    GoOnAfterFile();
}

void TfrmProgress::GoOnAfterFile() {
    if (!StopRequested && CurRow < frmMain->sg->rowCount()) {
        ProgressBar->setValue(0);
        SetTotal(Percent(FilesDone, FilesToConvert));
        DoneUnits = ProgressBarTotal->value() * TotalUnits / 100;
        ConvertNextFile();
    } else {
        FinishConversion(!StopRequested);
    }
}

void TfrmProgress::FinishConversion(bool success) {
    Q_UNUSED(success); // a converted row is coloured as soon as its file is done
    TimerConv->stop();
    SetFileBarIndeterminate(false);
    ProgressBar->setValue(100);
    ProgressBarTotal->setValue(100);
    TimerShow->start();
}

void TfrmProgress::TimerShowTimer() {
    TimerShow->stop();
    done(QDialog::Accepted);
}

void TfrmProgress::DeleteIntermediate(bool report) {
    if (IntermediateFile.isEmpty())
        return;
    const QString file = IntermediateFile;
    IntermediateFile.clear();
    if (NameTaken(file) && !QFile::remove(file) && report)
        WarnAboutFile(this, "3", "Cannot delete intermediary file:", file);
}

void TfrmProgress::SetTotal(int percent) {
    ProgressBarTotal->setValue(percent);
    ShowProgressTitle(ProgressBarTotal->value());
}

void TfrmProgress::TimerConvTimer() {
    // A tick between the tool's end and the report of it reads nothing.
    if (!runner_->ProcessRunning())
        return;
    const bool hasRule = ProgressSourceOf(OutFormat) != ProgressSource::None;
    if (hasRule) {
        if (const std::optional<int> bar = runner_->ReadProgress(OutFormat))
            ProgressBar->setValue(*bar);
    }
    if (EncodePending)
        return;
    const QFileInfo output(TargetFile);
    if (output.isFile())
        lblOutputSize->setText(OutputSizeText(output.size()));
    if (hasRule && ProgressBar->value() > PhasePercent) {
        DoneUnits += ProgressBar->value() - PhasePercent;
        PhasePercent = ProgressBar->value();
        SetTotal(Percent(DoneUnits, TotalUnits));
    }
}

void TfrmProgress::btnStopClick() {
    StopRequested = true;
    if (runner_->ProcessRunning()) {
        runner_->TerminateProcess();
        runner_->StopProcess();
    }
    passRunning_ = false;
    DeleteIntermediate(true);
    done(QDialog::Rejected);
}

void TfrmProgress::reject() {
    if (ConversionRunning)
        btnStopClick();
    else
        QDialog::reject();
}

void TfrmProgress::btnSkipClick() {
    EncodePending = false;
    SkipRequested = true;
    if (runner_->ProcessRunning()) {
        runner_->TerminateProcess();
        runner_->StopProcess();
    }
}

void TfrmProgress::btnBackgrClick() {
    btnBackgrShowHint = true;
    mainWasVisible_ = frmMain->isVisible();
    if (mainWasVisible_)
        frmMain->showMinimized();
    showMinimized();
}

void TfrmProgress::RestoreFromBackground() {
    if (!btnBackgrShowHint)
        return;
    btnBackgrShowHint = false;
    if (!mainWasVisible_)
        return;
    if (frmMain->TrayIconTag == 1)
        frmMain->TrayIconRestore();
    else
        frmMain->showNormal();
}

void TfrmProgress::done(int result) {
    if (ConversionRunning)
        FormClose();
    QDialog::done(result);
}

void TfrmProgress::ScrollToCurrentRow() {
    QTableWidget* sg = frmMain->sg;
    const int rowHeight = sg->rowHeight(CurRow);
    if (rowHeight <= 0)
        return;
    const int visible = sg->viewport()->height() / rowHeight;
    const int top = qMax(0, sg->rowAt(0));
    if (sg->rowCount() > visible && top + visible - 2 < CurRow)
        SetTopRow(top + 3);
}

void TfrmProgress::SetTopRow(int row) {
    QTableWidget* sg = frmMain->sg;
    if (sg->rowCount() == 0)
        return;
    sg->scrollTo(sg->model()->index(qBound(0, row, sg->rowCount() - 1), 0),
                 QAbstractItemView::PositionAtTop);
}

void TfrmProgress::FormClose() {
    TimerShowWindow->stop();
    TimerShow->stop();
    TimerConv->stop();
    if (runner_->ProcessRunning()) {
        runner_->TerminateProcess();
        runner_->StopProcess();
    }
    passRunning_ = false;
    ConversionRunning = false;

    QTableWidget* sg = frmMain->sg;
    SetTopRow(SavedTopRow);
    if (frmOptions->chbPrClearGrid->isChecked() && !ConvertedRows.isEmpty()) {
        // From the bottom up, so each row number still names its row.
        for (auto row = ConvertedRows.crbegin(); row != ConvertedRows.crend(); ++row)
            sg->removeRow(*row);
        frmMain->RenumberRows(true);
        frmMain->EnsurePlaceholderRow();
    }
    RestoreProgramTitle();
    RestoreFromBackground();
    frmMain->SetListLocked(false);

    if (!StopRequested && !CurrentFileFailed && !SkipRequested)
        RunCompletionAction();
    frmMain->UpdateConvertCommands();
    frmMain->UpdateListCommands();
}

void TfrmProgress::RunCompletionAction() {
    switch (SelectorIndex(frmOptions->cbConvComplete, OptionDefaults::ConvComplete)) {
    case caFlashWindow:
        if (QApplication::activeWindow() != this)
            TheDesktop().FlashWindow(frmMain);
        break;
    case caOpenOutputFolder:
        OpenOutputFolder();
        break;
    case caBeep:
        TheDesktop().Beep();
        break;
    case caCloseProgram:
        frmMain->close();
        break;
    case caShutdown:
        // Closing the main window saves the settings and the list (its FormClose) before the
        // system is asked to power off; a close that was refused powers nothing off.
        if (frmMain->close())
            ShutdownComputer(false, true);
        break;
    case caNothing:
    default:
        break;
    }
}

void TfrmProgress::OpenOutputFolder() {
    if (TargetFile.isEmpty())
        return;
    if (QFileInfo(TargetFile).isFile())
        TheDesktop().ShowInFolder(TargetFile);
    else
        TheDesktop().OpenPath(QFileInfo(TargetFile).absolutePath());
}
