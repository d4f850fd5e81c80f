#include "settings/OptionWidgets.h"

#include "settings/UpDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>

namespace {

constexpr int RightMargin = 8;
constexpr int UpDownWidth = 17;

template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

int StretchedWidth(QWidget* parent, int x, int w) {
    return w > 0 ? w : parent->width() - x - RightMargin;
}

} // namespace

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                     int h) {
    auto* g = Named(new QGroupBox(caption, parent), name);
    g->setGeometry(x, y, w, h);
    return g;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = Named(new QLabel(text, parent), name);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* b = Named(new QCheckBox(text, parent), name);
    b->setGeometry(x, y, StretchedWidth(parent, x, w), BoxHeight);
    return b;
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text, int x, int y,
                        bool checked) {
    auto* r = Named(new QRadioButton(text, parent), name);
    r->setGeometry(x, y, StretchedWidth(parent, x, 0), BoxHeight);
    r->setChecked(checked);
    return r;
}

QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int x, int y, int w, int maxLength) {
    auto* e = Named(new QLineEdit(parent), name);
    e->setGeometry(x, y, w, EditHeight);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

UpDown* MakeUpDown(QWidget* parent, const char* name, QLineEdit* edit, int min, int max,
                   int position, int increment) {
    auto* u = Named(new UpDown(edit, min, max, position, parent, increment), name);
    u->setGeometry(edit->x() + edit->width(), edit->y(), UpDownWidth, edit->height());
    return u;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                    int w, int index, int rowsShown) {
    auto* c = Named(new QComboBox(parent), name);
    c->setGeometry(x, y, StretchedWidth(parent, x, w), EditHeight);
    c->addItems(items);
    c->setMaxVisibleItems(rowsShown);
    c->setCurrentIndex(index);
    return c;
}

QSlider* MakeTrackBar(QWidget* parent, const char* name, int x, int y, int w, int position) {
    auto* t = Named(new QSlider(Qt::Horizontal, parent), name);
    t->setGeometry(x, y, w, 30);
    t->setRange(0, 17);
    t->setPageStep(1);
    t->setTickInterval(1);
    t->setTickPosition(QSlider::TicksBelow);
    t->setValue(position);
    return t;
}
