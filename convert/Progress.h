#pragma once

#include "convert/ConversionHost.h"
#include "convert/ConversionRun.h"
#include "convert/ProgressView.h"
#include "platform/Desktop.h"

#include <QList>
#include <QString>
#include <functional>

class QTableWidget;

// The conversion progress window: the view of a ConversionRun over the ticked rows of its
// host's list. It closes itself after the last row and then ends the run for the host.
//
// Rows are the host's list rows (from 0).
class TfrmProgress : public ProgressView {
    Q_OBJECT
public:
    TfrmProgress();
    ~TfrmProgress() override;

    // The job of the next showing; its items carry the host's rows.
    void SetJob(ConversionJob job) { job_ = std::move(job); }
    ConversionRun* Run() const { return run_; }
    // The paths of the file being converted, shortened in the middle when their labels are too
    // narrow; the tool tips hold them whole.
    void ShowPaths(const QString& source, const QString& output);

    void FormCreate();
    void FormShow();
    void FormClose();

    void btnStopClick();
    void btnSkipClick();
    void btnBackgrClick();

    // True while a pass of the run works: an outside tool or an in-process WMA pass.
    bool PassRunning() const;

    // Sets the window's texts from the current language file and places the controls again.
    void ApplyLanguageTexts();

    // Shown-run state.
    int SavedTopRow = 0;
    QList<int> ConvertedRows; // converted successfully, ascending
    bool ConversionRunning = false;
    bool StopRequested = false;
    bool LastFileSucceeded = false;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    // Esc and the close box stop the run.
    void reject() override;

private:
    void ConnectRun();
    void LayOutTexts();
    void RunCompletionAction();
    void OpenOutputFolder();

    ConversionRun* run_ = nullptr;
    ConversionJob job_;
};

extern TfrmProgress* frmProgress;

// The colours of each row outcome, and a row of `grid` painted with them.
QColor RowColour(RowOutcome outcome);
QColor RowEndColour(RowOutcome outcome);
void ColourRow(QTableWidget* grid, int row, RowOutcome outcome);
// A row of `grid` painted in a gradient from `top` to `end`.
void PaintRow(QTableWidget* grid, int row, const QColor& top, const QColor& end);

// The run's total progress as the program's title shows it: "37% Complete - Sonivale".
QString ProgressTitle(int percent);
// Shows it in the title of the window that hosts conversions (and its tray hint), if any.
void ShowProgressTitle(int percent);
// The window that hosts conversions (the main window), or null when there is none.
ConversionHost* FindConversionHost();

// Scrolls `grid` on by three rows when `row` comes within two rows of the bottom of its view.
void ScrollGridToRow(QTableWidget* grid, int row);
void SetGridTopRow(QTableWidget* grid, int row);

// The completion action `action` (an item of cbConvComplete) after a run that ended well:
// `runWindowActive` when a window of the run is the active one (nothing flashes then).
void RunCompletion(int action, ConversionHost& host, bool runWindowActive,
                   const std::function<void()>& openOutputFolder);

// Asks the system to power the computer off (or restart it); `answer` is called once with the
// outcome, within kPowerServiceWaitMs. `force` closes applications without asking where the
// system offers that.
void ShutdownComputer(bool reboot, bool force, PowerAnswer answer);
// What the user is told when the computer was not powered off: the power service was missing,
// refused (in its words), or did not answer.
QString ShutdownFailureText(const PowerOutcome& power);
