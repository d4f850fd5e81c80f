/*
 * Checks the program's interface styles: the stylesheet text built for each style index, its panel
 * colours and palette, how a chosen style is stored and restored at the next start, and that the
 * menu items and the options dialog's list apply the same style. The helpers in the anonymous
 * namespace pull one rule's declarations out of a sheet by its exact selector text, and measure
 * relative luminance and contrast on pictures grabbed from widgets. Tests that need the whole
 * program create a ProgramUnderTest and reach its forms through the globals frmMain, frmOptions,
 * frmRipCD and frmRipProgress. cleanup runs after each test and deletes the settings file and the
 * data folder, so each test starts from the default style.
 */
#include "FakeCdDrive.h"
#include "app/Main.h"
#include "cd/RipCD.h"
#include "cd/RipProgress.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "settings/Options.h"
#include "settings/Styles.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

// Builds the colour text with the same ", " separators the sheets use, so expected values can be
// compared with sheet text by plain string equality.
QString Rgb(int r, int g, int b) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(r).arg(g).arg(b);
}

// A top-to-bottom gradient from `from` at the top edge to `to` at the bottom edge, written exactly
// as the sheets write it.
QString Vertical(const QString& from, const QString& to) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(from, to);
}

// The declarations of the rule whose selector list is exactly `selector`.
QString Rule(const QString& sheet, const QString& selector) {
    // The leading newline and the trailing " {" make the match exact. "QGroupBox" does not hit the
    // line "QDialog#frmAbout QGroupBox {", and "QProgressBar::chunk" does not hit
    // "QProgressBar::chunk:hover {". Only rules that start after a newline can be found.
    const QString head = QLatin1Char('\n') + selector + QStringLiteral(" {");
    const int start = sheet.indexOf(head);
    // A missing rule gives an empty string, so Background also returns empty and any QCOMPARE
    // against a real value fails.
    if (start < 0)
        return {};
    const int body = start + head.size();
    // The body runs from just after "{" to the first "}" after it, so a rule's declarations must
    // not contain braces.
    return sheet.mid(body, sheet.indexOf(QLatin1Char('}'), body) - body);
}

QString Background(const QString& sheet, const QString& selector) {
    // Takes the first "background: " declaration up to its ";". A "background-color:" declaration
    // does not match, because the colon must follow "background" directly.
    static const QRegularExpression value(QStringLiteral("background: ([^;]+);"));
    return value.match(Rule(sheet, selector)).captured(1);
}

// Renders the widget and its children off screen, so the picture does not depend on other windows
// covering it.
QImage Picture(QWidget* w) {
    return w->grab().toImage();
}

double Luminance(QColor c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The ratio runs from 1 for equal colours up to 21 for black on white: (1.0 + 0.05) / (0.0 + 0.05)
// = 21.
double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An unticked box alone on its face: its darkest pixel is the outline, the middle of everything
// that differs from the face's corner pixel is the inside of the box.
void CheckOutlineStandsOut(const QImage& picture, const char* where) {
    // The top-left pixel is taken as the face colour. Callers crop with a margin so that this
    // corner lies outside the drawn control.
    const QColor face = picture.pixelColor(0, 0);
    // box grows into the bounding rectangle of every pixel that differs from the face.
    QRect box;
    // outline starts as the face and is replaced by each darker pixel, so it ends as the darkest
    // colour in the picture.
    QColor outline = face;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c != face)
                box |= QRect(x, y, 1, 1);
            if (Luminance(c) < Luminance(outline))
                outline = c;
        }
    // A box narrower than 5 pixels means almost nothing was drawn, so the inside pixel would be
    // meaningless.
    QVERIFY2(box.width() > 4, where);
    const QColor inside = picture.pixelColor(box.center());
    // The outline must reach a ratio of at least 3.0 against both the box's middle and the
    // surrounding face.
    for (const QColor& around : {inside, face})
        QVERIFY2(Contrast(outline, around) >= 3.0,
                 qPrintable(QStringLiteral("%1: outline %2 on %3, contrast %4")
                                .arg(QLatin1String(where), outline.name(), around.name())
                                .arg(Contrast(outline, around))));
}

} // namespace

