#include "cd/RipProgress.h"

#include "cd/RipTexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRipProgress* frmRipProgress = nullptr;

namespace {

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TfrmRipProgress::TfrmRipProgress() {
    setObjectName(QStringLiteral("frmRipProgress"));
    setWindowTitle(RipText("Strings", "23", "Ripping..."));
    setModal(true);
    resize(460, 330);

    lblSrcCapt = NamedLabel(this, "lblSrcCapt", RipText("Progress", "2", "Source file:"));
    lblSrc = NamedLabel(this, "lblSrc");
    lblDestCapt = NamedLabel(this, "lblDestCapt", RipText("Progress", "3", "Output file:"));
    lblDest = NamedLabel(this, "lblDest");
    lblActionCapt = NamedLabel(this, "lblActionCapt", RipText("Progress", "4", "Current action:"));
    lblAction = NamedLabel(this, "lblAction", QStringLiteral("Ripping..."));
    lblCurFileCapt = NamedLabel(this, "lblCurFileCapt", RipText("Progress", "9", "Current file:"));
    lblCurrentFile = NamedLabel(this, "lblCurrentFile");
    lblOutSizeCapt = NamedLabel(this, "lblOutSizeCapt", RipText("Progress", "10", "Output size:"));
    lblOutputSize = NamedLabel(this, "lblOutputSize");
    lblTotalProgr = NamedLabel(this, "lblTotalProgr", RipText("Progress", "5", "Total progress:"));
    for (QLabel* value : {lblSrc, lblDest, lblAction})
        value->setMinimumWidth(120);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBarTotal = new QProgressBar(this);
    ProgressBarTotal->setObjectName(QStringLiteral("ProgressBarTotal"));
    ProgressBarTotal->setRange(0, 100);
    lbRippingProgress = new QListWidget(this);
    lbRippingProgress->setObjectName(QStringLiteral("lbRippingProgress"));
    lbRippingProgress->setSelectionMode(QAbstractItemView::NoSelection);

    btnStop = new QPushButton(RipText("Progress", "6", "Stop converting"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnSkip = new QPushButton(RipText("Progress", "12", "Skip current"), this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    btnBackgr = new QPushButton(RipText("Progress", "11", "Background"), this);
    btnBackgr->setObjectName(QStringLiteral("btnBackgr"));
    for (QPushButton* b : {btnStop, btnSkip, btnBackgr})
        b->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(lblSrcCapt, 0, 0);
    fields->addWidget(lblSrc, 0, 1, 1, 3);
    fields->addWidget(lblDestCapt, 1, 0);
    fields->addWidget(lblDest, 1, 1, 1, 3);
    fields->addWidget(lblActionCapt, 2, 0);
    fields->addWidget(lblAction, 2, 1, 1, 3);
    fields->addWidget(lblCurFileCapt, 3, 0);
    fields->addWidget(lblCurrentFile, 3, 1);
    fields->addWidget(lblOutSizeCapt, 3, 2);
    fields->addWidget(lblOutputSize, 3, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStop);
    buttons->addWidget(btnSkip);
    buttons->addWidget(btnBackgr);
    auto* main = new QVBoxLayout(this);
    main->addLayout(fields);
    main->addWidget(ProgressBar);
    main->addWidget(lblTotalProgr);
    main->addWidget(ProgressBarTotal);
    main->addWidget(lbRippingProgress, 1);
    main->addLayout(buttons);
    ResetView();
}

TfrmRipProgress::~TfrmRipProgress() = default;

void TfrmRipProgress::FormCreate() {}

void TfrmRipProgress::ResetView() {
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBarTotal->setValue(0);
    lblOutputSize->setText(QStringLiteral("--"));
    lblSrc->setText(QStringLiteral("..."));
    lblDest->setText(QStringLiteral("..."));
    lblDest->setToolTip(QString());
    lbRippingProgress->clear();
}
