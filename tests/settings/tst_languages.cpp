/*
 * Tests the program's language files from the folder that SetLanguagesFolder points at. They check
 * which names the options list shows, the texts applied at start and when the language is
 * switched, and the built-in English for keys a file leaves out. They also cover placeholder
 * checks, two file encodings, layouts that must not clip longer texts, and markup shown as
 * written. The last two tests scan the source tree for bare English messages and for keys missing
 * from English.lng. Each test gets a fresh temporary folder in init. Start must run before
 * ProgramUnderTest is built, and a MessageBoxRecorder made before the program also catches the
 * boxes shown while it starts.
 */
#include "app/About.h"
#include "app/Main.h"
#include "cd/RipCD.h"
#include "cd/RipProgress.h"
#include "common/Shared.h"
#include "convert/NewFileName.h"
#include "convert/Progress.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "settings/Languages.h"
#include "settings/Options.h"
#include "settings/Switches.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// QVERIFY returns only from this helper, so a failed open records the failure but the calling test
// goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A German file in UTF-8 with a byte-order mark: sections and keys in mixed case, an empty
// text, keys left out, non-ASCII texts.
const QByteArray Deutsch = "\xEF\xBB\xBF"
                           "[strings]\n"
                           "14=<Wie Quelle>\n"
                           "17=Kodiere...\n"
                           "22=Datei '%s' nicht gefunden\n"
                           "35=\n"
                           "[CONVERTER]\n"
                           "11=&Dateien hinzufügen...\n"
                           "16=Einstellungen...\n"
                           "91=Neue Dateien zur Liste\n"
                           "111 = Ausgabeordner: \n"
                           "124=Größe (MB)\n"
                           "[Options]\n"
                           "4=Oberflächenstil:\n"
                           "9=Fragen\n"
                           "34=Audioverarbeitung\n"
                           "112=Stufe\n"
                           "113=Schnell\n"
                           "114=Beste\n"
                           "[destexist]\n"
                           "3=Überschreiben\n"
                           "[Progress]\n"
                           "1=Konvertiere...\n"
                           "12=Überspringen\n"
                           "[RipCD]\n"
                           "1=Audio-CD auslesen\n"
                           "[About]\n"
                           "1=Über\n";

// A French file in Windows-1252 (not valid UTF-8).
const QByteArray Francais = "[Strings]\n"
                            "14=<M\xEAme dossier>\n"
                            "22=Fichier %d introuvable\n"
                            "[Converter]\n"
                            "111=Dossier de sortie :\n"
                            "[Options]\n"
                            "9=Demander\n"
                            "112=Niveau\n"
                            "113=Rapide\n"
                            "114=Meilleur\n";

// A translation of every English text 40 % longer (at least), its placeholders, accelerator
// marks and trailing ":" or "..." kept.
QByteArray LongerTranslation() {
    // An unreadable English file gives an empty result, which longTranslationClipsNothing checks
    // for.
    QFile english(SourceDir() + "/resources/Languages/English.lng");
    if (!english.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    // Lines with no '=', with '=' first, or starting with ';' are copied unchanged, so section
    // headers and comments survive.
    for (const QString& line : QString::fromUtf8(english.readAll()).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || line.startsWith(';')) {
            out += line.toUtf8() + '\n';
            continue;
        }
        QString text = line.mid(eq + 1);
        QString tail;
        // Only the first ending that matches is kept apart. A text such as "Ausgabeordner: " keeps
        // its space as the tail, and the part before it is lengthened.
        for (const QString& end : {QString("..."), QString(":"), QString(" ")})
            if (text.endsWith(end)) {
                tail = end;
                text.chop(end.size());
                break;
            }
        // The target counts the whole original text, tail included, so the finished text is at
        // least ceil(1.4 × original). For "Output Directory:" (17 characters, tail ":"),
        // ceil(23.8) = 24 gives wanted 23. The text gets a space and six filler characters, then
        // ":", for 24 in all. An empty text gives wanted 0 and stays empty.
        const int wanted = int(std::ceil(line.mid(eq + 1).size() * 1.4)) - tail.size();
        const QString filler = QStringLiteral("Übersetzungslänge");
        // The space comes only when the text must grow, so the filler never runs straight into the
        // last word.
        if (text.size() < wanted)
            text += ' ';
        // The filler is cycled character by character, so any length can be reached.
        for (int i = 0; text.size() < wanted; ++i)
            text += filler[i % filler.size()];
        out += (line.left(eq + 1) + text + tail).toUtf8() + '\n';
    }
    return out;
}

