#pragma once

#include "cd/RipJob.h"

#include <QDialog>

class ConversionHost;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

// The rip job window: the view of a RipJob over the ticked tracks of the rip window (or the
// whole disc as one track). It closes itself after the last track.
class TfrmRipProgress : public QDialog {
    Q_OBJECT
public:
    TfrmRipProgress();
    ~TfrmRipProgress() override;

    // The window whose title shows the progress and which the completion action concerns.
    void SetHost(ConversionHost* host) { host_ = host; }
    // The job of the next showing; empty: the rip window's.
    void SetJob(RipJobSpec request) { spec_ = std::move(request); }
    RipJob* Job() const { return job_; }

    void FormCreate();
    void FormShow();
    void FormClose();
    // Before a job: both bars at 0, no sizes, no names, an empty log.
    void ResetView();

    void btnStopClick();
    void btnSkipClick();
    void btnBackgrClick();
    void TimerShowTimer();

    QLabel* lblSrcCapt = nullptr;
    QLabel* lblSrc = nullptr;
    QLabel* lblDestCapt = nullptr;
    QLabel* lblDest = nullptr; // tool tip: the whole path
    QLabel* lblActionCapt = nullptr;
    QLabel* lblAction = nullptr;
    QLabel* lblCurFileCapt = nullptr;
    QLabel* lblCurrentFile = nullptr; // "n/m"
    QLabel* lblOutSizeCapt = nullptr;
    QLabel* lblOutputSize = nullptr;
    QLabel* lblTotalProgr = nullptr;
    QProgressBar* ProgressBar = nullptr;      // the track
    QProgressBar* ProgressBarTotal = nullptr; // the job
    QListWidget* lbRippingProgress = nullptr; // the extraction log
    QPushButton* btnStop = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnBackgr = nullptr;
    bool btnBackgrShowHint = false; // the program was sent to the background
    QTimer* TimerShow = nullptr;    // once: the close after the last track

    bool JobRunning = false;
    bool StopRequested = false;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    // Esc and the close box stop the job.
    void reject() override;

private:
    void ConnectJob();
    void ShowPaths(const QString& source, const QString& output);
    void SetTotal(int percent);
    void RestoreFromBackground();
    void RunCompletion();

    RipJob* job_ = nullptr;
    ConversionHost* host_ = nullptr;
    RipJobSpec spec_;
    bool hostWasVisible_ = false;
};

extern TfrmRipProgress* frmRipProgress;
