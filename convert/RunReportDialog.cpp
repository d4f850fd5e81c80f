#include "convert/RunReportDialog.h"

#include "common/Shared.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum Column { colFile, colWhat, colWhy, colCount };

// Share of the screen's free area the dialog may take at most.
constexpr double kMaxScreenShare = 0.85;
constexpr int kMinWidth = 560;
constexpr int kMinHeight = 260;

QTableWidgetItem* PlainItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Tool tips read HTML: the text is escaped so that it shows as it is.
    item->setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
                     QStringLiteral("</p>"));
    return item;
}

} // namespace

RunReportDialog::RunReportDialog(QWidget* parent, const QString& title, const RunReport& report)
    : QDialog(parent), report_(report) {
    setWindowTitle(title);
    setSizeGripEnabled(true);

    lblSummary = new QLabel(RunReportSummary(report_), this);
    lblSummary->setTextFormat(Qt::PlainText);
    lblSummary->setWordWrap(true);
    QFont bold = lblSummary->font();
    bold.setBold(true);
    lblSummary->setFont(bold);

    sgReport = new QTableWidget(0, colCount, this);
    sgReport->setHorizontalHeaderLabels({LangText("Progress", "100", "File"),
                                         LangText("Progress", "101", "What happened"),
                                         LangText("Progress", "102", "Why")});
    sgReport->verticalHeader()->hide();
    sgReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgReport->setWordWrap(true);
    sgReport->setTextElideMode(Qt::ElideMiddle);
    sgReport->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    sgReport->setAlternatingRowColors(true);
    sgReport->horizontalHeader()->setStretchLastSection(true);
    sgReport->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FillRows();

    auto* buttons = new QDialogButtonBox(this);
    btnCopy = buttons->addButton(LangText("Progress", "103", "Copy"), QDialogButtonBox::ActionRole);
    btnOK = buttons->addButton(LangText("Progress", "104", "OK"), QDialogButtonBox::AcceptRole);
    btnOK->setDefault(true);
    connect(btnCopy, &QPushButton::clicked, this, &RunReportDialog::CopyReport);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(sgReport, 1);
    layout->addWidget(buttons);

    FitToScreen();
    // Wrapped reasons take more lines in a narrower column.
    connect(sgReport->horizontalHeader(), &QHeaderView::sectionResized, sgReport,
            [this] { sgReport->resizeRowsToContents(); });
}

void RunReportDialog::FillRows() {
    sgReport->setRowCount(int(report_.size()));
    for (int row = 0; row < int(report_.size()); ++row) {
        const RunReportRow& r = report_[std::size_t(row)];
        sgReport->setItem(row, colFile, PlainItem(r.file));
        sgReport->setItem(row, colWhat, PlainItem(RunOutcomeText(r.outcome)));
        sgReport->setItem(row, colWhy, PlainItem(r.reason));
    }
    sgReport->resizeColumnToContents(colWhat);
}

// As large as the rows want, within the free area of the screen; the list scrolls the rest.
void RunReportDialog::FitToScreen() {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int maxWidth = std::max(1, int(free.width() * kMaxScreenShare));
    const int maxHeight = std::max(1, int(free.height() * kMaxScreenShare));
    setMaximumSize(free.size());

    const int width = std::min(maxWidth, std::max(kMinWidth, free.width() * 7 / 10));
    // The file column takes a third of the list; the reason wraps in what is left.
    const int listWidth = width - 2 * layout()->contentsMargins().left() - 4;
    sgReport->setColumnWidth(colFile, listWidth / 3);
    sgReport->resizeRowsToContents();

    int rowsHeight = 0;
    for (int row = 0; row < sgReport->rowCount(); ++row)
        rowsHeight += sgReport->rowHeight(row);
    const int chrome = sizeHint().height() - sgReport->sizeHint().height();
    const int wanted = chrome + sgReport->horizontalHeader()->height() + rowsHeight +
                       2 * sgReport->frameWidth() + 8;
    resize(width, std::clamp(wanted, std::min(kMinHeight, maxHeight), maxHeight));
}

// The last column takes its width only when laid out: wrap the reasons again in it.
void RunReportDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    sgReport->resizeRowsToContents();
}

void RunReportDialog::CopyReport() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(RunReportText(report_));
}