// QtTest runs the private slots in order of declaration. Each name_data slot fills the rows of the
// slot of the same name, and cleanup runs after every test function.
class TestStyles : public QObject {
    Q_OBJECT
private slots:
    void rowsCarryTheirColours_data();
    void rowsCarryTheirColours();
    void panelColours_data();
    void panelColours();
    void everySheetIsComplete();
    void indexOutsideTheTableReadsAsDefault();
    void startShowsTheDefaultStyle();
    void storedStyleIsAppliedAtStart_data();
    void storedStyleIsAppliedAtStart();
    void chosenStyleIsAppliedAtTheNextStart();
    void menuAndListStayInStep();
    void noColourOfAnEarlierStyleRemains();
    void trackBarsKeepTheirEnabledState_data();
    void trackBarsKeepTheirEnabledState();
    void programPageClipsNothing_data();
    void programPageClipsNothing();
    void uncheckedBoxesStandOut_data();
    void uncheckedBoxesStandOut();
    void screenshots();
    void cleanup();
};

// One row per style, in the order of the style table. The row number is the style index, so a
// reordered table fails the name check in the test.
void TestStyles::rowsCarryTheirColours_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("header"); // empty: the style's own choice
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("progress");

    // The selection gradient shared by the Vista, Windows 7 and Office 2010 rows.
    const QString common = Vertical(Rgb(251, 230, 148), Rgb(238, 149, 21));
    const QString office2003 = Vertical(Rgb(251, 230, 148), Rgb(239, 154, 28));
    const QString office2007 = Vertical(Rgb(255, 244, 204), Rgb(255, 208, 145));
    const QString green = Vertical(Rgb(0, 255, 0), Rgb(225, 255, 225));
    struct Case {
        const char* name;
        QString header, selection, progress;
    };
    const Case cases[] = {
        {"Office 2003 - Blue", {}, office2003, green},
        {"Office 2003 - Olive", {}, office2003, green},
        {"Office 2003 - Silver", {}, office2003, green},
        {"Office 2007 - Luna", Vertical(Rgb(233, 241, 250), Rgb(199, 216, 237)), office2007, green},
        {"Office 2007 - Obsidian", Vertical(Rgb(229, 236, 236), Rgb(180, 187, 197)), office2007,
         Vertical(Rgb(171, 171, 171), Rgb(139, 139, 139))},
        {"Office 2007 - Silver", Vertical(Rgb(238, 244, 244), Rgb(213, 220, 231)), office2007,
         green},
        // The selection without an end colour is flat.
        {"Office XP", Vertical(Rgb(242, 242, 242), Rgb(220, 216, 185)), Rgb(182, 202, 234), green},
        {"Windows Vista", Vertical(Rgb(242, 242, 242), Rgb(232, 233, 235)), common, green},
        {"Windows 7", Vertical(Rgb(250, 252, 253), Rgb(221, 233, 247)), common, green},
        {"Office 2010 - Blue", Vertical(Rgb(239, 246, 253), Rgb(199, 218, 240)), common, green},
        {"Office 2010 - Silver", Vertical(Rgb(255, 255, 255), Rgb(224, 229, 237)), common, green},
        {"Office 2010 - Black", Vertical(Rgb(190, 190, 190), Rgb(145, 145, 145)), common, green},
    };
    // The row tag joins the index and the name, for example "0 Office 2003 - Blue".
    for (int i = 0; i < int(std::size(cases)); ++i)
        QTest::addRow("%d %s", i, cases[i].name)
            << i << QString::fromLatin1(cases[i].name) << cases[i].header << cases[i].selection
            << cases[i].progress;
}

