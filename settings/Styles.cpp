/*
 * Holds the twelve interface styles as rows of RGB colours and turns one row into a whole program
 * look: a palette, one application-wide style sheet, and a Fusion-based proxy style that redraws
 * check-box outlines. Every public entry point first passes its index through InterfaceStyleIndex,
 * so an index outside the table yields the default row. StylePanelColors derives the
 * captioned-panel colours from a row's tool-bar colours, with special cases for some rows.
 * InterfaceStyleSheet fills SheetTemplate's placeholders from the row and those panel colours.
 * ApplyInterfaceStyle sets the palette and the sheet on the application, so windows opened later
 * take them too.
 */
#include "settings/Styles.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Short constructor that keeps each table entry to one readable call; it is constexpr, so the
// whole table is built at compile time.
constexpr StyleColor C(int r, int g, int b) {
    return {r, g, b};
}

// Buttons under the mouse and pressed in the Office looks.
constexpr StyleColor OfficeHot = C(255, 244, 204), OfficeHotTo = C(255, 208, 145);
// The pressed pair is shared by the three Office 2003 rows. The Office 2007 rows use their own
// slightly different pressed colours, written inline.
constexpr StyleColor OfficeDown = C(254, 145, 78), OfficeDownTo = C(255, 211, 142);
// The Office 2010 pair is used only by the three Office 2010 rows.
constexpr StyleColor Office2010Hot = C(255, 252, 217), Office2010HotTo = C(255, 230, 158);
// Unlike the other pairs, the pressed start here is lighter than its end, so the pressed gradient
// darkens downward.
constexpr StyleColor Office2010Down = C(255, 226, 143), Office2010DownTo = C(255, 206, 105);

// The lists' selection shared by most styles, and the one of the Office 2003 looks.
constexpr StyleColor CommonSelection = C(251, 230, 148), CommonSelectionTo = C(238, 149, 21);
// Only the end of the Office 2003 selection differs from CommonSelection. Those rows still start
// from CommonSelection.
constexpr StyleColor Office2003SelectionTo = C(239, 154, 28);
// These equal OfficeHot and OfficeHotTo, so in the Office 2007 rows a selected list cell matches a
// hot tool button.
constexpr StyleColor Office2007Selection = C(255, 244, 204),
                     Office2007SelectionTo = C(255, 208, 145);

// Panel 1 of the status bar shows its progress in green, grey in the Obsidian look.
constexpr StyleColor Green = C(0, 255, 0), GreenTo = C(225, 255, 225);

// Text colours for the rows. White is used only by the dark menu bars and status bars (Obsidian
// and Office 2010 Black).
constexpr StyleColor Black = C(0, 0, 0), White = C(255, 255, 255);

