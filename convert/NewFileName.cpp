/*
 * Builds and drives the modal dialog asked about when an output name already exists. The one
 * dialog in frmNewFileName is reused for every file, so its radio choice, its "Don't show" tick
 * and the enabled state of Overwrite carry from one call to the next. AskNewFileName fills in a
 * proposed numbered name and shows the dialog unless a kept answer applies. It then turns the
 * checked radio into an OutputName. OK and the close box both pass through btnOKClick, which keeps
 * the dialog open while a typed new name is unusable.
 */
#include "convert/NewFileName.h"

#include "common/Shared.h"
#include "common/TextTable.h"
#include "convert/Messages.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

// AskNewFileName reads this pointer without checking it, so the dialog must be created before the
// first file is named.
TfrmNewFileName* frmNewFileName = nullptr;

TfrmNewFileName::TfrmNewFileName() {
    setObjectName(QStringLiteral("frmNewFileName"));
    setWindowTitle(QStringLiteral("Output file name"));
    setModal(true);
    setFixedWidth(420);

    auto* layout = new QVBoxLayout(this);
    PanelAction = new QGroupBox(QStringLiteral("Output file already exist. Select action"), this);
    auto* panel = new QVBoxLayout(PanelAction);
    rbOverwrite = new QRadioButton(QStringLiteral("Overwrite"), PanelAction);
    rbSkip = new QRadioButton(QStringLiteral("Skip"), PanelAction);
    rbNewName = new QRadioButton(QStringLiteral("Use new name:"), PanelAction);
    edNewName = new QLineEdit(PanelAction);
    panel->addWidget(rbOverwrite);
    panel->addWidget(rbSkip);
    panel->addWidget(rbNewName);
    panel->addWidget(edNewName);
    layout->addWidget(PanelAction);

    chbDontShow =
        new QCheckBox(QStringLiteral("Don't show this dialog during current conversion"), this);
    layout->addWidget(chbDontShow);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);

    rbNewName->setChecked(true);
    // Each radio's click re-runs rbNewNameClick, so the edit box is enabled only while "Use new
    // name" is chosen. setChecked from code emits no click, which is why AskNewFileName syncs the
    // box itself before showing.
    for (QRadioButton* rb : {rbOverwrite, rbSkip, rbNewName})
        connect(rb, &QRadioButton::clicked, this, &TfrmNewFileName::rbNewNameClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewFileName::btnOKClick);
}

TfrmNewFileName::~TfrmNewFileName() = default;

// Keys "1", "3" to "6", then the panel's header "2"; the dialog widens for longer texts.
void TfrmNewFileName::ApplyLanguageTexts() {
    const char* S = "DestExist";
    ApplyTextTable({
        {S, "1", "Output file name", CaptionOf(this)},
        {S, "3", "Overwrite", TextOf(rbOverwrite)},
        {S, "4", "Skip", TextOf(rbSkip)},
        {S, "5", "Use new name:", TextOf(rbNewName)},
        {S, "6", "Don't show this dialog during current conversion", TextOf(chbDontShow)},
        {S, "2", "Output file already exist. Select action", TitleOf(PanelAction)},
    });
    // The layout must be redone first so that sizeHint reflects the new texts; the width never
    // falls below the constructor's 420.
    LayOutAnew(this);
    setFixedWidth(std::max(420, layout()->sizeHint().width()));
}

void TfrmNewFileName::FormCreate() {}

void TfrmNewFileName::rbNewNameClick() {
    edNewName->setEnabled(rbNewName->isChecked());
}

bool TfrmNewFileName::NewNameUsable(const QString& name) {
    return !name.isEmpty() && QDir::isAbsolutePath(name) && !NameTaken(name);
}

bool TfrmNewFileName::AnswerKept() const {
    return chbDontShow->isChecked();
}

void TfrmNewFileName::btnOKClick() {
    // Only a new name is checked; Overwrite and Skip always close the dialog. On a refusal the
    // dialog stays open with the name ready to edit.
    if (rbNewName->isChecked() && !NewNameUsable(edNewName->text())) {
        ShowMessageBox(this,
                       StringsText("20", "File already exist. Please, enter another file name"),
                       AppCaption, MsgIcon::Error);
        edNewName->setFocus();
        return;
    }
    accept();
}

void TfrmNewFileName::reject() {
    // Because Esc arrives here, an unusable new name also keeps the dialog open on Esc; the dialog
    // closes only through accept.
    btnOKClick();
}

OutputName AskNewFileName(const QString& folder, const QString& baseName, const QString& extension,
                          const QString& source, QWidget* parent, const QString& existing) {
    TfrmNewFileName* dlg = frmNewFileName;
    // Worked out afresh on each call from what is on disk. For example, with "/out/song.mp3" taken
    // and "/out/song[2].mp3" free, the proposal is "/out/song[2].mp3".
    const QString proposed = NumberedName(folder, baseName, extension);
    dlg->edNewName->setText(proposed);

    // "Overwrite" is never the answer for a file whose output would be its own source, also
    // when it was the choice kept from an earlier file.
    const bool overwriteRefused = !dlg->rbOverwrite->isEnabled() && dlg->rbOverwrite->isChecked();
    if (overwriteRefused)
        dlg->rbNewName->setChecked(true);
    // The dialog is shown when no answer is kept, or when a kept Overwrite cannot apply to this
    // file, so the user chooses again.
    if (!dlg->AnswerKept() || overwriteRefused) {
        dlg->rbNewNameClick();
        dlg->exec();
    }

    if (dlg->rbSkip->isChecked())
        return {QString(), true};
    const QString asked = existing.isEmpty() ? folder + baseName + extension : existing;
    // If the old output cannot be replaced, the file gets the next numbered name without another
    // question.
    if (dlg->rbOverwrite->isChecked() && !SameFile(asked, source)) {
        if (CanReplaceOutput(asked, parent))
            return {asked, false};
        return {NumberedName(folder, baseName, extension), false};
    }
    // A kept answer takes the name proposed now; a typed one was checked by OK.
    const QString name = dlg->edNewName->text();
    // The fallback matters for a kept answer whose name was taken meanwhile, for instance by the
    // previous file's output.
    return {TfrmNewFileName::NewNameUsable(name) ? name : proposed, false};
}
