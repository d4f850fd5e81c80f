#pragma once

#include <QDialog>

// The rip window.
class TfrmRipCD : public QDialog {
    Q_OBJECT
public:
    TfrmRipCD();
    ~TfrmRipCD() override;

    void FormCreate();
};

extern TfrmRipCD* frmRipCD;