// clang-format off
const std::array<InterfaceStyleRow, InterfaceStyleCount> Rows = {{
    {"Office 2003 - Blue",
     C(227, 239, 255), Black, C(127, 157, 185),
     C(158, 190, 245), C(196, 218, 250), Black, C(246, 246, 246),
     C(221, 236, 254), C(129, 169, 226), C(227, 239, 255), C(182, 210, 248),
     OfficeHot, OfficeHotTo, OfficeDown, OfficeDownTo,
     C(196, 218, 250), C(158, 190, 245), Black, Green, GreenTo,
     C(246, 249, 255), C(185, 208, 241), C(197, 214, 238), CommonSelection, Office2003SelectionTo},
    {"Office 2003 - Olive",
     C(243, 244, 233), Black, C(118, 128, 95),
     C(217, 217, 167), C(242, 241, 228), Black, C(246, 246, 246),
     C(244, 247, 222), C(183, 198, 145), C(243, 246, 229), C(216, 222, 186),
     OfficeHot, OfficeHotTo, OfficeDown, OfficeDownTo,
     C(242, 241, 228), C(217, 217, 167), Black, Green, GreenTo,
     C(250, 251, 240), C(204, 210, 170), C(204, 208, 180), CommonSelection, Office2003SelectionTo},
    {"Office 2003 - Silver",
     C(238, 238, 244), Black, C(124, 124, 148),
     C(215, 215, 229), C(243, 243, 247), Black, C(250, 250, 252),
     C(243, 244, 250), C(153, 151, 181), C(239, 239, 246), C(212, 212, 226),
     OfficeHot, OfficeHotTo, OfficeDown, OfficeDownTo,
     C(243, 243, 247), C(215, 215, 229), Black, Green, GreenTo,
     C(250, 250, 252), C(200, 200, 216), C(200, 200, 214), CommonSelection, Office2003SelectionTo},
    {"Office 2007 - Luna",
     C(220, 232, 246), Black, C(101, 147, 207),
     C(227, 239, 255), C(191, 219, 255), C(21, 66, 139), C(250, 250, 250),
     C(227, 239, 255), C(175, 210, 255), C(227, 239, 255), C(199, 222, 250),
     OfficeHot, OfficeHotTo, C(254, 142, 75), C(255, 207, 139),
     C(227, 239, 255), C(173, 209, 255), C(21, 66, 139), Green, GreenTo,
     C(233, 241, 250), C(199, 216, 237), C(171, 198, 230), Office2007Selection, Office2007SelectionTo},
    {"Office 2007 - Obsidian",
     C(230, 231, 233), Black, C(140, 145, 152),
     C(83, 83, 83), C(60, 60, 60), White, C(250, 250, 250),
     C(242, 242, 242), C(200, 203, 209), C(237, 238, 240), C(206, 209, 214),
     OfficeHot, OfficeHotTo, C(254, 142, 75), C(255, 207, 139),
     C(83, 83, 83), C(43, 43, 43), White, C(171, 171, 171), C(139, 139, 139),
     C(229, 236, 236), C(180, 187, 197), C(180, 187, 197), Office2007Selection, Office2007SelectionTo},
    {"Office 2007 - Silver",
     C(233, 235, 238), Black, C(140, 145, 160),
     C(243, 245, 248), C(214, 218, 225), Black, C(250, 250, 250),
     C(243, 245, 248), C(205, 210, 218), C(242, 244, 247), C(216, 220, 226),
     OfficeHot, OfficeHotTo, C(254, 142, 75), C(255, 207, 139),
     C(236, 238, 241), C(203, 207, 214), C(76, 83, 92), Green, GreenTo,
     C(238, 244, 244), C(213, 220, 231), C(194, 199, 207), Office2007Selection, Office2007SelectionTo},
    {"Office XP",
     C(236, 233, 216), Black, C(172, 168, 153),
     C(236, 233, 216), C(236, 233, 216), Black, C(252, 252, 249),
     C(246, 244, 236), C(222, 219, 205), C(236, 233, 216), C(236, 233, 216),
     C(182, 189, 210), C(182, 189, 210), C(133, 146, 181), C(133, 146, 181),
     C(236, 233, 216), C(236, 233, 216), Black, Green, GreenTo,
     C(242, 242, 242), C(220, 216, 185), C(199, 197, 178), C(182, 202, 234), NoColor},
    {"Windows Vista",
     C(240, 240, 240), Black, C(160, 160, 160),
     C(250, 250, 250), C(233, 236, 241), Black, C(250, 250, 250),
     C(252, 252, 252), C(230, 234, 240), C(248, 248, 248), C(230, 233, 238),
     C(232, 246, 253), C(196, 229, 246), C(196, 229, 246), C(152, 209, 239),
     C(246, 246, 246), C(230, 232, 235), Black, Green, GreenTo,
     C(242, 242, 242), C(232, 233, 235), C(221, 221, 221), CommonSelection, CommonSelectionTo},
    {"Windows 7",
     C(240, 240, 240), Black, C(160, 170, 185),
     C(252, 253, 254), C(225, 234, 246), Black, C(250, 250, 250),
     C(250, 252, 253), C(220, 230, 244), C(246, 249, 253), C(221, 233, 247),
     C(248, 251, 254), C(224, 238, 252), C(214, 233, 252), C(187, 220, 250),
     C(240, 244, 250), C(218, 227, 240), Black, Green, GreenTo,
     C(250, 252, 253), C(221, 233, 247), C(214, 224, 238), CommonSelection, CommonSelectionTo},
    {"Office 2010 - Blue",
     C(233, 240, 249), Black, C(144, 170, 205),
     C(223, 233, 245), C(207, 221, 238), Black, C(250, 250, 250),
     C(237, 243, 251), C(205, 219, 238), C(240, 245, 251), C(212, 225, 242),
     Office2010Hot, Office2010HotTo, Office2010Down, Office2010DownTo,
     C(214, 226, 242), C(191, 208, 230), C(30, 57, 91), Green, GreenTo,
     C(239, 246, 253), C(199, 218, 240), C(196, 213, 236), CommonSelection, CommonSelectionTo},
    {"Office 2010 - Silver",
     C(245, 246, 247), Black, C(165, 172, 181),
     C(255, 255, 255), C(232, 235, 239), Black, C(250, 250, 250),
     C(255, 255, 255), C(223, 227, 232), C(250, 251, 252), C(228, 231, 236),
     Office2010Hot, Office2010HotTo, Office2010Down, Office2010DownTo,
     C(236, 239, 243), C(214, 219, 226), Black, Green, GreenTo,
     C(255, 255, 255), C(224, 229, 237), C(211, 216, 222), CommonSelection, CommonSelectionTo},
    {"Office 2010 - Black",
     C(222, 222, 222), Black, C(110, 110, 110),
     C(71, 71, 71), C(51, 51, 51), White, C(250, 250, 250),
     C(213, 213, 213), C(180, 180, 180), C(225, 225, 225), C(195, 195, 195),
     Office2010Hot, Office2010HotTo, Office2010Down, Office2010DownTo,
     C(200, 200, 200), C(170, 170, 170), Black, Green, GreenTo,
     C(190, 190, 190), C(145, 145, 145), C(140, 140, 140), CommonSelection, CommonSelectionTo},
}};
// clang-format on

