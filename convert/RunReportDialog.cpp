#include "convert/RunReportDialog.h"

#include "common/Shared.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum Column { colFile, colWhat, colWhy, colCount };

// Share of the screen's free area the dialog may take at most.
constexpr double kMaxScreenShare = 0.85;
constexpr int kMinWidth = 560;
constexpr int kMinHeight = 260;

// Room around a cell's text, as the style leaves it.
constexpr int kCellMargin = 4;

// A path as the file column shows it: the file's name whole, broken over lines where the
// column is narrower, and the folder below it shortened in its middle. Rows of files from one
// folder differ in their names, and the names are what must be read.
struct FileCell {
    QString name;
    QString folder; // elided, empty for a bare name
};

FileCell LayOutFileCell(const QString& path, const QFontMetrics& metrics, int width) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    FileCell cell{path.mid(slash + 1), {}};
    if (slash >= 0)
        cell.folder = metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, width);
    return cell;
}

constexpr int kNameFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

class FileCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString path = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect area = opt.rect.adjusted(kCellMargin, kCellMargin / 2, -kCellMargin, 0);
        const FileCell cell = LayOutFileCell(path, opt.fontMetrics, area.width());
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect used;
        painter->drawText(area, kNameFlags, cell.name, &used);
        if (!cell.folder.isEmpty()) {
            QColor dim = painter->pen().color();
            dim.setAlphaF(0.65f);
            painter->setPen(dim);
            painter->drawText(area.adjusted(0, used.height(), 0, 0), Qt::AlignLeft | Qt::AlignTop,
                              cell.folder);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int width = std::max(1, opt.rect.width() - 2 * kCellMargin);
        const FileCell cell = LayOutFileCell(opt.text, opt.fontMetrics, width);
        const QRect name =
            opt.fontMetrics.boundingRect(QRect(0, 0, width, 100000), kNameFlags, cell.name);
        const int lines = cell.folder.isEmpty() ? 0 : opt.fontMetrics.lineSpacing();
        return {opt.fontMetrics.horizontalAdvance(cell.name) + 2 * kCellMargin,
                name.height() + lines + kCellMargin};
    }
};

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
    sgReport->setItemDelegateForColumn(colFile, new FileCellDelegate(sgReport));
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
    // The file column takes what the longest name needs, from a quarter to a half of the list;
    // the reason wraps in what is left.
    const int listWidth = width - 2 * layout()->contentsMargins().left() - 4;
    int nameWidth = 0;
    for (const RunReportRow& row : report_)
        nameWidth = std::max(nameWidth, sgReport->fontMetrics().horizontalAdvance(
                                            row.file.mid(row.file.lastIndexOf('/') + 1)));
    sgReport->setColumnWidth(
        colFile, std::clamp(nameWidth + 2 * kCellMargin + 2, listWidth / 4, listWidth / 2));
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

QStringList RunReportDialog::FileCellLines(int row) const {
    const QString path = sgReport->item(row, colFile)->text();
    const FileCell cell = LayOutFileCell(path, sgReport->fontMetrics(),
                                         sgReport->columnWidth(colFile) - 2 * kCellMargin);
    return cell.folder.isEmpty() ? QStringList{cell.name} : QStringList{cell.name, cell.folder};
}

void RunReportDialog::CopyReport() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(RunReportText(report_));
}