void TestStyles::rowsCarryTheirColours() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, header);
    QFETCH(QString, selection);
    QFETCH(QString, progress);

    // Compares the name first, so a wrong expectation points at a shifted table rather than at a
    // colour.
    QCOMPARE(QString::fromLatin1(InterfaceStyleRows()[std::size_t(index)].Name), name);
    const QString sheet = InterfaceStyleSheet(index);
    // The Office 2003 rows carry an empty header, so their header gradient is not checked. The
    // footer comparison below still holds for them.
    if (!header.isEmpty())
        QCOMPARE(Background(sheet, "QHeaderView::section"), header);
    // The search footer shows the header's gradient.
    QCOMPARE(Background(sheet, "QFrame#SearchFooter"), Background(sheet, "QHeaderView::section"));
    QCOMPARE(Background(sheet, "QTableView::item:selected"), selection);
    QCOMPARE(Background(sheet, "QProgressBar#StatusPanel1::chunk"), progress);
    // The plain progress-bar chunk is the same green in every style; only the StatusPanel1 chunk
    // follows the style, grey in Obsidian.
    QCOMPARE(Background(sheet, "QProgressBar::chunk"),
             Vertical(Rgb(0, 255, 0), Rgb(225, 255, 225)));
    // White status-bar text belongs to the Obsidian look alone.
    const bool whiteStatus =
        Rule(sheet, "QStatusBar#StatusBar QLabel").contains("color: " + Rgb(255, 255, 255));
    // Index 4 is "Office 2007 - Obsidian" in the table above.
    QCOMPARE(whiteStatus, index == 4);
}

void TestStyles::panelColours_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < InterfaceStyleCount; ++i)
        QTest::addRow("%d", i) << i;
}

// Checks where StylePanelColors takes each colour from the style's row, for one style index per
// data row.
void TestStyles::panelColours() {
    QFETCH(int, index);
    const InterfaceStyleRow& row = InterfaceStyleRows()[std::size_t(index)];
    const PanelColors p = StylePanelColors(index);
    const QString sheet = InterfaceStyleSheet(index);
    const QColor face = row.Window.ToQColor();
    // Index 6 is "Office XP". Its panels are flat in the window colour, and its caption runs from
    // ButtonHot to ButtonDown.
    if (index == 6) {
        QCOMPARE(p.MainPanel, face);
        QCOMPARE(p.MainPanelTo, face);
        QCOMPARE(p.Panel, face);
        QCOMPARE(p.Caption, row.ButtonHot.ToQColor());
        QCOMPARE(p.CaptionTo, row.ButtonDown.ToQColor());
    } else {
        QCOMPARE(p.Panel, row.HotTo.ToQColor());
        QCOMPARE(p.PanelTo, row.DockTo.ToQColor());
        // Luna (index 3) uses fixed caption colours instead of the row's Bar and BarTo.
        if (index == 3) {
            QCOMPARE(p.Caption, QColor(218, 234, 253));
            QCOMPARE(p.CaptionTo, QColor(173, 199, 224));
        } else {
            QCOMPARE(p.Caption, row.Bar.ToQColor());
            QCOMPARE(p.CaptionTo, row.BarTo.ToQColor());
        }
        QCOMPARE(p.MainPanel, p.Caption);
        // The about box's panels have a gradient.
        QVERIFY(Background(sheet, "QStackedWidget#Pages > QGroupBox, QDialog#frmAbout QGroupBox")
                    .startsWith("qlineargradient"));
    }
    // The existing-output dialog's action panel is flat in every style.
    QCOMPARE(Background(sheet, "QDialog#frmNewFileName QGroupBox"),
             Rgb(p.Panel.red(), p.Panel.green(), p.Panel.blue()));
    // The Office 2003 rows (0 to 2) take BarTo, Office XP takes a fixed colour, and every other
    // style takes Bar.
    const QColor combo = index <= 2   ? row.BarTo.ToQColor()
                         : index == 6 ? QColor(198, 211, 239)
                                      : row.Bar.ToQColor();
    QCOMPARE(p.ComboSelection, combo);
}

