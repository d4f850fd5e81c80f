/*
 * Steps an integer held in a line edit with two auto-repeating arrow buttons. A click reads the
 * edit through Position, moves by one increment, and writes the clamped result back through
 * SetPosition, which also keeps it in last_.
 */
#include "settings/UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

UpDown::UpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent, int increment)
    : QWidget(parent), associate_(associate), up_(new QToolButton(this)),
      down_(new QToolButton(this)), min_(min), max_(max), increment_(increment), last_(min) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
    SetPosition(position);
}

int UpDown::Position() const {
    bool ok = false;
    const int typed = associate_->text().toInt(&ok);
    // With a range of 0 to 100, a typed 500 reads as 100, while empty or non-numeric text falls
    // back to last_.
    return ok ? std::clamp(typed, min_, max_) : last_;
}

void UpDown::SetPosition(int position) {
    last_ = std::clamp(position, min_, max_);
    // QString::number never groups digits, whatever the locale.
    associate_->setText(QString::number(last_));
}

void UpDown::StepBy(int steps) {
    // With increment 5 at 97 and a range of 0 to 100, one step up gives 102, which is clamped to
    // 100.
    SetPosition(Position() + steps * increment_);
}
