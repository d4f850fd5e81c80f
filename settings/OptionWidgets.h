#pragma once

// Builders for the controls of the options dialog. Every control is named after the member that
// holds it, so that look-ups by name find it. Layouts place the controls: a longer caption or a
// larger font moves what follows it and grows the page, instead of being cut or covered.

#include <QString>
#include <QStringList>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QVBoxLayout;
class QWidget;
class UpDown;

// The column of groups and rows of a page, a tab or a group.
QVBoxLayout* ColumnOf(QWidget* panel);

// A captioned group, added below what its parent holds already.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);
QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& text);
QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text,
                        bool checked = false);
// An edit that takes digits only, wide enough for `digits` digits (and never narrower than
// `designWidth`); maxLength 0 means no limit.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int designWidth, int digits,
                          int maxLength);
// An up-down for the edit; the row puts it right after the edit.
UpDown* MakeUpDown(QWidget* parent, const char* name, QLineEdit* edit, int min, int max,
                   int position, int increment = 1);
// A drop-down list that cannot be typed into, at least `minWidth` wide.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, int minWidth,
                    int index, int rowsShown = 10);
// A bit-rate track bar over the 18 steps of the MP3 bit-rate table.
QSlider* MakeTrackBar(QWidget* parent, const char* name, int position);

class QHBoxLayout;
// A row of controls, left to right, `indent` pixels in; an up-down follows its edit without a
// gap. The rest of the row stays empty unless `stretchLast` lets the last control take it.
QHBoxLayout* RowOf(std::initializer_list<QWidget*> controls, int indent = 0,
                   bool stretchLast = false);
// Adds a row of controls, left to right, `indent` pixels in, below the rows the panel holds.
// An up-down follows its edit without a gap. The rest of the row stays empty unless
// `stretchLast` lets the last control take it.
void AddRow(QWidget* panel, std::initializer_list<QWidget*> controls, int indent = 0,
            bool stretchLast = false);
// Ends a panel's column: the room left over stays below its rows.
void EndColumn(QWidget* panel);
