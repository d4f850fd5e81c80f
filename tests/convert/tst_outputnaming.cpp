// Output names: the folder, the policies for an existing output and the dialog that asks.
#include "app/Main.h"
#include "convert/NewFileName.h"
#include "convert/OutputNaming.h"
#include "convert/Progress.h"
#include "convert/RowOutput.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The output name a conversion takes from the main window's folder and the options' rule.
OutputName MakeOutputFileName(const QString& source, const QString& extension, QWidget* parent) {
    return MakeOutputFileName(
        source, QString(), extension,
        frmMain->OutDirSameAsSource() ? QString() : frmMain->edOutDir->text(),
        SelectorIndex(frmOptions->cbOutputExists, OptionDefaults::OutputExists), parent);
}

void Touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("data");
}

// What the dialog showed when it came up.
struct Shown {
    bool overwriteEnabled = false;
    QString checked; // "overwrite", "skip" or "newname"
    QString proposed;
};

// Answers the dialog for an existing output each time it shows, with `answer`.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::function<void(TfrmNewFileName*)> answer)
        : answer_(std::move(answer)) {
        frmNewFileName->installEventFilter(this);
    }
    ~DialogAnswer() override { frmNewFileName->removeEventFilter(this); }
    QList<Shown> shown;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            TfrmNewFileName* d = frmNewFileName;
            shown << Shown{d->rbOverwrite->isEnabled(),
                           d->rbOverwrite->isChecked() ? "overwrite"
                           : d->rbSkip->isChecked()    ? "skip"
                                                       : "newname",
                           d->edNewName->text()};
            QTimer::singleShot(0, d, [this, d] {
                answer_(d);
                if (d->isVisible()) // safety: never leave a test waiting
                    d->done(0);
            });
        }
        return false;
    }

private:
    std::function<void(TfrmNewFileName*)> answer_;
};

void Choose(TfrmNewFileName* d, QRadioButton* rb, bool dontShow = false) {
    rb->click();
    d->chbDontShow->setChecked(dontShow);
    d->btnOK->click();
}

} // namespace

class TestOutputNaming : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;

    void SetPolicy(int policy) { frmOptions->cbOutputExists->setCurrentIndex(policy); }
    void SetOutDir(const QString& text) { frmMain->edOutDir->setText(text); }