void TestStyles::everySheetIsComplete() {
    // Any letters-only word in braces counts as a placeholder left unfilled in the sheet.
    static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z]+\\}"));
    const QString first = InterfaceStyleSheet(0);
    for (int i = 0; i < InterfaceStyleCount; ++i) {
        const QString sheet = InterfaceStyleSheet(i);
        QVERIFY2(!placeholder.match(sheet).hasMatch(), qPrintable(sheet));
        // Every style sets the same rules, so none leaves a rule of the style before in place.
        static const QRegularExpression selector(QStringLiteral("\n([^\n{]+) \\{"));
        QStringList a, b;
        for (auto it = selector.globalMatch(first); it.hasNext();)
            a << it.next().captured(1);
        for (auto it = selector.globalMatch(sheet); it.hasNext();)
            b << it.next().captured(1);
        // Comparing ordered lists demands the same selectors in the same order as style 0, not
        // merely the same set.
        QCOMPARE(b, a);
    }
}

// Checks that InterfaceStyleIndex keeps every index in range and maps any other to the default 4.
void TestStyles::indexOutsideTheTableReadsAsDefault() {
    for (int i = 0; i < InterfaceStyleCount; ++i)
        QCOMPARE(InterfaceStyleIndex(i), i);
    // The last value is INT_MIN, written as an expression because the literal 2147483648 does not
    // fit in an int.
    for (int bad : {-1, 12, 99, -2147483647 - 1})
        QCOMPARE(InterfaceStyleIndex(bad), 4);
    // 12 is out of range here, so the sheet given for it must be the default style's sheet.
    QCOMPARE(InterfaceStyleSheet(12), InterfaceStyleSheet(4));
}

void TestStyles::startShowsTheDefaultStyle() {
    ProgramUnderTest program;
    // cleanup removed the settings file, so a start with nothing stored shows style 4.
    QCOMPARE(frmOptions->cbInterfaceStyle->currentIndex(), 4);
    QCOMPARE(qApp->styleSheet(), InterfaceStyleSheet(4));
}

// Stored values are text, so the rows include a non-number alongside the boundary cases 0, 12 and
// -1. Each row expects 4 wherever the stored text is not a valid index.
void TestStyles::storedStyleIsAppliedAtStart_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("in the table") << "7" << 7;
    QTest::newRow("first") << "0" << 0;
    QTest::newRow("too large") << "99" << 4;
    QTest::newRow("one past the last") << "12" << 4;
    QTest::newRow("negative") << "-1" << 4;
    QTest::newRow("not a number") << "Vista" << 4;
}

void TestStyles::storedStyleIsAppliedAtStart() {
    QFETCH(QString, stored);
    QFETCH(int, shown);
    // Written before the program starts, so the start reads it.
    IniFile(SettingsFilePath()).WriteString("General", "ProgramStyle", stored);
    // Whatever was on screen before, the start puts the stored style on.
    ApplyInterfaceStyle(shown == 0 ? 9 : 0);
    ProgramUnderTest program;
    QCOMPARE(frmOptions->cbInterfaceStyle->currentIndex(), shown);
    QCOMPARE(qApp->styleSheet(), InterfaceStyleSheet(shown));
    QCOMPARE(qApp->palette(), InterfaceStylePalette(shown));
}

// The inner scope ends the first program before the second is created. The only thing carried from
// one to the other is the settings file, which cleanup deletes only after this whole function
// returns.
void TestStyles::chosenStyleIsAppliedAtTheNextStart() {
    {
        ProgramUnderTest program;
        frmMain->mStyleItems[9]->trigger();
        frmMain->FormClose();
    }
    // A different style is put on screen, so the check below can only pass through the stored
    // choice.
    ApplyInterfaceStyle(0);
    ProgramUnderTest program;
    QCOMPARE(frmOptions->cbInterfaceStyle->currentIndex(), 9);
    QCOMPARE(qApp->styleSheet(), InterfaceStyleSheet(9));
}

