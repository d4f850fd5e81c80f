#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <array>

// A colour of a style row, or no colour at all (a flat fill where a gradient would end).
struct StyleColor {
    int r = -1, g = -1, b = -1;
    constexpr bool IsNone() const { return r < 0; }
    QColor ToQColor() const { return IsNone() ? QColor() : QColor(r, g, b); }
};

inline constexpr StyleColor NoColor{};

// One interface style: every colour its windows are drawn with. "To" colours end a vertical
// gradient that starts at the colour before them.
struct InterfaceStyleRow {
    const char* Name;
    StyleColor Window, Text, Border;
    // Main menu bar (and its text) and the pop-up menus.
    StyleColor MenuBar, MenuBarTo, MenuBarText, MenuBack;
    // Tool bars: colour, end colour, hot end colour and dock end colour.
    StyleColor Bar, BarTo, HotTo, DockTo;
    // Buttons under the mouse and pressed (tool buttons, glow buttons, menu items, tabs).
    StyleColor ButtonHot, ButtonHotTo, ButtonDown, ButtonDownTo;
    // The main window's status bar, its text and the progress colours of its panel 1.
    StyleColor Status, StatusTo, StatusText, Progress, ProgressTo;
    // The lists: fixed-cell gradient, cell lines and selection (its end may be none).
    StyleColor FixedTo, FixedFrom, GridLine, Selection, SelectionTo;
};

constexpr int InterfaceStyleCount = 12;
constexpr int DefaultInterfaceStyle = 4; // "Office 2007 - Obsidian"

const std::array<InterfaceStyleRow, InterfaceStyleCount>& InterfaceStyleRows();

// The style a stored or chosen index stands for: an index outside the table reads as the default.
int InterfaceStyleIndex(int index);

// Colours of the captioned panels, derived from the tool-bar colours of a style.
struct PanelColors {
    QColor Panel, PanelTo;     // page panels' body
    QColor Caption, CaptionTo; // captions; the dialogs' main panels
    QColor MainPanel, MainPanelTo;
    QColor HintTo;         // end colour of the hints
    QColor ComboSelection; // selection of the rip window's lists
};
PanelColors StylePanelColors(int index);

// The complete look of a style: the palette on the Fusion style and one style sheet for the whole
// program. Nothing of an earlier style survives either.
QPalette InterfaceStylePalette(int index);
QString InterfaceStyleSheet(int index);

// The outline of a check box's square: three fifths of the way from the base to the text colour.
QColor CheckBoxOutline(const QPalette& palette);

// Puts the style on every window of the program, those opened later included.
void ApplyInterfaceStyle(int index);
