#pragma once

#include <QObject>

class QAction;
class QCheckBox;
class QFrame;
class QLineEdit;
class QTableWidget;
class QToolButton;

// The search bar below the file list. It finds the rows whose file name or folder holds the
// text, without regard to case; Find next and Find previous select the next such row, going
// round at the ends; Highlight marks every such row.
class TSearchFooter : public QObject {
    Q_OBJECT
public:
    // Builds the bar's controls inside `footer`; `autosearch` checked means: search as the
    // user types.
    TSearchFooter(QFrame* footer, QTableWidget* grid, QAction* autosearch);

    QToolButton* btnClose = nullptr;
    QLineEdit* edSearch = nullptr;
    QToolButton* btnFindNext = nullptr;
    QToolButton* btnFindPrevious = nullptr;
    QCheckBox* cbHighlight = nullptr;

    bool RowMatches(int row) const;
    bool IsHighlighted(int row) const;
    // Select the next (previous) matching row after (before) the current one; false when
    // no row matches.
    bool FindNext();
    bool FindPrevious();

signals:
    void closeRequested();

private:
    bool Find(int step, bool includeCurrent);
    void TextEdited();

    QTableWidget* grid_;
    QAction* autosearch_;
};