// Every test starts without stored settings or a recent list.
void TestStyles::cleanup() {
    QFile::remove(SettingsFilePath());
    QDir(DataFolderPath()).removeRecursively();
}

// For each style, the menu item, the row name and the list entry must carry the same text.
// Triggering the menu item must also move the list and apply the sheet.
void TestStyles::menuAndListStayInStep() {
    ProgramUnderTest program;
    for (int i = 0; i < InterfaceStyleCount; ++i) {
        QAction* item = frmMain->mStyleItems[std::size_t(i)];
        QCOMPARE(item->text(), QString::fromLatin1(InterfaceStyleRows()[std::size_t(i)].Name));
        QCOMPARE(frmOptions->cbInterfaceStyle->itemText(i), item->text());
        item->trigger();
        QCOMPARE(frmOptions->cbInterfaceStyle->currentIndex(), i);
        QCOMPARE(qApp->styleSheet(), InterfaceStyleSheet(i));
    }
    // The list applies what the menu item of the same name applies.
    frmOptions->cbInterfaceStyle->setCurrentIndex(7);
    QCOMPARE(qApp->styleSheet(), InterfaceStyleSheet(7));
    QCOMPARE(qApp->palette(), InterfaceStylePalette(7));
}

// Pictures are taken under style 0, then under 4 (white status text), then again under 0. The
// pixels must match exactly, so any palette or rule left over from style 4 shows as a difference.
void TestStyles::noColourOfAnEarlierStyleRemains() {
    ProgramUnderTest program;
    // A fixed size, so that pictures taken at different moments have the same dimensions and can
    // be compared.
    frmMain->resize(640, 480);
    frmMain->mStyleItems[0]->trigger();
    const QImage direct = Picture(frmMain);
    const QImage statusDirect = Picture(frmMain->StatusBar);

    frmMain->mStyleItems[4]->trigger();
    QCOMPARE(frmMain->StatusPanel0->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The status bar must actually change under style 4, or the final equality would prove
    // nothing.
    QVERIFY(Picture(frmMain->StatusBar) != statusDirect);

    frmMain->mStyleItems[0]->trigger();
    QCOMPARE(frmMain->StatusPanel0->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(Picture(frmMain->StatusBar), statusDirect);
    QCOMPARE(Picture(frmMain), direct);
}

// All four on/off combinations of the two track bars.
void TestStyles::trackBarsKeepTheirEnabledState_data() {
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("vbr");
    QTest::newRow("both on") << true << true;
    QTest::newRow("VBR off") << true << false;
    QTest::newRow("bit rate off") << false << true;
    QTest::newRow("both off") << false << false;
}

// The style changes twice, once through the list and once through the menu. Neither change may
// re-enable or disable the bars.
void TestStyles::trackBarsKeepTheirEnabledState() {
    QFETCH(bool, current);
    QFETCH(bool, vbr);
    ProgramUnderTest program;
    frmOptions->tbMp3CurBitrate->setEnabled(current);
    frmOptions->tbMp3VBR->setEnabled(vbr);
    frmOptions->cbInterfaceStyle->setCurrentIndex(9);
    frmMain->mStyleItems[6]->trigger();
    QCOMPARE(frmOptions->tbMp3CurBitrate->isEnabled(), current);
    QCOMPARE(frmOptions->tbMp3VBR->isEnabled(), vbr);
}

// first is (i + 5) mod the count. With 12 styles, row 0 starts from style 5 and row 8 from style
// 0, so each row switches to its style from a different one.
void TestStyles::programPageClipsNothing_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("index");
    for (int i = 0; i < InterfaceStyleCount; ++i)
        QTest::addRow("%d", i) << (i + 5) % InterfaceStyleCount << i;
}

// Each control of the page is drawn in the space its own text and frame need, also when a style
// changes while the dialog is open.
void TestStyles::programPageClipsNothing() {
    QFETCH(int, first);
    QFETCH(int, index);
    ProgramUnderTest program;
    frmOptions->cbInterfaceStyle->setCurrentIndex(first);
    // Shown before the switch, so the new style is applied while the dialog is open.
    frmOptions->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmOptions));
    frmOptions->cbInterfaceStyle->setCurrentIndex(index);
    // Lets the pending style and layout events run before sizes are read.
    QCoreApplication::processEvents();
    QVERIFY(frmOptions->ProgramPager->isVisible());
    const QRect page = frmOptions->ProgramPager->rect();
    for (QWidget* w : frmOptions->ProgramPager->findChildren<QWidget*>()) {
        // Only controls that draw text or a frame are checked. Containers and the widgets inside
        // them are skipped.
        const bool control = w->inherits("QAbstractButton") || w->inherits("QLabel") ||
                             w->inherits("QComboBox") || w->inherits("QLineEdit") ||
                             w->inherits("QGroupBox");
        // Hidden widgets keep stale geometry, so they are skipped.
        if (!control || !w->isVisible())
            continue;
        const QString name = w->objectName();
        QSize need = w->sizeHint();
        // Line edits and combo boxes may shrink to their minimum hint, so the larger sizeHint is
        // not required of them.
        if (w->inherits("QLineEdit") || w->inherits("QComboBox"))
            need = w->minimumSizeHint();
        // A small button of fixed width keeps its text inside its frame; the sheet's padding
        // may go.
        if (auto* b = qobject_cast<QPushButton*>(w))
            need.setWidth(b->fontMetrics().horizontalAdvance(b->text()) + 4);
        QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                 qPrintable(QStringLiteral("%1 is %2x%3, needs %4x%5")
                                .arg(name)
                                .arg(w->width())
                                .arg(w->height())
                                .arg(need.width())
                                .arg(need.height())));
        // The widget's rectangle in the page's coordinates; nested children are mapped through
        // every parent in between.
        const QRect onPage(w->mapTo(frmOptions->ProgramPager, QPoint(0, 0)), w->size());
        QVERIFY2(page.contains(onPage), qPrintable(name + " sticks out of the page"));
    }
    frmOptions->hide();
}

