#pragma once

#include <QString>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QTableWidget;
class QWidget;

// One translatable text of a window: where the language file keeps it, its English text, and
// what shows it.
struct TextRow {
    const char* section;
    const char* key;
    const char* english;
    std::function<void(const QString&)> set;
};
using TextTable = std::vector<TextRow>;

// Sets the texts of a table in its order, each read from the current language file.
void ApplyTextTable(const TextTable& rows);

// Lays out `window` anew, innermost layouts first, so that size hints read right afterwards
// already count texts that just changed (also on pages not shown).
void LayOutAnew(QWidget* window);

// A label for texts of the language files and file names: shown as written, never read as HTML.
QLabel* TextLabel(const QString& text, QWidget* parent);

// What a text sets.
template <class Control> std::function<void(const QString&)> TextOf(Control* control) {
    return [control](const QString& text) { control->setText(text); };
}
std::function<void(const QString&)> TitleOf(QMenu* menu);
std::function<void(const QString&)> TitleOf(QGroupBox* group);
std::function<void(const QString&)> CaptionOf(QWidget* window);
std::function<void(const QString&)> HintOf(QWidget* control);
std::function<void(const QString&)> HintOf(QAction* item);
// The notes of an office hint: every line but its last (the key that runs the command).
std::function<void(const QString&)> HintNotesOf(QWidget* control);
std::function<void(const QString&)> HeaderOf(QTableWidget* list, int column);
// An item of a drop-down list; the list keeps its selected index.
std::function<void(const QString&)> ItemOf(QComboBox* list, int index);