// Named rules refer to the windows and panels by object name, so a window only needs its names
// to take the look. Values in braces come from the style's row.
const char* const SheetTemplate = R"(
QMainWindow#frmMain { background: {window}; }
QMenuBar { background: {menuBar}; color: {menuBarText}; border-bottom: 1px solid {border}; }
QMenuBar::item { background: transparent; color: {menuBarText}; padding: 3px 8px; }
QMenuBar::item:selected { background: {hot}; color: {text}; }
QMenuBar::item:pressed { background: {down}; color: {text}; }
QMenu { background: {menuBack}; color: {text}; border: 1px solid {border}; }
QMenu::item:selected { background: {hot}; color: {text}; }
QMenu::item:disabled { color: {disabledText}; }
QToolBar { background: {bar}; border: none; border-bottom: 1px solid {border}; spacing: 2px; padding: 2px; }
QToolBar QToolButton { background: transparent; color: {text}; border: 1px solid transparent; border-radius: 3px; padding: 2px; }
QToolBar QToolButton:hover { background: {hot}; border-color: {hotBorder}; }
QToolBar QToolButton:pressed, QToolBar QToolButton:checked { background: {down}; border-color: {hotBorder}; }
QToolBar QToolButton:disabled { color: {disabledText}; }
QToolBar QLabel { background: transparent; color: {text}; }
QStatusBar#StatusBar { background: {status}; border-top: 1px solid {border}; }
QStatusBar#StatusBar::item { border: none; }
QStatusBar#StatusBar QLabel { background: transparent; color: {statusText}; padding: 0px 4px; }
QProgressBar { background: {base}; color: {text}; border: 1px solid {border}; border-radius: 2px; text-align: center; }
QProgressBar::chunk { background: {chunk}; }
QProgressBar#StatusPanel1 { background: transparent; color: {statusText}; }
QProgressBar#StatusPanel1::chunk { background: {progress}; }
QHeaderView { background: {window}; }
QHeaderView::section { background: {fixed}; color: {text}; border: none; border-right: 1px solid {gridLine}; border-bottom: 1px solid {gridLine}; padding: 0px 4px; }
QTableView { background: {base}; gridline-color: {gridLine}; }
QTableView::item:selected { background: {selection}; color: {text}; }
QTableCornerButton::section { background: {fixed}; border: none; }
QFrame#SearchFooter { background: {fixed}; border-top: 1px solid {gridLine}; }
QFrame#paProgress { background: {panel}; border: 1px solid {border}; }
QPushButton { background: {bar}; color: {text}; border: 1px solid {border}; border-radius: 3px; padding: 2px 8px; }
QPushButton:hover { background: {hot}; border-color: {hotBorder}; }
QPushButton:pressed { background: {down}; border-color: {hotBorder}; }
QPushButton:default { border-color: {hotBorder}; }
QPushButton:disabled { background: {window}; color: {disabledText}; border-color: {gridLine}; }
QTabWidget::pane { background: {panelFlat}; border: 1px solid {border}; }
QTabBar::tab { background: {bar}; color: {text}; border: 1px solid {border}; border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px; padding: 3px 8px; margin-right: 1px; }
QTabBar::tab:selected { background: {panelFlat}; }
QTabBar::tab:!selected { margin-top: 2px; }
QTabBar::tab:hover { background: {hot}; }
QGroupBox { background: {panelFlat}; border: 1px solid {border}; padding-top: 16px; }
QGroupBox::title { subcontrol-origin: border; subcontrol-position: top left; left: 1px; top: 1px; padding: 1px 6px; background: {caption}; color: {text}; }
QStackedWidget#Pages > QGroupBox, QDialog#frmAbout QGroupBox { background: {panel}; }
QDialog#frmNewFileName QGroupBox { background: {panelFlat}; }
QWidget#PanelMain, QWidget#PanelChild, QDialog#frmAbout, QDialog#frmProgress, QDialog#frmNewFileName, QDialog#frmRipCD, QDialog#frmRipProgress { background: {mainPanel}; }
QDialog#frmRipCD QComboBox { selection-background-color: {comboSelection}; selection-color: {text}; }
QToolTip { background: {hint}; color: {text}; border: 1px solid {border}; }
)";

