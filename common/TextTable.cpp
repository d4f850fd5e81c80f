/*
 * Applies translated texts to a window's controls and lays the window out again afterwards. A
 * TextTable row names a language-file entry and a setter; ApplyTextTable reads each entry through
 * LangText and hands the text to that setter. The functions ending in Of build such setters, each
 * capturing its control by raw pointer, so a table has to be applied only while its controls
 * exist.
 */
#include "common/TextTable.h"

#include "common/Shared.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTableWidget>

void ApplyTextTable(const TextTable& rows) {
    for (const TextRow& row : rows)
        row.set(LangText(row.section, row.key, row.english));
}

QLabel* TextLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void LayOutAnew(QWidget* window) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // Children are listed after their parents: from the back, every layout is settled before
    // the one holding it reads its size.
    widgets.prepend(window);
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        QWidget* w = *it;
        if (w->window() != window)
            continue; // a window of its own lays itself out
        w->updateGeometry();
        if (QLayout* layout = w->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
}

std::function<void(const QString&)> TitleOf(QMenu* menu) {
    return [menu](const QString& text) { menu->setTitle(text); };
}

std::function<void(const QString&)> TitleOf(QGroupBox* group) {
    return [group](const QString& text) { group->setTitle(text); };
}

std::function<void(const QString&)> CaptionOf(QWidget* window) {
    return [window](const QString& text) { window->setWindowTitle(text); };
}

std::function<void(const QString&)> HintOf(QWidget* control) {
    return [control](const QString& text) { control->setToolTip(text); };
}

std::function<void(const QString&)> HintOf(QAction* item) {
    return [item](const QString& text) { item->setToolTip(text); };
}

std::function<void(const QString&)> HintNotesOf(QWidget* control) {
    return [control](const QString& text) {
        const QString hint = control->toolTip();
        // The old hint's last line is kept together with its newline: new text "Open a file" over
        // "Opens\nCtrl+O" gives "Open a file\nCtrl+O", while a one-line hint is replaced whole.
        const qsizetype lastLine = hint.lastIndexOf('\n');
        control->setToolTip(text + (lastLine >= 0 ? hint.mid(lastLine) : QString()));
    };
}

std::function<void(const QString&)> HeaderOf(QTableWidget* list, int column) {
    return [list, column](const QString& text) {
        // A column without a header item gets a new one, which the table then owns.
        if (QTableWidgetItem* cell = list->horizontalHeaderItem(column))
            cell->setText(text);
        else
            list->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    };
}

std::function<void(const QString&)> ItemOf(QComboBox* list, int index) {
    return [list, index](const QString& text) {
        // An index at or past the list's current item count is ignored, so a row may name an item
        // that has not been added yet.
        if (index < list->count())
            list->setItemText(index, text);
    };
}
