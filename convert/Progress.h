#pragma once

#include "convert/Commands.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>

class ProcessRunner;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// The conversion progress window and the conversion engine: it works through the ticked rows
// of the main window's list one file at a time, each file in one or two passes of the outside
// tools, and closes itself after the last row.
//
// Rows are the list's rows as TfrmMain counts them (from 0).
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    TfrmProgress();
    ~TfrmProgress() override;

    void FormCreate();
    void FormShow();
    void FormClose();

    void TimerShowWindowTimer();
    void TimerConvTimer();
    void TimerShowTimer();
    void btnStopClick();
    void btnSkipClick();
    void btnBackgrClick();

    // The engine.
    void ConvertNextFile();
    void StartDecoding(const Pass& pass);
    void StartEncoding(bool afterDecode);
    void ProcessFinished();
    void FinishConversion(bool success);

    // True while an outside tool of this run works on a pass.
    bool PassRunning() const { return passRunning_; }

    QLabel* lblSrcCapt = nullptr;
    QLabel* lblSrc = nullptr; // tool tip: the whole path
    QLabel* lblDestCapt = nullptr;
    QLabel* lblDest = nullptr; // tool tip: the whole path
    QLabel* lblActionCapt = nullptr;
    QLabel* lblAction = nullptr;
    QLabel* lblCurFileCapt = nullptr;
    QLabel* lblCurrentFile = nullptr; // "n/m"
    QLabel* lblOutSizeCapt = nullptr;
    QLabel* lblOutputSize = nullptr;
    QLabel* lblTotalProgr = nullptr;
    QProgressBar* ProgressBar = nullptr;      // the file
    QProgressBar* ProgressBarTotal = nullptr; // the run
    QPushButton* btnStop = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnBackgr = nullptr;
    bool btnBackgrShowHint = false;    // the program was sent to the background
    QTimer* TimerConv = nullptr;       // 500 ms: progress of the running pass
    QTimer* TimerShowWindow = nullptr; // 200 ms, once: the first row
    QTimer* TimerShow = nullptr;       // once: the close after the last row

    // Run state.
    int OutFormat = 0;
    int FilesToConvert = 0; // ticked rows at the start
    int FilesDone = 0;      // files started or passed over
    int CurRow = 0;
    int PrevRow = -1; // the row of the file worked on last; -1 before the first
    int SavedTopRow = 0;
    QList<int> ConvertedRows; // converted successfully, ascending
    QString AacExt;
    QString SourceFile, TargetFile;
    QString InFileArg, OutFileArg; // input and output of the current pass
    ToolCommand EncoderCmdLine;
    QString IntermediateFile; // the intermediate WAV this run made for the current file
    bool ConversionRunning = false;
    bool StopRequested = false;
    bool SkipRequested = false;
    bool CurrentFileFailed = false;
    bool EncodePending = false;
    bool ProgressIndeterminate = false;
    bool ParseProgress = false;

protected:
    void showEvent(QShowEvent* e) override;
    void customEvent(QEvent* e) override;
    void done(int result) override;
    // Esc and the close box stop the run.
    void reject() override;

private:
    bool StartRow(const QString& source);
    void EndOfFile();
    void GoOnAfterFile();
    void DeleteIntermediate(bool report);
    void ShowPaths(const QString& source, const QString& output);
    void SetFileBarIndeterminate(bool on);
    void SetTotal(int percent);
    void ScrollToCurrentRow();
    void SetTopRow(int row);
    void RestoreFromBackground();
    void RunCompletionAction();
    void OpenOutputFolder();
    void RefuseRow(const QString& source);

    std::unique_ptr<ProcessRunner> runner_;
    bool passRunning_ = false;
    bool nextPassIndeterminate_ = false;
    bool formatRefused_ = false;
    bool mainWasVisible_ = false;
};

extern TfrmProgress* frmProgress;

// Encoder switch strings, built by the options dialog at start and by its OK; every switch in
// them begins with a blank.
extern QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches,
    WvSwitches, AacSwitches;

// Progress of a whole run in units (100 per one-pass file, 200 per two-pass file), shared by
// both progress windows.
extern int TotalUnits;
extern int DoneUnits;
// File-bar position already counted into the run's done units; a new pass starts from 0.
extern int PhasePercent;

// How a row of a list came out; each is drawn as a gradient between two colours.
enum class RowOutcome { Converting, Converted, SourceMissing };
QColor RowColour(RowOutcome outcome);
QColor RowEndColour(RowOutcome outcome);
void ColourRow(QTableWidget* grid, int row, RowOutcome outcome);

// The run's total progress in the program's title and the tray icon's hint, as
// "37% Complete - Sonivale"; RestoreProgramTitle puts the program's name back.
void ShowProgressTitle(int percent);
void RestoreProgramTitle();

// Asks the system to power the computer off (or restart it); true when it accepted.
// `force` closes applications without asking where the system offers that.
bool ShutdownComputer(bool reboot, bool force);