// Writes only red, green and blue, so any alpha of the colour is dropped. For example, black gives
// "rgb(0, 0, 0)".
QString Css(const QColor& c) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// A top-to-bottom gradient; without an end colour the fill is flat.
QString Gradient(const QColor& from, const QColor& to) {
    // A missing end colour (NoColor becomes an invalid QColor) and an end equal to the start both
    // give a plain colour. The Office XP row's NoColor selection end therefore gives a flat
    // selection, not a gradient.
    if (!to.isValid() || to == from)
        return Css(from);
    // The y1:0 to y2:1 stops make the gradient run vertically over the whole filled area, start
    // colour at the top.
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(Css(from), Css(to));
}

// Overload for table entries: converts both ends first, so a NoColor end reaches the flat-fill
// check above as an invalid colour.
QString Gradient(StyleColor from, StyleColor to) {
    return Gradient(from.ToQColor(), to.ToQColor());
}

// List and edit background in every style, and the top of each hint gradient; it does not vary by
// row.
const QColor Base(255, 255, 255);
// One grey for disabled text in every style. The palette and the sheet's disabledText both use it.
const QColor DisabledText(128, 128, 128);

// Fusion outlines a check box in a shade of the window colour, which almost vanishes on the pale
// faces of some styles. This draws the outline from the text colour instead, so boxes ticked or
// not read clearly on every face (dialogs and list cells alike: a cell's box is drawn as a box).
class ClearCheckBoxStyle : public QProxyStyle {
public:
    // The proxy wraps a fresh Fusion style, so all drawing except the check-box outline below is
    // Fusion's.
    ClearCheckBoxStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Fusion's box is drawn first; the outline is then painted over it, so the tick and fill
        // stay Fusion's.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Only check-box indicators get the extra outline. A box with keyboard focus after a focus
        // change is left as Fusion drew it, so the focus frame is not covered.
        if (element != PE_IndicatorCheckBox ||
            (option->state & State_HasFocus && option->state & State_KeyboardFocusChange))
            return;
        // Saved so the pen, brush, hint and translation below do not leak into the caller's later
        // drawing.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Shifting by half a pixel puts the 1-pixel pen on pixel centres, so antialiasing keeps
        // the line sharp rather than spreading it over two pixels.
        painter->translate(0.5, 0.5);
        // No brush, so the rectangle is only outlined and Fusion's fill and tick show through.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(CheckBoxOutline(option->palette));
        // Shrinking the right and bottom edges by one pixel keeps the whole outline inside the
        // indicator rectangle.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

// Mixes each channel in integer arithmetic as (3 × text + 2 × base) / 5, truncated. With black
// text on a white base: (0 × 3 + 255 × 2) / 5 = 102, so the outline is rgb(102, 102, 102).
QColor CheckBoxOutline(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text), base = palette.color(QPalette::Base);
    const auto mix = [](int t, int b) { return (t * 3 + b * 2) / 5; };
    return QColor(mix(text.red(), base.red()), mix(text.green(), base.green()),
                  mix(text.blue(), base.blue()));
}

