#pragma once

#include "cd/RipJob.h"
#include "convert/ProgressView.h"

class QListWidget;

// The rip job window: the view of a RipJob over the ticked tracks of the rip window (or the
// whole disc as one track). It closes itself after the last track.
class TfrmRipProgress : public ProgressView {
    Q_OBJECT
public:
    TfrmRipProgress();
    ~TfrmRipProgress() override;

    // The job of the next showing; empty: the rip window's.
    void SetJob(RipJobSpec request) { spec_ = std::move(request); }
    RipJob* Job() const { return job_; }

    void FormCreate();
    // Sets the window's texts from the current language file.
    void ApplyLanguageTexts();
    void FormShow();
    void FormClose();
    // Before a job: both bars at 0, no sizes, no names, an empty log.
    void ResetView();

    void btnStopClick();
    void btnSkipClick();
    void btnBackgrClick();

    QListWidget* lbRippingProgress = nullptr; // the extraction log

    bool JobRunning = false;
    bool StopRequested = false;
    int SavedTopRow = 0; // of the rip window's grid at the start, restored at the close

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    // Esc and the close box stop the job.
    void reject() override;

private:
    void ConnectJob();
    void ShowPaths(const QString& source, const QString& output);
    void RunCompletion();
    // The run-end report; the window then waits for Close.
    void ShowReport();

    RipJob* job_ = nullptr;
    RipJobSpec spec_;
};

extern TfrmRipProgress* frmRipProgress;
