#pragma once

#include <QDialog>

// The rip job window.
class TfrmRipProgress : public QDialog {
    Q_OBJECT
public:
    TfrmRipProgress();
    ~TfrmRipProgress() override;

    void FormCreate();
};

extern TfrmRipProgress* frmRipProgress;
