// Every text of the main window, the options pages and the progress window has the room its
// font needs, and no control covers another.
#include "app/Main.h"
#include "convert/Progress.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {

int ContentWidth(const QTableWidget* grid, int col) {
    return static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(col);
}

// The fixtures the list is filled with: every format, mono and stereo, CBR and VBR.
const QStringList kFixtures{
    "mp3-cbr-stereo-44k.mp3", "mp3-vbr-mono-22k.mp3", "wav-stereo-44k.wav", "wma-stereo-44k.wma",
    "ogg-mono-22k.ogg",       "flac-stereo-44k.flac", "ape-mono-22k.ape",   "mpc-stereo-44k.mpc",
    "spx-mono-22k.spx",       "tta-stereo-44k.tta",   "wv-mono-22k.wv",     "m4a-stereo-44k.m4a"};

// What a control shows and the width that needs in its font; empty when it shows no text.
struct TextNeed {
    QString text;
    int room = 0;   // the width the widget gives its text
    int needed = 0; // the width the text takes
};

TextNeed NeedOf(QWidget* w) {
    TextNeed need;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || label->pixmap().cacheKey() != 0)
            return need;
        need.text = label->text();
        const int margins = 2 * label->margin() + 2 * label->frameWidth();
        need.room = label->contentsRect().width() - margins + 2 * label->frameWidth();
        need.needed = label->fontMetrics().horizontalAdvance(need.text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w);
               button && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
        // The box or circle, the gap and the caption, as the style lays them out.
        need.text = button->text();
        need.room = button->width();
        need.needed = button->sizeHint().width();
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        need.text = group->title();
        need.room = group->width();
        need.needed = group->fontMetrics().horizontalAdvance(need.text) + 16;
    }
    return need;
}

// Names the texts of `top` and its visible children that have less room than their font needs,
// that stick out of their parent, or that lie over a sibling control.
QStringList Faults(QWidget* top) {
    QStringList faults;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(top) || w->objectName() == "lblTextEnh")
            continue;
        const QString name =
            w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
        const TextNeed need = NeedOf(w);
        if (!need.text.isEmpty() && need.room < need.needed)
            faults << QString("%1 \"%2\": %3 < %4")
                          .arg(name, need.text)
                          .arg(need.room)
                          .arg(need.needed);
        if (need.text.isEmpty() || w == top)
            continue;
        QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            faults << QString("%1 sticks out of %2").arg(name, parent->objectName());
        for (QObject* o : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(o);
            if (!sibling || sibling == w || !sibling->isVisibleTo(top) || sibling->isWindow() ||
                qobject_cast<QGroupBox*>(sibling) || qobject_cast<QTabWidget*>(sibling))
                continue;
            if (w->geometry().intersects(sibling->geometry()) && !qobject_cast<QGroupBox*>(w))
                faults << QString("%1 under %2").arg(name, sibling->objectName());
        }
    }
    return faults;
}

// Every column of the list holds its header, bold as a sorted header shows, and the cells of
// the columns that are not elided.
QStringList ListFaults(QTableWidget* sg) {
    QStringList faults;
    QHeaderView* header = sg->horizontalHeader();
    for (int col = 0; col < sg->columnCount(); ++col) {
        QFont bold = header->font();
        bold.setBold(true);
        const QString text = sg->horizontalHeaderItem(col)->text();
        const int needed = QFontMetrics(bold).horizontalAdvance(text);
        if (header->sectionSize(col) < header->sectionSizeHint(col) ||
            header->sectionSize(col) < needed)
            faults << QString("header \"%1\": %2 < %3")
                          .arg(text)
                          .arg(header->sectionSize(col))
                          .arg(header->sectionSizeHint(col));
        if (col == colName || col == colFolder)
            continue;
        if (header->sectionSize(col) < ContentWidth(sg, col))
            faults << QString("cells of \"%1\": %2 < %3")
                          .arg(text)
                          .arg(header->sectionSize(col))
                          .arg(ContentWidth(sg, col));
    }
    return faults;
}

// Under a real display, SONIVALE_SCREENSHOTS names a folder that receives a picture of the
// screen at each step, for a person to look at.
void Picture(const QString& name) {
    const QString folder = qEnvironmentVariable("SONIVALE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png");
}

// The longest path of folders and a file no wider than `width` in `metrics`; empty when no
// path fits.
QString PathOfWidth(const QFontMetrics& metrics, int width) {
    QString path;
    for (int folder = 1;; ++folder) {
        const QString longer = path + QString("/Album %1").arg(folder);
        if (metrics.horizontalAdvance(longer + "/x.mp3") > width)
            break;
        path = longer;
    }
    if (path.isEmpty())
        return {};
    path += '/';
    while (metrics.horizontalAdvance(path + "x.mp3") <= width)
        path += 'x';
    path.chop(1);
    return path + "x.mp3";
}

