#pragma once

// Builders for the controls of the options dialog. Every control is placed at a fixed spot in
// its panel and named after the member that holds it, so that later re-layouts and look-ups by
// name find it.

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QWidget;
class UpDown;

constexpr int EditHeight = 21;
constexpr int BoxHeight = 20;

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, int x, int y, int w,
                     int h);
// A label sized to its text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
// A check box; width 0 stretches it to the parent's right margin.
QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 0);
QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text, int x, int y,
                        bool checked = false);
// An edit that takes digits only; maxLength 0 means no limit.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int x, int y, int w, int maxLength);
// An up-down placed right after its edit.
UpDown* MakeUpDown(QWidget* parent, const char* name, QLineEdit* edit, int min, int max,
                   int position, int increment = 1);
// A drop-down list that cannot be typed into.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                    int w, int index, int rowsShown = 10);
// A bit-rate track bar over the 18 steps of the MP3 bit-rate table.
QSlider* MakeTrackBar(QWidget* parent, const char* name, int x, int y, int w, int position);
