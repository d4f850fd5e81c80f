#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

// The rip job window: extracts each ticked track of the rip window (or the whole disc as one
// track), encodes it and names and tags the output from the disc's entry.
class TfrmRipProgress : public QDialog {
    Q_OBJECT
public:
    TfrmRipProgress();
    ~TfrmRipProgress() override;

    void FormCreate();
    // Before a job: both bars at 0, no sizes, no names, an empty log.
    void ResetView();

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
};

extern TfrmRipProgress* frmRipProgress;