private slots:
    void initTestCase() {
        program = std::make_unique<ProgramUnderTest>();
        SameAsSourceText = QStringLiteral("<Same as source>");
    }
    void cleanupTestCase() { program.reset(); }

    void init() {
        boxes = std::make_unique<MessageBoxRecorder>();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->path() + '/';
        frmMain->ShowSameAsSource();
        frmNewFileName->chbDontShow->setChecked(false);
        frmNewFileName->rbNewName->setChecked(true);
    }
    void cleanup() { boxes.reset(); }

    // A free name is used as it is: no policy, no dialog.
    void freeName_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("rename") << int(oePolicyRename);
        QTest::newRow("overwrite") << int(oePolicyOverwrite);
        QTest::newRow("ask") << int(oePolicyAsk);
    }
    void freeName() {
        QFETCH(int, policy);
        SetPolicy(policy);
        Touch(dir + "song.mp3");
        DialogAnswer answer([](TfrmNewFileName* d) { Choose(d, d->rbSkip); });
        const OutputName name = MakeOutputFileName(dir + "song.mp3", ".ogg", nullptr);
        QCOMPARE(name.targetFile, dir + "song.ogg");
        QVERIFY(!name.fileFailed);
        QVERIFY(answer.shown.isEmpty());
    }

    void renameTakesTheFirstFreeNumber() {
        SetPolicy(oePolicyRename);
        Touch(dir + "song.wav");
        Touch(dir + "song.mp3");
        Touch(dir + "song[2].mp3");
        QCOMPARE(MakeOutputFileName(dir + "song.wav", ".mp3", nullptr).targetFile,
                 dir + "song[3].mp3");
        QVERIFY(QFileInfo::exists(dir + "song.mp3"));
    }

    // Overwrite names the existing output, which stays until the new one replaces it.
    void overwriteKeepsTheExistingOutputUntilReplaced() {
        SetPolicy(oePolicyOverwrite);
        Touch(dir + "song.wav");
        Touch(dir + "song.mp3");
        const OutputName name = MakeOutputFileName(dir + "song.wav", ".mp3", nullptr);
        QCOMPARE(name.targetFile, dir + "song.mp3");
        QVERIFY(QFileInfo::exists(dir + "song.mp3"));
    }

    // An output that cannot be deleted (here a folder with a file in it) is reported, and the
    // numbered name taken instead. The same holds for the dialog's "Overwrite".
    void overwriteThatCannotDelete_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("policy") << int(oePolicyOverwrite);
        QTest::newRow("dialog") << int(oePolicyAsk);
    }
    void overwriteThatCannotDelete() {
        QFETCH(int, policy);
        SetPolicy(policy);
        Touch(dir + "song.wav");
        QVERIFY(QDir().mkpath(dir + "song.mp3"));
        Touch(dir + "song.mp3/inside");
        DialogAnswer answer([](TfrmNewFileName* d) { Choose(d, d->rbOverwrite); });
        const OutputName name = MakeOutputFileName(dir + "song.wav", ".mp3", nullptr);
        QCOMPARE(name.targetFile, dir + "song[2].mp3");
        QCOMPARE(boxes->Texts(),
                 QStringList{"Cannot delete already existing output file:\n" + dir + "song.mp3"});
        QCOMPARE(boxes->boxes[0].icon, MsgIcon::Warning);
    }

    // When the output would be the source itself, Overwrite is not offered and never done,
    // also when the output folder reaches the source's folder through a link.
    void outputIsTheSource_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("overwrite, same folder") << int(oePolicyOverwrite) << false;
        QTest::newRow("overwrite, linked folder") << int(oePolicyOverwrite) << true;
        QTest::newRow("ask, same folder") << int(oePolicyAsk) << false;
        QTest::newRow("ask, linked folder") << int(oePolicyAsk) << true;
    }
    void outputIsTheSource() {
        QFETCH(int, policy);
        QFETCH(bool, throughLink);
        SetPolicy(policy);
        QVERIFY(QDir().mkpath(dir + "music"));
        Touch(dir + "music/song.mp3");
        if (throughLink) {
            QVERIFY(QFile::link(dir + "music", dir + "link"));
            SetOutDir(dir + "link/");
        }
        // Even a click on the disabled "Overwrite" changes nothing.
        DialogAnswer answer([](TfrmNewFileName* d) { Choose(d, d->rbOverwrite); });
        const OutputName name = MakeOutputFileName(dir + "music/song.mp3", ".mp3", nullptr);
        QCOMPARE(answer.shown.size(), 1);
        QVERIFY(!answer.shown[0].overwriteEnabled);
        const QString folder = throughLink ? dir + "link/" : dir + "music/";
        QCOMPARE(name.targetFile, folder + "song[2].mp3");
        QVERIFY(QFileInfo(dir + "music/song.mp3").size() > 0);
    }

    void askSkip() {
        SetPolicy(oePolicyAsk);
        Touch(dir + "song.wav");
        Touch(dir + "song.mp3");
        DialogAnswer answer([](TfrmNewFileName* d) { Choose(d, d->rbSkip); });
        const OutputName name = MakeOutputFileName(dir + "song.wav", ".mp3", nullptr);
        QVERIFY(name.fileFailed);
        QVERIFY(name.targetFile.isEmpty());
        QCOMPARE(answer.shown.size(), 1);
        QCOMPARE(answer.shown[0].proposed, dir + "song[2].mp3");
        QVERIFY(answer.shown[0].overwriteEnabled);
        QVERIFY(QFileInfo::exists(dir + "song.mp3"));
    }

    // A typed name is taken when it is free; an existing, empty or relative one is refused
    // with a message and the dialog stays for another.
    void askNewName_data() {
        QTest::addColumn<QString>("refused");
        QTest::newRow("free at once") << QString();
        QTest::newRow("existing refused") << "@DIR@song.mp3";
        QTest::newRow("empty refused") << "";
        QTest::newRow("relative refused") << "other.mp3";
    }
    void askNewName() {
        QFETCH(QString, refused);
        refused.replace("@DIR@", dir);
        const bool tryRefused = QTest::currentDataTag() != QLatin1String("free at once");
        SetPolicy(oePolicyAsk);
        Touch(dir + "song.wav");
        Touch(dir + "song.mp3");
        bool stayedOpen = false;
        DialogAnswer answer([&](TfrmNewFileName* d) {
            d->rbNewName->click();
            if (tryRefused) {
                d->edNewName->setText(refused);
                d->btnOK->click();
                stayedOpen = d->isVisible();
            }
            d->edNewName->setText(dir + "mine.mp3");
            d->btnOK->click();
        });
        const OutputName name = MakeOutputFileName(dir + "song.wav", ".mp3", nullptr);
        QCOMPARE(name.targetFile, dir + "mine.mp3");
        if (tryRefused) {
            QVERIFY(stayedOpen);
            QCOMPARE(boxes->Texts(),
                     QStringList{"File already exist. Please, enter another file name"});
            QCOMPARE(boxes->boxes[0].icon, MsgIcon::Error);
        } else {
            QVERIFY(boxes->boxes.empty());
        }
    }

    // "Don't show" keeps the answer: each later file gets its own numbered name unasked.
    void dontShowKeepsNewName() {
        SetPolicy(oePolicyAsk);
        for (const char* n : {"a.wav", "a.mp3", "b.wav", "b.mp3", "b[2].mp3"})
            Touch(dir + n);
        DialogAnswer answer([](TfrmNewFileName* d) { Choose(d, d->rbNewName, true); });
        QCOMPARE(MakeOutputFileName(dir + "a.wav", ".mp3", nullptr).targetFile, dir + "a[2].mp3");
        QCOMPARE(MakeOutputFileName(dir + "b.wav", ".mp3", nullptr).targetFile, dir + "b[3].mp3");
        QCOMPARE(answer.shown.size(), 1);
    }

    // A kept "Overwrite" does not reach a file whose output is its source: the dialog comes
    // back with "Use new name:" chosen.
    void dontShowOverwriteNotForTheSource() {
        SetPolicy(oePolicyAsk);
        for (const char* n : {"a.wav", "a.mp3", "b.mp3", "c.wav", "c.mp3"})
            Touch(dir + n);
        DialogAnswer answer([](TfrmNewFileName* d) {
            if (d->rbOverwrite->isEnabled())
                Choose(d, d->rbOverwrite, true);
            else
                d->btnOK->click();
        });
        QCOMPARE(MakeOutputFileName(dir + "a.wav", ".mp3", nullptr).targetFile, dir + "a.mp3");
        QVERIFY(QFileInfo::exists(dir + "a.mp3")); // replaced only by a finished output
        QCOMPARE(MakeOutputFileName(dir + "b.mp3", ".mp3", nullptr).targetFile, dir + "b[2].mp3");
        QVERIFY(QFileInfo::exists(dir + "b.mp3"));
        // That answer is kept from now on.
        QCOMPARE(MakeOutputFileName(dir + "c.wav", ".mp3", nullptr).targetFile, dir + "c[2].mp3");
        QVERIFY(QFileInfo::exists(dir + "c.mp3"));
        QCOMPARE(answer.shown.size(), 2);
        QCOMPARE(answer.shown[1].checked, QStringLiteral("newname"));
        QVERIFY(!answer.shown[1].overwriteEnabled);
    }

    // The close box applies the choice shown, and a name it holds is checked as OK does.
    void closeBoxAppliesTheChoice() {
        SetPolicy(oePolicyAsk);
        Touch(dir + "song.wav");
        Touch(dir + "song.mp3");
        DialogAnswer answer([](TfrmNewFileName* d) {
            d->rbNewName->click();
            d->edNewName->setText(QString()); // refused: the dialog stays
            d->close();
            d->edNewName->setText("/nonexistent-dir/x.mp3");
            d->close();
        });
        const OutputName name = MakeOutputFileName(dir + "song.wav", ".mp3", nullptr);
        QCOMPARE(name.targetFile, QStringLiteral("/nonexistent-dir/x.mp3"));
        QCOMPARE(boxes->boxes.size(), size_t(1));
    }

    // The output folder: beside the source for the placeholder, created one level deep when
    // missing, refused when its parent is missing too.
    void outputFolder() {
        SetPolicy(oePolicyAsk);
        Touch(dir + "song.wav");
        QCOMPARE(MakeOutputFileName(dir + "song.wav", ".flac", nullptr).targetFile,
                 dir + "song.flac");

        SetOutDir(dir + "out");
        QCOMPARE(MakeOutputFileName(dir + "song.wav", ".flac", nullptr).targetFile,
                 dir + "out/song.flac");
        QVERIFY(QFileInfo(dir + "out").isDir());

        SetOutDir(dir + "no/such");
        const OutputName name = MakeOutputFileName(dir + "song.wav", ".flac", nullptr);
        QVERIFY(name.fileFailed);
        QCOMPARE(boxes->Texts(), QStringList{"Cannot create new folder for output files"});
        QVERIFY(!QFileInfo::exists(dir + "no"));
    }

    // The numbered names that stand in for an output's name count from the base name it was
    // given when the name is that one or one of its numbered names, else from the name typed.
    void slotCountsFromTheBaseName_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::newRow("the name itself") << "/d/a.mp3"
                                         << "a"
                                         << ".mp3";
        QTest::newRow("a numbered name") << "/d/a[12].mp3"
                                         << "a"
                                         << ".mp3";
        QTest::newRow("typed, beginning alike") << "/d/abc.mp3"
                                                << "abc"
                                                << ".mp3";
        QTest::newRow("typed, no number in brackets") << "/d/a[x].mp3"
                                                      << "a[x]"
                                                      << ".mp3";
        QTest::newRow("typed, another extension") << "/d/a[2].ogg"
                                                  << "a[2]"
                                                  << ".ogg";
    }
    void slotCountsFromTheBaseName() {
        QFETCH(QString, target);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        const OutputSlot slot = SlotOf(target, "a", ".mp3", std::nullopt);
        QCOMPARE(slot.baseName, base);
        QCOMPARE(slot.extension, extension);
    }

    void sameFileComparesFiles() {
        Touch(dir + "a");
        Touch(dir + "b");
        QVERIFY(QFile::link(dir + "a", dir + "l"));
        QVERIFY(SameFile(dir + "a", dir + "l"));
        QVERIFY(SameFile(dir + "a", dir + "./a"));
        QVERIFY(!SameFile(dir + "a", dir + "b"));
        QVERIFY(!SameFile(dir + "a", dir + "missing"));
    }
};

QTEST_MAIN(TestOutputNaming)
#include "tst_outputnaming.moc"