// Each row is named after its style, for example "Office XP".
void TestStyles::uncheckedBoxesStandOut_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < InterfaceStyleCount; ++i)
        QTest::newRow(InterfaceStyleRows()[std::size_t(i)].Name) << i;
}

// The outline of an unticked box reads against the box and the face around it, both as a check
// box on a dialog's panel and as the tick cell of a list.
void TestStyles::uncheckedBoxesStandOut() {
    QFETCH(int, index);
    // The style is applied without starting the program; only the two stand-alone widgets below
    // are drawn.
    ApplyInterfaceStyle(index);

    QDialog dialog;
    // The object name lets sheet rules that select by this name apply, as they would to the real
    // rip dialog.
    dialog.setObjectName(QStringLiteral("frmRipCD"));
    auto* check = new QCheckBox(&dialog);
    (new QHBoxLayout(&dialog))->addWidget(check);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A 4-pixel margin around the box, so the corner pixel that CheckOutlineStandsOut reads is the
    // dialog's face.
    CheckOutlineStandsOut(Picture(&dialog).copy(check->geometry().adjusted(-4, -4, 4, 4)),
                          "check box");

    QTableWidget list(1, 1);
    list.setObjectName(QStringLiteral("sg"));
    // Grid, frame and headers are removed, so the grabbed cell holds only its background and the
    // check indicator.
    list.setShowGrid(false);
    list.setFrameShape(QFrame::NoFrame);
    list.horizontalHeader()->hide();
    list.verticalHeader()->hide();
    auto* cell = new QTableWidgetItem;
    // Checkable but not selectable, so no selection colour covers the cell.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    cell->setCheckState(Qt::Unchecked);
    list.setItem(0, 0, cell);
    list.resize(120, 60);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect cellRect = list.visualItemRect(cell);
    // Grabs just the cell from the viewport, which makes the cell's own background the corner
    // pixel.
    CheckOutlineStandsOut(list.viewport()->grab(cellRect).toImage(), "list cell");
}

