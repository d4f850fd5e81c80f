/*
 * Builds the named controls of the options dialog and places them in layouts. Each panel gets one
 * vertical column, created on first use by ColumnOf. MakeGroup adds a group to its parent's column
 * and gives the group a column of its own, and AddRow stacks horizontal rows of controls in a
 * column. EndColumn adds the trailing stretch, so it belongs after a panel's last row.
 */
#include "settings/OptionWidgets.h"

#include "common/TextTable.h"
#include "settings/UpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace {

// The fixed width of each up-down, which RowOf places against its edit with no gap.
constexpr int UpDownWidth = 17;
// The space RowOf puts between neighbouring controls.
constexpr int Gap = 6;

template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

QVBoxLayout* ColumnOf(QWidget* panel) {
    // A panel keeps the column it got first, so repeated calls add to one layout and keep its
    // margins.
    if (auto* column = qobject_cast<QVBoxLayout*>(panel->layout()))
        return column;
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(4);
    // Group boxes get larger insets than plain panels, so their contents clear the caption and the
    // frame.
    if (qobject_cast<QGroupBox*>(panel))
        column->setContentsMargins(10, 6, 10, 8);
    else
        column->setContentsMargins(6, 6, 6, 6);
    return column;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption) {
    auto* g = Named(new QGroupBox(caption, parent), name);
    ColumnOf(parent)->addWidget(g);
    // Creates the group's column now, so its group margins are set before any row is added.
    ColumnOf(g);
    return g;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    return Named(TextLabel(text, parent), name);
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& text) {
    return Named(new QCheckBox(text, parent), name);
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text, bool checked) {
    auto* r = Named(new QRadioButton(text, parent), name);
    r->setChecked(checked);
    return r;
}

QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int designWidth, int digits,
                          int maxLength) {
    auto* e = Named(new QLineEdit(parent), name);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    // The digits, the edit's own margins and its frame.
    QStyleOptionFrame option;
    option.initFrom(e);
    // The width of `digits` zeros plus 6 pixels of text margin; the style then adds its frame.
    // With a designWidth of 40 and a needed width of 35, the edit stays 40 wide.
    const QSize text(e->fontMetrics().horizontalAdvance(QString(digits, '0')) + 4 + 2,
                     e->fontMetrics().height());
    const int needed = e->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, e).width();
    e->setFixedWidth(std::max(designWidth, needed));
    return e;
}

UpDown* MakeUpDown(QWidget* parent, const char* name, QLineEdit* edit, int min, int max,
                   int position, int increment) {
    auto* u = Named(new UpDown(edit, min, max, position, parent, increment), name);
    u->setFixedWidth(UpDownWidth);
    // An Ignored vertical policy lets the up-down take the row's height rather than its own size
    // hint.
    u->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    return u;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int minWidth,
                    int index, int rowsShown) {
    auto* c = Named(new QComboBox(parent), name);
    c->addItems(items);
    c->setMaxVisibleItems(rowsShown);
    c->setCurrentIndex(index);
    c->setMinimumWidth(minWidth);
    // The list grows to fit its widest item but never shrinks below minWidth.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QSlider* MakeTrackBar(QWidget* parent, const char* name, int position) {
    auto* t = Named(new QSlider(Qt::Horizontal, parent), name);
    // The range 0 to 17 gives 18 positions, with one page step and one tick per position.
    t->setRange(0, 17);
    t->setPageStep(1);
    t->setTickInterval(1);
    t->setTickPosition(QSlider::TicksBelow);
    t->setValue(position);
    return t;
}

QHBoxLayout* RowOf(std::initializer_list<QWidget*> controls, int indent, bool stretchLast) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    if (indent > 0)
        row->addSpacing(indent);
    bool first = true;
    for (QWidget* c : controls) {
        // An up-down gets no gap, so {label, edit, upDown} becomes label, 6 pixels, edit, upDown.
        if (!first && !qobject_cast<UpDown*>(c))
            row->addSpacing(Gap);
        // Only the last control can take stretch 1, and only when stretchLast is set.
        row->addWidget(c, c == *(controls.end() - 1) && stretchLast ? 1 : 0);
        first = false;
    }
    // Without a stretching last control, a trailing stretch keeps the controls packed to the left.
    if (!stretchLast)
        row->addStretch(1);
    return row;
}

void AddRow(QWidget* panel, std::initializer_list<QWidget*> controls, int indent,
            bool stretchLast) {
    ColumnOf(panel)->addLayout(RowOf(controls, indent, stretchLast));
}

void EndColumn(QWidget* panel) {
    // The stretch sits below every row added so far, so any row added after it would fall beneath
    // the empty space.
    ColumnOf(panel)->addStretch(1);
}
