#pragma once

#include <QDialog>

// The dialog for an existing output file.
class TfrmNewFileName : public QDialog {
    Q_OBJECT
public:
    TfrmNewFileName();
    ~TfrmNewFileName() override;

    void FormCreate();
};

extern TfrmNewFileName* frmNewFileName;