// The texts of `window`'s visible labels, boxes and buttons that are narrower than their text.
QStringList ClippedTexts(QWidget* window) {
    // Each entry reads as object name, quoted text, and then "width < needed width", so a failure
    // names the widget.
    QStringList clipped;
    // Only widgets visible relative to the window, with non-empty text, are judged.
    const auto check = [&](QWidget* w, const QString& text, int need) {
        if (w->isVisibleTo(window) && !text.isEmpty() && w->width() < need)
            clipped << QString("%1 \"%2\" %3 < %4")
                           .arg(w->objectName(), text)
                           .arg(w->width())
                           .arg(need);
    };
    // Word-wrapped labels and picture labels are skipped, since one line of text is not their
    // width.
    for (QLabel* l : window->findChildren<QLabel*>())
        if (!l->wordWrap() && l->pixmap().isNull())
            check(l, l->text(), l->minimumSizeHint().width());
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // A push button's hint holds a minimum width of the style's; its text needs less.
        const bool push = qobject_cast<QPushButton*>(b);
        // Check boxes, radio and tool buttons keep their minimum size hint, which also holds their
        // indicator or icon. Push buttons need only their text's advance plus 8.
        check(b, b->text(),
              push ? b->fontMetrics().horizontalAdvance(b->text()) + 8
                   : b->minimumSizeHint().width());
    }
    // A group box's title is measured the same way as a push button's text, its advance plus 8.
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        check(g, g->title(), g->fontMetrics().horizontalAdvance(g->title()) + 8);
    // An empty list means nothing is clipped.
    return clipped;
}

} // namespace

// tmp is a unique_ptr so that init builds a new temporary folder for each test and cleanup deletes
// it.
class TestLanguages : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // The Languages folder inside tmp, handed to SetLanguagesFolder.
    QString folder;

    // Stores the language name in the settings file, so the program built after it starts with
    // that language.
    void Start(const QString& storedLanguage) {
        // The settings file was removed in init, so this write is the only stored value.
        IniFile store(SettingsFilePath());
        store.WriteString("General", "Language", storedLanguage);
    }