void Settle(QWidget* w) {
    QCoreApplication::processEvents();
    if (w->layout())
        w->layout()->activate();
    QCoreApplication::processEvents();
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    QTemporaryDir tmp;

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        program = std::make_unique<ProgramUnderTest>();
        // Twelve real files in a folder whose name is longer than its column.
        const QString folder =
            tmp.filePath("Music collection/Artists with long names/An album title (remaster)");
        QVERIFY(QDir().mkpath(folder));
        QStringList files;
        for (const QString& name : kFixtures) {
            const QString source = BuildDir() + "/fixtures/" + name;
            QVERIFY2(QFile::copy(source, folder + "/" + name), qPrintable(source));
            files << folder + "/" + name;
        }
        frmMain->AddFiles(files);
        QCOMPARE(frmMain->sg->rowCount(), kFixtures.size());
    }

    void cleanupTestCase() { program.reset(); }

    void mainWindow_data() {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }

    void mainWindow() {
        QFETCH(bool, maximised);
        QTableWidget* sg = frmMain->sg;
        frmMain->showNormal();
        if (maximised)
            frmMain->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        // A sorted header shows its sort mark; all rows selected give the longest summary.
        sg->horizontalHeader()->sectionClicked(colDuration);
        frmMain->mSelectAllClick();
        Settle(frmMain);

        QStringList faults = ListFaults(sg);
        for (QWidget* w :
             {static_cast<QWidget*>(frmMain->tbOutput), static_cast<QWidget*>(frmMain->StatusBar)})
            faults += Faults(w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY(frmMain->StatusPanel0->text().contains("total length"));

        // The row numbers show in full beside their boxes, for five digits too.
        QVERIFY(sg->columnWidth(colNumber) >= ContentWidth(sg, colNumber));

        // No room is left over past the last column.
        int total = 0;
        for (int col = 0; col < sg->columnCount(); ++col)
            total += sg->columnWidth(col);
        QVERIFY2(total >= sg->viewport()->width(),
                 qPrintable(QString("%1 < %2").arg(total).arg(sg->viewport()->width())));
        // Every column shows whole, also at the size of a first start: nothing to scroll to.
        QVERIFY2(total <= sg->viewport()->width() + 1,
                 qPrintable(QString("%1 > %2").arg(total).arg(sg->viewport()->width())));
        // A folder that does not fit loses its middle, never its end.
        QCOMPARE(sg->textElideMode(), Qt::ElideMiddle);
        Picture(maximised ? "main-maximised" : "main-normal");
        frmMain->showNormal();
        frmMain->hide();
    }

    // The list shares out the room a wider window gives: the folder column grows to show
    // its folders before the last column takes the rest.
    void widerWindowShowsFolders() {
        QTableWidget* sg = frmMain->sg;
        frmMain->resize(600, 400);
        frmMain->show();
        Settle(frmMain);
        const int narrowFolder = sg->columnWidth(colFolder);
        frmMain->resize(1400, 600);
        Settle(frmMain);
        QVERIFY(sg->columnWidth(colFolder) > narrowFolder);
        if (sg->viewport()->width() > 1200)
            QVERIFY(sg->columnWidth(colFolder) >= ContentWidth(sg, colFolder));
        frmMain->hide();
    }

    void optionsPages_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("tab");
        for (double scale : {1.0, 1.2}) {
            for (int page = 0; page < frmOptions->Pages->count(); ++page) {
                const int tabs = page == 1 ? frmOptions->Mp3Pager->count() : 1;
                for (int tab = 0; tab < tabs; ++tab)
                    QTest::addRow("%d%% page %d tab %d", int(scale * 100), page, tab)
                        << scale << page << tab;
            }
        }
    }

    void optionsPages() {
        QFETCH(double, scale);
        QFETCH(int, page);
        QFETCH(int, tab);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * scale);
        frmOptions->setFont(font);
        frmOptions->Pages->setCurrentIndex(page);
        frmOptions->Mp3Pager->setCurrentIndex(tab);
        frmOptions->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmOptions));
        Settle(frmOptions);
        const QStringList faults = Faults(frmOptions);
        const QString name =
            QString("options-%1-page%2-tab%3").arg(int(scale * 100)).arg(page).arg(tab);
        Picture(name);
        frmOptions->hide();
        frmOptions->setFont(QFont());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // Every tab of the MP3 page shows its whole caption.
        QTabBar* tabs = frmOptions->Mp3Pager->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->tabRect(i).width() >=
                    tabs->fontMetrics().horizontalAdvance(tabs->tabText(i).trimmed()));
    }

    void progressWindow_data() {
        QTest::addColumn<int>("slack"); // the label's width less the path's; below 0: too wide
        QTest::newRow("no path") << 1000;
        QTest::newRow("path just fits") << 2;
        QTest::newRow("path too wide") << -40;
    }

    // A path keeps its whole text while its label holds it, and loses its middle only when it
    // does not fit.
    void progressWindow() {
        QFETCH(int, slack);
        frmProgress->SetHost(frmMain);
        const QLabel* label = frmProgress->lblSrc;
        const QString path = PathOfWidth(label->fontMetrics(), label->width() - slack);
        frmProgress->ShowPaths(path, path);
        if (slack >= 0) {
            QCOMPARE(label->text(), path);
        } else {
            QVERIFY2(label->text().contains(" ... "), qPrintable(label->text()));
            QVERIFY(path.endsWith(label->text().section(" ... ", 1)));
        }
        QCOMPARE(label->toolTip(), path);
        QCOMPARE(frmProgress->lblDest->text(), label->text());
        QStringList faults = Faults(frmProgress);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
