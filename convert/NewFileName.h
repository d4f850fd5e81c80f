#pragma once

#include "convert/OutputNaming.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The dialog for an existing output file. It keeps its radio choice, "Don't show" and the
// enabled state of "Overwrite" from one showing to the next; a run start unticks "Don't show".
class TfrmNewFileName : public QDialog {
    Q_OBJECT
public:
    TfrmNewFileName();
    ~TfrmNewFileName() override;

    void FormCreate();
    void rbNewNameClick();
    void btnOKClick();
    // Sets the dialog's texts from the current language file.
    void ApplyLanguageTexts();

    // A name typed for the output is refused when it is empty, relative or already taken.
    static bool NewNameUsable(const QString& name);
    // "Don't show" is ticked: the choice shown last answers for the rest of the run.
    bool AnswerKept() const;

    QGroupBox* PanelAction = nullptr;
    QRadioButton* rbOverwrite = nullptr;
    QRadioButton* rbSkip = nullptr;
    QRadioButton* rbNewName = nullptr;
    QLineEdit* edNewName = nullptr;
    QCheckBox* chbDontShow = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    // Esc and the close box answer as OK does: the choice shown is applied.
    void reject() override;
};

extern TfrmNewFileName* frmNewFileName;

// Settles the output folder + baseName + extension, which exists: shows the dialog unless a
// kept answer applies, then skips the file, overwrites the existing output or takes the new
// name, the first free numbered one of baseName proposed. `existing`, when given, is the name
// asked about instead (itself a numbered one). `source` is never overwritten.
OutputName AskNewFileName(const QString& folder, const QString& baseName, const QString& extension,
                          const QString& source, QWidget* parent, const QString& existing = {});