private slots:
    // A fresh folder and a removed settings file mean a test without Start has no stored language
    // at all.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        folder = tmp->filePath("Languages");
        QVERIFY(QDir().mkpath(folder));
        SetLanguagesFolder(folder);
        // Without this removal a language stored by an earlier test would still apply.
        QFile::remove(SettingsFilePath());
    }
    void cleanup() {
        // The folder setting is cleared before its directory is deleted by the reset below.
        SetLanguagesFolder(QString());
        tmp.reset();
    }

    void languageList_data() {
        // Each entry is written as a minimal "[Strings]" file, or made as a folder when it ends in
        // "/".
        QTest::addColumn<QStringList>("entries"); // a trailing "/" makes a folder
        QTest::addColumn<QStringList>("names");
        // "English" is listed even when the folder holds no file.
        QTest::newRow("none") << QStringList() << QStringList{"English"};
        // Only the ".lng" extension counts. "English.lng.bak" and "readme.txt" are left out.
        QTest::newRow("other files only")
            << QStringList{"readme.txt", "English.lng.bak"} << QStringList{"English"};
        // The extension matches in any case and a folder named "Old.lng" is listed. Names drop the
        // extension and sort without regard to case, so "english" comes between "Deutsch" and
        // "Old".
        QTest::newRow("any case, sorted")
            << QStringList{"zulu.lng", "Deutsch.LNG", "english.lng", "Old.lng/", "x.txt"}
            << QStringList{"Deutsch", "english", "Old", "zulu"};
    }
    void languageList() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, names);
        for (const QString& entry : entries) {
            if (entry.endsWith('/'))
                QVERIFY(QDir(folder).mkdir(entry.chopped(1)));
            else
                WriteFile(folder + '/' + entry, "[Strings]\n");
        }
        // Made before the program, so a box shown while it starts would be recorded. None is
        // expected.
        MessageBoxRecorder boxes;
        ProgramUnderTest program;
        QStringList shown;
        for (int i = 0; i < frmOptions->cbLanguages->count(); ++i)
            shown << frmOptions->cbLanguages->itemText(i);
        QCOMPARE(shown, names);
        QVERIFY(boxes.boxes.empty());
        // Only the built-in English is listed here, and nothing is applied.
        if (names == QStringList{"English"}) {
            // Nothing applied: the windows keep their first texts, the placeholder is empty.
            QVERIFY(SameAsSourceText.isEmpty());
            QVERIFY(EncodingText.isEmpty());
            QCOMPARE(frmMain->edOutDir->text(), QString());
            QVERIFY(frmMain->OutDirSameAsSource());
            QCOMPARE(frmMain->lblOutDir->text(), QString("Output Directory:"));
        }
    }

    // A folder named like a language file is listed, and picking it says that its file is
    // missing; the file that is listed under another spelling applies.
    void pathsAreKept() {
        // A folder that only looks like a language file, so picking it must fail.
        QVERIFY(QDir(folder).mkdir("Old.lng"));
        WriteFile(folder + "/Deutsch.LNG", Deutsch);
        // The stored "DEUTSCH" matches "Deutsch.LNG" though the case differs.
        Start("DEUTSCH");
        MessageBoxRecorder boxes;
        ProgramUnderTest program;
        QCOMPARE(frmOptions->cbLanguages->currentText(), QString("Deutsch"));
        // The file's line "111 = Ausgabeordner: " is applied with its key and text trimmed.
        QCOMPARE(frmMain->lblOutDir->text(), QString("Ausgabeordner:"));
        frmOptions->cbLanguages->setCurrentIndex(frmOptions->cbLanguages->findText("Old"));
        // The message is the German text of Strings/22 with %s filled by the listed name plus
        // ".lng".
        QCOMPARE(boxes.Texts(), QStringList{"Datei '" + folder + "/Old.lng' nicht gefunden"});
        // The failed pick leaves the German texts in place.
        QCOMPARE(frmMain->lblOutDir->text(), QString("Ausgabeordner:"));
    }

    // Without the stored language and without English, the first language found applies.
    void firstLanguageWithoutEnglish() {
        // Stored "Klingon" names no file. Of "Deutsch" and "zulu", Deutsch comes first in the
        // sorted list and applies.
        WriteFile(folder + "/zulu.lng", "[Converter]\n111=Zulu:\n");
        WriteFile(folder + "/Deutsch.lng", Deutsch);
        Start("Klingon");
        ProgramUnderTest program;
        QCOMPARE(frmOptions->cbLanguages->currentText(), QString("Deutsch"));
        QCOMPARE(frmMain->lblOutDir->text(), QString("Ausgabeordner:"));
    }

    void appliedAtStartAndSwitched() {
        WriteFile(folder + "/Deutsch.lng", Deutsch);
        WriteFile(folder + "/Francais.lng", Francais);
        // English.lng is nearly empty, so keys the German file lacks fall back to the program's
        // built-in English.
        WriteFile(folder + "/English.lng", "[Strings]\n");
        // The stored name "deutsch" is lower case, and the file's sections "[strings]" and
        // "[CONVERTER]" differ in case too.
        Start("deutsch");
        MessageBoxRecorder boxes;
        ProgramUnderTest program;
        TfrmMain& m = *frmMain;
        TfrmOptions& o = *frmOptions;

        // German at start.
        QCOMPARE(o.cbLanguages->currentText(), QString("Deutsch"));
        QCOMPARE(SameAsSourceText, QString("<Wie Quelle>"));
        QCOMPARE(EncodingText, QString("Kodiere..."));
        QCOMPARE(DecodingText, QString("Decoding...")); // missing key: English
        QCOMPARE(m.edOutDir->text(), QString("<Wie Quelle>"));
        QVERIFY(m.OutDirSameAsSource());
        QCOMPARE(m.lblOutDir->text(), QString("Ausgabeordner:"));
        QCOMPARE(m.lblOutFormat->text(), QString("Output Format:"));
        QCOMPARE(m.sg->horizontalHeaderItem(colSize)->text(), QString("Größe (MB)"));
        QCOMPARE(m.btnCancelProgress->text(), QString()); // an empty text stays empty
        QCOMPARE(m.mAddFiles->text(), QString("&Dateien hinzufügen..."));
        QCOMPARE(m.pAddFiles->text(), m.mAddFiles->text());
        QCOMPARE(m.pTrAddFiles->text(), m.mAddFiles->text());
        // The tooltip is the text of Converter/91 with the shortcut on a line of its own.
        QCOMPARE(m.gbtnAddFiles->toolTip(), QString("Neue Dateien zur Liste\nCtrl+O"));
        QCOMPARE(m.mOptions->text(), QString("Einstellungen..."));
        // The menu title drops the trailing "..." of Converter/16, and mInterfaceStyle below drops
        // the ":" of Options/4.
        QCOMPARE(m.mOptionsCapt->title(), QString("Einstellungen"));
        QCOMPARE(m.mInterfaceStyle->title(), QString("Oberflächenstil"));
        QCOMPARE(frmRipCD->pSelAll->text(), m.mSelectAll->text());
        QCOMPARE(o.lblPrIntStyle->text(), QString("Oberflächenstil:"));
        // The tab text carries a trailing space that the file's Options/34 value does not.
        QCOMPARE(o.Mp3Pager->tabText(o.Mp3Pager->indexOf(o.mp3Process)),
                 QString("Audioverarbeitung "));
        QCOMPARE(o.cbOutputExists->itemText(2), QString("Fragen"));
        QStringList levels;
        for (int i = 0; i < o.cbFlacDefaultLevel->count(); ++i)
            levels << o.cbFlacDefaultLevel->itemText(i);
        // Each level joins Options/112 with its number. Level 0 adds Options/113 and level 8 adds
        // Options/114 in parentheses.
        QCOMPARE(levels,
                 (QStringList{"Stufe 0 (Schnell)", "Stufe 1", "Stufe 2", "Stufe 3", "Stufe 4",
                              "Stufe 5", "Stufe 6", "Stufe 7", "Stufe 8 (Beste)"}));
        QCOMPARE(frmNewFileName->rbOverwrite->text(), QString("Überschreiben"));
        // The German file has only key 3 in its destexist section, so Skip keeps its English text.
        QCOMPARE(frmNewFileName->rbSkip->text(), QString("Skip"));
        QCOMPARE(frmProgress->windowTitle(), QString("Konvertiere..."));
        QCOMPARE(frmProgress->btnSkip->text(), QString("Überspringen"));
        QCOMPARE(frmRipProgress->btnSkip->text(), QString("Überspringen"));
        // Progress/1 titles the progress window only. The rip progress title stays English.
        QCOMPARE(frmRipProgress->windowTitle(), QString("Ripping..."));
        QCOMPARE(frmRipCD->windowTitle(), QString("Audio-CD auslesen"));
        QCOMPARE(frmAbout->windowTitle(), QString("Über"));
        QCOMPARE(frmAbout->PanelTop->title(), QString("Über"));

        // Choices made before the switch keep their index.
        o.cbOutputExists->setCurrentIndex(2);
        o.chbFlacDefaultLevel->setChecked(true);
        o.cbFlacDefaultLevel->setCurrentIndex(8);
        o.cbConvComplete->setCurrentIndex(4);
        o.cbAacContainer->setCurrentIndex(1);
        o.cbMp3ATH->setCurrentIndex(3);

        // French, from a Windows-1252 file, at run time.
        o.cbLanguages->setCurrentIndex(o.cbLanguages->findText("Francais"));
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(m.lblOutDir->text(), QString("Dossier de sortie :"));
        QCOMPARE(m.edOutDir->text(), QString("<Même dossier>"));
        // French has no Strings/35, so the button gets the built-in English back instead of
        // keeping German's empty text.
        QCOMPARE(m.btnCancelProgress->text(), QString("Cancel"));
        QCOMPARE(m.mOptionsCapt->title(), QString("Options"));
        QCOMPARE(o.cbOutputExists->currentIndex(), 2);
        QCOMPARE(o.cbOutputExists->currentText(), QString("Demander"));
        QCOMPARE(o.cbFlacDefaultLevel->currentIndex(), 8);
        // The item at the kept index is rebuilt from the French level texts.
        QCOMPARE(o.cbFlacDefaultLevel->currentText(), QString("Niveau 8 (Meilleur)"));
        QCOMPARE(o.cbConvComplete->currentIndex(), 4);
        QCOMPARE(o.cbAacContainer->currentIndex(), 1);
        QCOMPARE(o.cbMp3ATH->currentIndex(), 3);
        // The kept index still drives the FLAC switches: level 8 gives " -8".
        QCOMPARE(BuildFlacSwitches(SwitchValuesFrom(o).flac), QString(" -8"));
        QCOMPARE(frmProgress->windowTitle(), QString("Converting..."));

        // With a folder in the edit, the folder stays.
        m.edOutDir->setText(tmp->path());
        QVERIFY(!m.OutDirSameAsSource());
        o.cbLanguages->setCurrentIndex(o.cbLanguages->findText("Deutsch"));
        QCOMPARE(m.edOutDir->text(), tmp->path());

        // A file gone since the start: the message in the language in use, nothing changes,
        // the list keeps the pick.
        QVERIFY(QFile::remove(folder + "/Francais.lng"));
        o.cbLanguages->setCurrentIndex(o.cbLanguages->findText("Francais"));
        // The message comes in German, the language still in use.
        QCOMPARE(boxes.Texts(), QStringList{"Datei '" + folder + "/Francais.lng' nicht gefunden"});
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        QCOMPARE(m.lblOutDir->text(), QString("Ausgabeordner:"));
        // The list keeps the failed pick, and FormClose stores that pick as the language.
        QCOMPARE(o.cbLanguages->currentText(), QString("Francais"));
        m.FormClose();
        QCOMPARE(IniFile(SettingsFilePath()).ReadString("General", "Language", ""),
                 QString("Francais"));
    }

    // A translated text whose placeholders do not fit its English text is not filled.
    void placeholdersMustFit_data() {
        // A translation is used only when its placeholders match the English text's in kind and
        // count. Otherwise the English text is filled.
        QTest::addColumn<QByteArray>("translation");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << QByteArray("Datei '%s' fehlt") << "Datei '/x.mp3' fehlt";
        QTest::newRow("other kind") << QByteArray("Datei %d fehlt") << "File '/x.mp3' not found";
        QTest::newRow("one more") << QByteArray("%s %s") << "File '/x.mp3' not found";
        QTest::newRow("none") << QByteArray("Datei fehlt") << "File '/x.mp3' not found";
    }
    void placeholdersMustFit() {
        QFETCH(QByteArray, translation);
        QFETCH(QString, shown);
        WriteFile(folder + "/x.lng", "[Strings]\n22=" + translation + '\n');
        UseLanguageFile(folder + "/x.lng");
        // The English text here has one %s, so only the "fits" row shows German.
        QCOMPARE(StringsFormat("22", "File '%s' not found", {QString("/x.mp3")}), shown);
        // An empty IniFile replaces the loaded one, so x.lng's texts go no further than this test.
        LangIni = std::make_unique<IniFile>();
    }

    // The placeholder is a state of the edit: a real folder carrying its text is a folder.
    void sameAsSourceIsAState() {
        // English.lng supplies the placeholder text for Strings/14.
        WriteFile(folder + "/English.lng", "[Strings]\n14=<Same as source>\n");
        ProgramUnderTest program;
        TfrmMain& m = *frmMain;
        QVERIFY(m.OutDirSameAsSource());
        // While the placeholder is shown, the job carries an empty output folder.
        QCOMPARE(m.MakeConversionJob().outDirText, QString());
        // A real directory whose name equals the placeholder text.
        const QString named = tmp->filePath("<Same as source>");
        QVERIFY(QDir().mkdir(named));
        m.edOutDir->setText(named);
        // The edit's state, not its text, decides: this path is a folder.
        QVERIFY(!m.OutDirSameAsSource());
        QCOMPARE(m.MakeConversionJob().outDirText, named);
        // Entering the edit leaves a real folder's text alone.
        m.edOutDirEnter();
        QCOMPARE(m.edOutDir->text(), named);
        m.edOutDir->clear();
        // Leaving an empty edit puts the placeholder back.
        m.edOutDirExit();
        QVERIFY(m.OutDirSameAsSource());
        QCOMPARE(m.edOutDir->text(), QString("<Same as source>"));
        m.FormClose();
        // The placeholder is stored as an empty OutDir, not as its text.
        QCOMPARE(IniFile(SettingsFilePath()).ReadString("General", "OutDir", "x"), QString());
    }

    // A translation 40 % longer than English cuts no text on any window or options page.
    // With SONIVALE_SCREENSHOTS=<folder> the windows are saved there as pictures.
    void longTranslationClipsNothing() {
        const QByteArray longer = LongerTranslation();
        QVERIFY(!longer.isEmpty());
        WriteFile(folder + "/Longer.lng", longer);
        Start("Longer");
        MessageBoxRecorder boxes; // the rip window finds no drive
        ProgramUnderTest program;
        // "Output Directory:" lengthened to 24 characters shows that Longer.lng was applied.
        QVERIFY(frmMain->lblOutDir->text().size() >= 20);
        const QString shots = qEnvironmentVariable("SONIVALE_SCREENSHOTS");
        const auto look = [&](QWidget* w, const QString& name) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            // The short wait lets pending layout run before widths are read.
            QTest::qWait(50);
            const QStringList clipped = ClippedTexts(w);
            QVERIFY2(clipped.isEmpty(), qPrintable(name + ": " + clipped.join("; ")));
            if (!shots.isEmpty())
                w->grab().save(shots + '/' + name + ".png");
        };
        // The smallest main window is checked first, since clipping shows there soonest.
        frmMain->resize(frmMain->minimumSize());
        look(frmMain, "main-smallest");
        frmMain->resize(900, 600);
        look(frmMain, "main");
        frmMain->hide();
        frmOptions->FormShow();
        for (int page = 0; page < frmOptions->Pages->count(); ++page) {
            frmOptions->Pages->setCurrentIndex(page);
            // Page 1 holds Mp3Pager. Only its current tab's widgets are visible, so each tab is
            // checked in turn.
            if (page == 1)
                for (int tab = 0; tab < frmOptions->Mp3Pager->count(); ++tab) {
                    frmOptions->Mp3Pager->setCurrentIndex(tab);
                    look(frmOptions, QString("options-mp3-%1").arg(tab));
                }
            else
                look(frmOptions, QString("options-%1").arg(page));
        }
        frmOptions->hide();
        // The remaining windows are each shown, checked and hidden.
        for (auto [w, name] : {std::pair<QWidget*, QString>{frmProgress, "progress"},
                               {frmNewFileName, "existing-output"},
                               {frmAbout, "about"},
                               {frmRipProgress, "rip-progress"},
                               {frmRipCD, "rip"}}) {
            look(w, name);
            w->hide();
        }
    }

    // Picking a longer language with the windows open lays them out anew: no text stays cut
    // until a window is reopened.
    void languageChangeReLaysOutOpenWindows() {
        WriteFile(folder + "/Longer.lng", LongerTranslation());
        // The real English file is copied in, so the start shows real English before the switch to
        // Longer.
        QVERIFY(
            QFile::copy(SourceDir() + "/resources/Languages/English.lng", folder + "/English.lng"));
        Start("English");
        MessageBoxRecorder boxes; // the rip window finds no drive
        ProgramUnderTest program;
        TfrmOptions& o = *frmOptions;
        QList<QWidget*> open{frmMain,        frmRipCD,    frmAbout,
                             frmNewFileName, frmProgress, frmRipProgress};
        // Every window is open and exposed before the switch, so the switch must lay them out
        // anew.
        for (QWidget* w : open) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        o.FormShow();
        o.show();
        QVERIFY(QTest::qWaitForWindowExposed(&o));
        o.cbLanguages->setCurrentIndex(o.cbLanguages->findText("Longer"));
        QVERIFY(frmMain->lblOutDir->text().size() >= 20);
        // Lets the layout requests raised by the switch run before widths are measured.
        QCoreApplication::processEvents();
        for (int page = 0; page < o.Pages->count(); ++page) {
            o.Pages->setCurrentIndex(page);
            QCoreApplication::processEvents();
            const QStringList clipped = ClippedTexts(&o);
            QVERIFY2(clipped.isEmpty(),
                     qPrintable(QString("options page %1: ").arg(page) + clipped.join("; ")));
        }
        for (QWidget* w : open) {
            const QStringList clipped = ClippedTexts(w);
            QVERIFY2(clipped.isEmpty(), qPrintable(w->objectName() + ": " + clipped.join("; ")));
            w->hide();
        }
        o.hide();
    }

    // Language texts that look like HTML are shown as written on every window.
    void markupInTextsIsShownAsWritten() {
        QByteArray markup;
        QFile english(SourceDir() + "/resources/Languages/English.lng");
        QVERIFY(english.open(QIODevice::ReadOnly));
        // Each text gets "<b>x</b> " in front. Headers, comments and lines without a key stay as
        // they are.
        for (const QByteArray& line : english.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            markup += eq > 0 && !line.startsWith(';')
                          ? line.left(eq + 1) + "<b>x</b> " + line.mid(eq + 1) + '\n'
                          : line + '\n';
        }
        WriteFile(folder + "/Markup.lng", markup);
        Start("Markup");
        MessageBoxRecorder boxes; // the rip window finds no drive
        ProgramUnderTest program;
        int seen = 0;
        const auto look = [&seen](QWidget* w, const QString& name) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            for (QLabel* l : w->findChildren<QLabel*>()) {
                // Only visible labels that carry the inserted markup are judged.
                if (!l->isVisibleTo(w) || !l->text().contains("x</b>"))
                    continue;
                // A label counts as rich when its format says so, or when it is automatic and Qt
                // would take the text for HTML.
                const bool rich =
                    l->textFormat() == Qt::RichText ||
                    (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
                // Rich text is turned into what the user reads. The literal tags must survive
                // that, so they must have been escaped or shown as plain text.
                const QString shown =
                    rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
                QVERIFY2(shown.contains("<b>x</b>"),
                         qPrintable(name + ": " + l->objectName() + " shows " + shown));
                ++seen;
            }
        };
        look(frmMain, "main");
        frmMain->hide();
        frmOptions->FormShow();
        for (int page = 0; page < frmOptions->Pages->count(); ++page) {
            frmOptions->Pages->setCurrentIndex(page);
            look(frmOptions, QString("options page %1").arg(page));
        }
        frmOptions->hide();
        for (auto [w, name] : {std::pair<QWidget*, QString>{frmRipCD, "rip"},
                               {frmAbout, "about"},
                               {frmProgress, "progress"}}) {
            look(w, name);
            w->hide();
        }
        // More than 20 labels must have been judged, so that an empty pass cannot succeed.
        QVERIFY(seen > 20);
    }

    // No message of the program's windows or engine is a bare English text: each is read from
    // the language files.
    void messagesComeFromTheLanguageFiles() {
        // The first alternative matches ShowMessageBox or ShowWarning calls whose arguments,
        // before any ";", hold a QStringLiteral or QLatin1String starting with a letter. The
        // second matches FormatText called on a literal.
        const QRegularExpression bare(
            "(?:ShowMessageBox|ShowWarning)\\([^;]*?(?:QStringLiteral|QLatin1String)\\(\"[A-Za-z]|"
            "FormatText\\(\\s*QStringLiteral\\(\"");
        for (const char* module : {"app", "cd", "convert"}) {
            QDirIterator it(SourceDir() + '/' + QLatin1String(module), {"*.cpp"}, QDir::Files);
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                const auto m = bare.match(QString::fromUtf8(f.readAll()));
                // On a match the failure names the file and the matched code.
                QVERIFY2(!m.hasMatch(), qPrintable(f.fileName() + ": " + m.captured()));
            }
        }
    }

    // Every key the program reads is in the English file, with the program's English text
    // (keys read at two places with two texts need only be there); the build puts the file
    // beside the program.
    void englishFileCoversEveryKey() {
        const QString english = SourceDir() + "/resources/Languages/English.lng";
        const IniFile file(english);
        // The installed copy beside the build must equal the source file byte for byte.
        QFile installed(BuildDir() + "/Languages/English.lng");
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QFile source(english);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), source.readAll());

        // Matches one or more adjacent string literals, so a text split over several literals is
        // read whole.
        const QString lit = "((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)";
        const QString sections = "Strings|Converter|Options|DestExist|Progress|RipCD|About";
        struct Pattern {
            QRegularExpression re;
            QString section; // empty: the first group; "S": the file's `S`
        };
        // In order, the patterns read a literal section name before key and text, a {S, key, text}
        // entry whose section comes from S, and Strings reads through StringsText, StringsFormat,
        // Message or the Warn helpers.
        const QList<Pattern> patterns = {
            {QRegularExpression("\"(" + sections + ")\",\\s*\"(\\d+)\",\\s*" + lit), ""},
            {QRegularExpression("\\{\\s*S,\\s*\"(\\d+)\",\\s*" + lit), "S"},
            {QRegularExpression("Strings(?:Text|Format)\\(\\s*\"(\\d+)\",\\s*" + lit), "Strings"},
            {QRegularExpression("Message \\w+\\{\"(\\d+)\",\\s*" + lit), "Strings"},
            {QRegularExpression("Warn(?:AboutFile\\(\\w+,|\\()\\s*\"(\\d+)\",\\s*" + lit),
             "Strings"},
        };
        const QRegularExpression sectionOfS("const char\\* S = \"(\\w+)\"");
        const QRegularExpression quoted("\"((?:[^\"\\\\]|\\\\.)*)\"");
        QMap<QPair<QString, QString>, QSet<QString>> read;
        for (const char* module : {"app", "cd", "common", "convert", "settings"}) {
            QDirIterator it(SourceDir() + '/' + QLatin1String(module), {"*.cpp", "*.h"},
                            QDir::Files);
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QString code = QString::fromUtf8(f.readAll());
                for (const Pattern& p : patterns) {
                    auto matches = p.re.globalMatch(code);
                    while (matches.hasNext()) {
                        const auto m = matches.next();
                        QString section = p.section;
                        int next = 1;
                        if (section.isEmpty()) {
                            section = m.captured(1);
                            next = 2;
                        } else if (section == "S") {
                            // The last "const char* S" declaration before the match gives the
                            // section, so a file may switch sections.
                            auto s = sectionOfS.globalMatch(code.left(m.capturedStart()));
                            QVERIFY2(s.hasNext(), qPrintable(f.fileName()));
                            while (s.hasNext())
                                section = s.next().captured(1);
                        }
                        QString text;
                        // The quoted parts are joined and escaped quotes unescaped. Other escapes
                        // stay as written.
                        auto parts = quoted.globalMatch(m.captured(next + 1));
                        while (parts.hasNext())
                            text += parts.next().captured(1).replace("\\\"", "\"");
                        // Keys read in several places gather every text they are given.
                        read[{section, m.captured(next)}].insert(text);
                    }
                }
            }
        }
        // More than 250 keys guards against patterns that silently match nothing.
        QVERIFY(read.size() > 250);
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            const auto& [section, key] = it.key();
            const QString where = section + '/' + key;
            QVERIFY2(file.ValueExists(section, key), qPrintable(where + " is missing"));
            // Keys seen with two or more texts must only exist. A key with one text must equal it.
            if (it.value().size() == 1)
                QVERIFY2(file.ReadString(section, key, "") == *it.value().begin(),
                         qPrintable(where + " differs"));
        }
    }
};

// QTEST_MAIN builds a full application, since these tests show real windows.
QTEST_MAIN(TestLanguages)
#include "tst_languages.moc"