// Pictures of the main window with a filled list and of the options dialog in a few styles, for
// a person to look at: scripts/style-screenshots runs this under a real X server.
void TestStyles::screenshots() {
    // Without this variable the test is skipped, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("SONIVALE_STYLE_SHOTS");
    if (folder.isEmpty())
        QSKIP("SONIVALE_STYLE_SHOTS names no folder");
    QDir().mkpath(folder);
    ProgramUnderTest program;
    QStringList files;
    // Every file in the fixtures folder, in name order, fills the main list.
    const QDir fixtures(BuildDir() + QStringLiteral("/fixtures"));
    for (const QString& name : fixtures.entryList(QDir::Files, QDir::Name))
        files << fixtures.filePath(name);
    frmMain->AddFiles(files);
    // A disc of four tracks in the rip window.
    SetCdDrivesForTesting(
        {std::make_shared<FakeCdDrive>(MakeToc({{0}, {13458}, {31458}, {45000}}, 60000),
                                       CdDriveInfo{"/dev/fake0", "FAKE", "CD-ROM", "1.0"})});
    MessageBoxRecorder boxes;
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));

    const auto shoot = [&](QWidget* w, const QString& name) {
        // The window manager's frame is part of the picture.
        QTRY_VERIFY_WITH_TIMEOUT(w->frameGeometry() != w->geometry(), 3000);
        // A short pause gives the window time to paint before the screen is grabbed.
        QTest::qWait(300);
        QScreen* screen = w->screen();
        const QRect frame = w->frameGeometry();
        // Window id 0 grabs from the whole screen, cut to the frame rectangle, so the frame itself
        // is included.
        const QPixmap shot =
            screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        QVERIFY(shot.save(folder + QLatin1Char('/') + name));
    };
    const QStringList wanted =
        qEnvironmentVariable("SONIVALE_STYLE_SHOT_STYLES", "0,4,9").split(',');
    for (const QString& text : wanted) {
        const int index = text.toInt();
        frmMain->mStyleItems[std::size_t(index)]->trigger();
        // A selected, focused row shows the selection colours in the picture.
        frmMain->sg->selectRow(1);
        frmMain->sg->setFocus();
        shoot(frmMain, QStringLiteral("main-%1.png").arg(index));
        for (int page : {0, 1}) {
            // Pages 0 and 1 of the options dialog are each shot.
            frmOptions->ListViewTag = page;
            frmOptions->show();
            QVERIFY(QTest::qWaitForWindowExposed(frmOptions));
            shoot(frmOptions, QStringLiteral("options-%1-page%2.png").arg(index).arg(page));
            frmOptions->hide();
        }

        frmRipCD->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmRipCD));
        frmRipCD->sg->selectRow(1);
        shoot(frmRipCD, QStringLiteral("rip-%1.png").arg(index));
        frmRipCD->close();

        // The job window as it looks during a rip, without a job behind it.
        frmRipProgress->JobRunning = true;
        frmRipProgress->lblSrc->setText(QStringLiteral("Track02.cda"));
        frmRipProgress->lblDest->setText(QStringLiteral("/home/user/Music/Track02.mp3"));
        frmRipProgress->lblCurrentFile->setText(QStringLiteral("2/4"));
        frmRipProgress->lblOutputSize->setText(QStringLiteral("1.2 MB"));
        frmRipProgress->ProgressBar->setValue(40);
        frmRipProgress->ProgressBarTotal->setValue(35);
        frmRipProgress->lbRippingProgress->addItem(QStringLiteral("Track01.cda ... done"));
        frmRipProgress->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmRipProgress));
        shoot(frmRipProgress, QStringLiteral("ripprogress-%1.png").arg(index));
        frmRipProgress->hide();
        // The view is reset before JobRunning is cleared, so the next style's shot starts from an
        // empty window.
        frmRipProgress->ResetView();
        frmRipProgress->JobRunning = false;
    }
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
