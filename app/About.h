#pragma once

#include <QDialog>

// The about box.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout();
    ~TfrmAbout() override;

    void FormCreate();
};

extern TfrmAbout* frmAbout;