// Read-only access to the whole table, in index order; names and colours come from the same rows
// as the looks.
const std::array<InterfaceStyleRow, InterfaceStyleCount>& InterfaceStyleRows() {
    return Rows;
}

// Valid indexes are 0 to 11. Both -1 and 12 map to DefaultInterfaceStyle (4).
int InterfaceStyleIndex(int index) {
    return index >= 0 && index < InterfaceStyleCount ? index : DefaultInterfaceStyle;
}

// Builds panel colours per row. Index 6 (Office XP) gets flat panels in its window colour. Every
// other row takes its panel body from HotTo to DockTo, and its captions and main panels from the
// tool-bar gradient.
PanelColors StylePanelColors(int index) {
    index = InterfaceStyleIndex(index);
    const InterfaceStyleRow& s = Rows[std::size_t(index)];
    PanelColors p;
    // Office XP: page panels, main panels and the hint end all use the window face, so these areas
    // are flat. Its captions take the hot and pressed button colours instead.
    if (index == 6) {
        const QColor face = s.Window.ToQColor();
        p.Panel = p.PanelTo = face;
        p.Caption = s.ButtonHot.ToQColor();
        p.CaptionTo = s.ButtonDown.ToQColor();
        p.MainPanel = p.MainPanelTo = face;
        p.HintTo = face;
    } else {
        p.Panel = s.HotTo.ToQColor();
        p.PanelTo = s.DockTo.ToQColor();
        // Office 2007 - Luna (index 3) uses a fixed caption gradient instead of its tool-bar
        // colours.
        if (index == 3) {
            p.Caption = QColor(218, 234, 253);
            p.CaptionTo = QColor(173, 199, 224);
        } else {
            p.Caption = s.Bar.ToQColor();
            p.CaptionTo = s.BarTo.ToQColor();
        }
        // Main panels always repeat the caption gradient outside Office XP, so with Luna they take
        // its fixed colours too.
        p.MainPanel = p.Caption;
        p.MainPanelTo = p.CaptionTo;
        // The hint gradient ends in the panel's end colour for Luna, the caption's end for
        // Obsidian (index 4), and the panel's start otherwise. For Obsidian, HintTo is its BarTo,
        // rgb(200, 203, 209).
        p.HintTo = index == 3 ? p.PanelTo : index == 4 ? p.CaptionTo : p.Panel;
    }
    // The three Office 2003 rows (indexes 0 to 2) select with their tool-bar end colour, Office XP
    // with a fixed colour, and all others with the tool-bar start colour.
    if (index <= 2)
        p.ComboSelection = s.BarTo.ToQColor();
    else if (index == 6)
        p.ComboSelection = QColor(198, 211, 239);
    else
        p.ComboSelection = s.Bar.ToQColor();
    return p;
}

