// The conversion engine on its own: a job run through fake Plugins tools with no main window
// and no options dialog, as the rip job drives it.
#include "DriveRun.h"
#include "audioinfo/ID3v2.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList kTools = {"lame", "oggdec", "oggenc", "flac"};

// What one run reported.
struct Report {
    QList<int> started, succeeded, failed, missing, skipped;
    QStringList outputs;
    QStringList problems;         // the run-end lines
    std::optional<bool> finished; // its argument
    bool stopped = false;
    int lastTotal = -1;
};

} // namespace

class TestConversionRun : public QObject {
    Q_OBJECT

    QTemporaryDir plugins;
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir; // ends in "/"

    QString File(const QString& name, int bytes = 100) {
        QFile f(dir + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(bytes, 'w'));
        return dir + name;
    }

    static ConversionItem Item(const QString& source, int row) {
        ConversionItem item;
        item.source = source;
        item.row = row;
        return item;
    }

    static ConversionJob Job(int outFormat) {
        ConversionJob job;
        job.outFormat = outFormat;
        job.outDirText = QString(); // beside each source
        job.options.outputExists = oePolicyRename;
        job.options.copyTags = false;
        job.options.clearList = false;
        job.options.completionAction = caNothing;
        return job;
    }

    // Runs `job` to its end, calling `during` once the first pass runs.
    static Report Run(ConversionJob job, const std::function<void(ConversionRun&)>& during = {}) {
        Report r;
        MessageBoxRecorder boxes; // the run-end message of a run with failures
        ConversionRun run(nullptr);
        QObject::connect(&run, &ConversionRun::RowSkipped, [&](int row) { r.skipped << row; });
        QObject::connect(&run, &ConversionRun::Problems,
                         [&](const QStringList& lines) { r.problems = lines; });
        QObject::connect(&run, &ConversionRun::FileStarted, [&](int row) { r.started << row; });
        QObject::connect(&run, &ConversionRun::RowSucceeded, [&](int row, const QString& out) {
            r.succeeded << row;
            r.outputs << out;
        });
        QObject::connect(&run, &ConversionRun::RowFailed,
                         [&](int row, bool missing) { (missing ? r.missing : r.failed) << row; });
        QObject::connect(&run, &ConversionRun::TotalPercent, [&](int p) { r.lastTotal = p; });
        QObject::connect(&run, &ConversionRun::Finished, [&](bool ok) { r.finished = ok; });
        QObject::connect(&run, &ConversionRun::Stopped, [&] { r.stopped = true; });
        run.Start(std::move(job));
        DriveRun(run, during);
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY(plugins.isValid());
        for (const QString& tool : kTools)
            QVERIFY(QFile::link(QStringLiteral(FAKE_PLUGIN), plugins.filePath(tool)));
        qputenv("FAKE_PLUGIN_LOG", QDir::temp().filePath("tst_conversionrun.log").toUtf8());
        SetPluginsDir(plugins.path() + '/');
        SameAsSourceText = QStringLiteral("<Same as source>");
        EncodingText = QStringLiteral("Encoding...");
        DecodingText = QStringLiteral("Decoding...");
    }

    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->path() + '/';
        qputenv("FAKE_PLUGIN_MODE", "");
    }

    // A rip-like job: temporary WAV tracks named by the caller and tagged from its values, with
    // one- and two-pass files around them; no window of the program exists meanwhile.
    void wholeJob() {
        ConversionJob job = Job(fmtMP3);
        job.options.copyTags = true;
        ConversionItem track = Item(File("track01.wav"), 7);
        track.outputBaseName = QStringLiteral("01 - Artist - Title");
        track.temporarySource = TemporarySource(track.source);
        TagSet tags;
        tags.Tags.Artist = "Artist";
        tags.Tags.Title = "Title";
        track.tags = tags;
        job.items = {track, Item(File("song.ogg"), 8), Item(dir + "gone.wav", 9)};

        const Report r = Run(job);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        QCOMPARE(r.started, QList<int>({7, 8, 9}));
        QCOMPARE(r.succeeded, QList<int>({7, 8}));
        QCOMPARE(r.missing, QList<int>({9}));
        QCOMPARE(r.problems,
                 QStringList{dir + "gone.wav: the file was no longer there when its turn came"});
        QCOMPARE(r.outputs, QStringList({dir + "01 - Artist - Title.mp3", dir + "song.mp3"}));
        QCOMPARE(r.finished, std::optional<bool>(false)); // the last item was missing
        QCOMPARE(TotalUnits, 100 + 200 + 100);
        QVERIFY(!QFile::exists(dir + "track01.wav")); // the temporary source is gone
        QVERIFY(QFile::exists(dir + "song.ogg"));     // a source of the user's stays
        QVERIFY(!QFile::exists(dir + "song1.wav"));   // so does no intermediate

        TID3v2 written;
        QVERIFY(written.ReadFromFile(QFile::encodeName(r.outputs[0]).toStdString()));
        QCOMPARE(QString::fromStdString(written.Artist), QStringLiteral("Artist"));
        QCOMPARE(QString::fromStdString(written.Title), QStringLiteral("Title"));
    }

    // The run-end words follow the language in use; a translation whose placeholders do not fit
    // gives the English text.
    void reasonsAreTranslated() {
        QFile lng(dir + "Deutsch.lng");
        QVERIFY(lng.open(QIODevice::WriteOnly));
        lng.write("[Strings]\n110=%s endete mit Status %d\n117=Datei fehlt\n");
        lng.close();
        LangIni = std::make_unique<IniFile>(lng.fileName());
        qputenv("FAKE_PLUGIN_MODE", "lame=fail@bad");
        ConversionJob job = Job(fmtMP3);
        job.items = {Item(File("bad.wav"), 0), Item(dir + "gone.wav", 1)};
        const Report german = Run(job);
        lng.open(QIODevice::WriteOnly);
        lng.write("[Strings]\n110=%d endete mit Status %s\n");
        lng.close();
        LangIni = std::make_unique<IniFile>(lng.fileName());
        const Report mismatched = Run(job);
        LangIni = std::make_unique<IniFile>();
        QCOMPARE(german.problems.size(), 2);
        QVERIFY2(german.problems[0].startsWith(dir + "bad.wav: lame endete mit Status 1"),
                 qPrintable(german.problems[0]));
        QCOMPARE(german.problems[1], dir + "gone.wav: Datei fehlt");
        QVERIFY2(mismatched.problems[0].startsWith(dir + "bad.wav: lame failed with exit status 1"),
                 qPrintable(mismatched.problems[0]));
    }

    // A failing tool fails its row only; a stop ends the tool, the intermediate and the
    // temporary source, and reports Stopped instead of Finished.
    void failureAndStop() {
        qputenv("FAKE_PLUGIN_MODE", "lame=fail@bad");
        ConversionJob job = Job(fmtMP3);
        job.items = {Item(File("bad.wav"), 0), Item(File("good.wav"), 1)};
        Report r = Run(job);
        QCOMPARE(r.failed, QList<int>({0}));
        QCOMPARE(r.succeeded, QList<int>({1}));
        QCOMPARE(r.problems.size(), 1);
        QVERIFY2(r.problems[0].startsWith(dir + "bad.wav: lame failed with exit status 1"),
                 qPrintable(r.problems[0]));
        QCOMPARE(r.finished, std::optional<bool>(true));
        QCOMPARE(r.lastTotal, 50);

        qputenv("FAKE_PLUGIN_MODE", "lame=hang");
        ConversionItem track = Item(File("track02.ogg"), 0);
        track.temporarySource = TemporarySource(track.source);
        job.items = {track, Item(File("next.wav"), 1)};
        r = Run(job, [](ConversionRun& run) {
            QTRY_VERIFY(!run.EncodePending && run.PassRunning());
            run.Stop();
        });
        QVERIFY(r.stopped);
        QVERIFY(!r.finished);
        QCOMPARE(r.started, QList<int>({0}));
        QVERIFY(!QFile::exists(dir + "track02.ogg"));
        QVERIFY(!QFile::exists(dir + "track021.wav"));
    }

    // The same item can be skipped while the run goes on with the next.
    void skipAndWanted() {
        qputenv("FAKE_PLUGIN_MODE", "lame=hang@first");
        ConversionJob job = Job(fmtMP3);
        job.items = {Item(File("first.wav"), 0), Item(File("second.wav"), 1),
                     Item(File("third.wav"), 2)};
        job.stillWanted = [](const ConversionItem& item) { return item.row != 1; };
        const Report r = Run(job, [](ConversionRun& run) { run.Skip(); });
        QCOMPARE(r.started, QList<int>({0, 2}));
        QCOMPARE(r.skipped, QList<int>({0})); // passed over, not failed
        QVERIFY(r.failed.isEmpty());
        QVERIFY(r.problems.isEmpty());
        QCOMPARE(r.succeeded, QList<int>({2}));
        QCOMPARE(r.finished, std::optional<bool>(true));
    }
};

QTEST_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
