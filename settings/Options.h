#pragma once

#include <QDialog>

// The options dialog.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    TfrmOptions();
    ~TfrmOptions() override;

    void FormCreate();

    // The page the dialog opens at its next show (the tag of its page list).
    int ListViewTag = -1;
};

extern TfrmOptions* frmOptions;