// The palette's button and window roles come from the window colour. All text roles take the row's
// text colour. Only the disabled text roles are overridden to DisabledText.
QPalette InterfaceStylePalette(int index) {
    const InterfaceStyleRow& s = Rows[std::size_t(InterfaceStyleIndex(index))];
    const QColor face = s.Window.ToQColor();
    const QColor text = s.Text.ToQColor();
    // QPalette derives the remaining roles (light, dark, mid and so on) from these two colours;
    // the later calls then overwrite the roles set explicitly.
    QPalette pal(face, face);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        pal.setColor(role, text);
    pal.setColor(QPalette::Base, Base);
    // Alternate rows are the window face made 4% lighter, so striped lists stay close to the face.
    pal.setColor(QPalette::AlternateBase, face.lighter(104));
    pal.setColor(QPalette::ToolTipBase, Base);
    // Only the selection's start colour can be used here. The gradient selection of list cells
    // comes from the style sheet's "selection" value.
    pal.setColor(QPalette::Highlight, s.Selection.ToQColor());
    pal.setColor(QPalette::HighlightedText, text);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, DisabledText);
    return pal;
}

// Each placeholder key maps to a CSS colour or gradient string. Keys missing from the map would
// stay in the sheet as literal text, so every name used in SheetTemplate needs an entry.
QString InterfaceStyleSheet(int index) {
    index = InterfaceStyleIndex(index);
    const InterfaceStyleRow& s = Rows[std::size_t(index)];
    const PanelColors p = StylePanelColors(index);
    const QHash<QString, QString> values = {
        {"window", Css(s.Window.ToQColor())},
        {"text", Css(s.Text.ToQColor())},
        {"disabledText", Css(DisabledText)},
        {"base", Css(Base)},
        {"border", Css(s.Border.ToQColor())},
        {"menuBar", Gradient(s.MenuBar, s.MenuBarTo)},
        {"menuBarText", Css(s.MenuBarText.ToQColor())},
        {"menuBack", Css(s.MenuBack.ToQColor())},
        {"bar", Gradient(s.Bar, s.BarTo)},
        {"hot", Gradient(s.ButtonHot, s.ButtonHotTo)},
        {"down", Gradient(s.ButtonDown, s.ButtonDownTo)},
        {"hotBorder", Css(s.ButtonDownTo.ToQColor().darker(140))},
        {"status", Gradient(s.Status, s.StatusTo)},
        {"statusText", Css(s.StatusText.ToQColor())},
        {"progress", Gradient(s.Progress, s.ProgressTo)},
        // The other bars (progress windows) stay green in every style.
        {"chunk", Gradient(Green, GreenTo)},
        {"fixed", Gradient(s.FixedTo, s.FixedFrom)},
        {"gridLine", Css(s.GridLine.ToQColor())},
        {"selection", Gradient(s.Selection, s.SelectionTo)},
        {"panel", Gradient(p.Panel, p.PanelTo)},
        {"panelFlat", Css(p.Panel)},
        {"caption", Gradient(p.Caption, p.CaptionTo)},
        {"mainPanel", Gradient(p.MainPanel, p.MainPanelTo)},
        {"hint", Gradient(Base, p.HintTo)},
        {"comboSelection", Css(p.ComboSelection)},
    };
    // No value contains braces, so replacing one key never creates another placeholder and the
    // map's unordered iteration gives the same result. The template's own rule braces are never
    // matched, because only the exact "{name}" forms are replaced.
    QString sheet = QString::fromLatin1(SheetTemplate);
    for (auto it = values.begin(); it != values.end(); ++it)
        sheet.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return sheet;
}

// Applies a look process-wide. It does nothing when the running application is not a QApplication,
// for example a console-only QCoreApplication.
void ApplyInterfaceStyle(int index) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // Once a sheet is set the application's style is the sheet's wrapper around Fusion.
    if (app->styleSheet().isEmpty())
        QApplication::setStyle(new ClearCheckBoxStyle);
    // The palette is set before the sheet, so the sheet's rules are drawn over this style's
    // palette rather than the previous one.
    QApplication::setPalette(InterfaceStylePalette(index));
    app->setStyleSheet(InterfaceStyleSheet(index));
}
