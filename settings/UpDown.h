#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrow buttons that steps the number in an associated edit within a range. The edit
// stays the store: a number typed into it is what the buttons step from.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent,
           int increment = 1);

    QLineEdit* Associate() const { return associate_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Increment() const { return increment_; }

    // The edit's number, kept within the range; the last position written when the edit holds
    // no number.
    int Position() const;
    // Writes the position, kept within the range, into the edit as plain decimal digits.
    void SetPosition(int position);
    void StepBy(int steps);

private:
    QLineEdit* associate_;
    QToolButton* up_;
    QToolButton* down_;
    int min_;
    int max_;
    int increment_;
    int last_;
};
