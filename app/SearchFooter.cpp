/*
 * Builds the search bar's controls into a frame and searches the file grid's name and folder
 * columns for the typed text, ignoring case. A delegate installed on the grid asks the footer,
 * each time a cell is painted, whether its row is highlighted, so the highlight follows the
 * current text and checkbox without keeping a list of matches. Find walks the rows from the
 * current one in either direction, going round at the ends, and selects the first match. Typing
 * repaints the highlight and, with the autosearch action checked, searches from the current row
 * itself.
 */
#include "app/SearchFooter.h"

#include "app/Main.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

namespace {

const QColor kHighlight(255, 240, 120);

// Paints the highlight under the matching rows, so the rows' own colours stay untouched.
class HighlightDelegate : public QStyledItemDelegate {
public:
    // The footer must outlive this delegate, since paint calls back into it for every cell.
    HighlightDelegate(const TSearchFooter* footer, QObject* parent)
        : QStyledItemDelegate(parent), footer_(footer) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // This is asked cell by cell, so RowMatches runs again for each painted cell of a row.
        if (footer_->IsHighlighted(index.row()))
            painter->fillRect(option.rect, kHighlight);
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    const TSearchFooter* footer_;
};

QToolButton* AddButton(QFrame* footer, QHBoxLayout* layout, const QString& text,
                       const QString& hint) {
    auto* button = new QToolButton(footer);
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // Never narrower than its text.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addWidget(button);
    return button;
}

} // namespace

// The order of the addWidget calls gives the bar's order from left to right. The search field's
// stretch of 1 gives it the spare width. setItemDelegate replaces the grid's delegate.
TSearchFooter::TSearchFooter(QFrame* footer, QTableWidget* grid, QAction* autosearch)
    : QObject(footer), grid_(grid), autosearch_(autosearch) {
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(2, 2, 2, 2);
    btnClose = AddButton(footer, layout, QStringLiteral("x"), QStringLiteral("Close"));
    btnClose->setIcon(footer->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    edSearch = new QLineEdit(footer);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    layout->addWidget(edSearch, 1);
    btnFindNext = AddButton(footer, layout, QStringLiteral("Find next"),
                            QStringLiteral("Find next occurence"));
    btnFindPrevious = AddButton(footer, layout, QStringLiteral("Find previous"),
                                QStringLiteral("Find previous occurence"));
    cbHighlight = new QCheckBox(QStringLiteral("Highlight"), footer);
    cbHighlight->setToolTip(QStringLiteral("Highlight occurences"));
    cbHighlight->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addWidget(cbHighlight);

    grid_->setItemDelegate(new HighlightDelegate(this, grid_));

    connect(btnClose, &QToolButton::clicked, this, &TSearchFooter::closeRequested);
    connect(btnFindNext, &QToolButton::clicked, this, &TSearchFooter::FindNext);
    connect(btnFindPrevious, &QToolButton::clicked, this, &TSearchFooter::FindPrevious);
    connect(edSearch, &QLineEdit::returnPressed, this, &TSearchFooter::FindNext);
    connect(edSearch, &QLineEdit::textChanged, this, &TSearchFooter::TextEdited);
    // Toggling Highlight only needs a repaint, because the delegate decides at paint time;
    // qOverload picks the update overload without parameters.
    connect(cbHighlight, &QCheckBox::toggled, grid_->viewport(), qOverload<>(&QWidget::update));
}

// Empty text matches no row, so with an empty field Find returns false and nothing is highlighted.
// Cells without an item are passed over.
bool TSearchFooter::RowMatches(int row) const {
    const QString text = edSearch->text();
    if (text.isEmpty())
        return false;
    for (int col : {int(colName), int(colFolder)}) {
        const QTableWidgetItem* item = grid_->item(row, col);
        if (item && item->text().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool TSearchFooter::IsHighlighted(int row) const {
    return cbHighlight->isChecked() && RowMatches(row);
}

bool TSearchFooter::FindNext() {
    return Find(1, false);
}

bool TSearchFooter::FindPrevious() {
    return Find(-1, false);
}

// step is 1 or -1. includeCurrent lets the current row be the first candidate, which the search
// while typing uses.
bool TSearchFooter::Find(int step, bool includeCurrent) {
    const int rows = grid_->rowCount();
    if (rows == 0)
        return false;
    int current = grid_->currentRow();
    // With no current row, the start is the row just before the first in search order. For
    // example, forward over 5 rows starts from 4, so i = 1 tries row 0 and row 4 comes last.
    if (current < 0) {
        // Without a current row the search starts at the first (last) row.
        current = step > 0 ? rows - 1 : 0;
        includeCurrent = false;
    }
    // Exactly rows candidates are tried, so each row is checked once. Without includeCurrent the
    // current row comes last: 5 rows, current 2, forward gives 3, 4, 0, 1, 2.
    const int first = includeCurrent ? 0 : 1;
    for (int i = first; i < first + rows; ++i) {
        // Adding rows before the second modulo keeps backward steps non-negative: current 0, step
        // -1, i 1 gives (-1 % 5 + 5) % 5 = 4.
        const int row = ((current + step * i) % rows + rows) % rows;
        if (RowMatches(row)) {
            grid_->setCurrentCell(row, colName);
            grid_->selectRow(row);
            grid_->scrollToItem(grid_->item(row, colName));
            return true;
        }
    }
    return false;
}

void TSearchFooter::TextEdited() {
    if (cbHighlight->isChecked())
        grid_->viewport()->update();
    // Searching from the current row itself keeps a row selected while it still matches the longer
    // text.
    if (autosearch_->isChecked())
        Find(1, true);
}
