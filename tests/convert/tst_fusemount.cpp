// Outputs placed into a FUSE mount of a local folder through rclone, as cloud drives and phones
// are mounted: a file system without a rename that refuses to replace, without hard links and
// without birth times. Whole runs through the real Plugins tools, a rip from a CD image, and
// Overwrite of an older output, also when the older one is deleted and made anew meanwhile.
#include "../platform/RcloneMount.h"
#include "DriveRun.h"
#include "FakeCdDrive.h"
#include "cd/RipCD.h"
#include "cd/RipProgress.h"
#include "common/JobOptions.h"
#include "common/OutputFormat.h"
#include "common/Shared.h"
#include "common/Tags.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/RunReport.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

constexpr int kTracks = 2;
constexpr int32_t kTrackSectors = 75; // 1 s

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Runs `tool` with `args`; whether it succeeded.
bool Run(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Seconds of audio in `file`, as ffprobe reads it; -1 when it reads none.
double SecondsOf(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    p.waitForFinished(30000);
    bool ok = false;
    const double seconds = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// The title tag of `file`, as ffprobe reads it.
QString TitleOf(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format_tags=title:stream_tags=title",
                        "-of", "default=nw=1:nk=1", file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every name in `folder`, hidden ones included.
QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

QStringList ReportLines(const RunReport& report) {
    QStringList lines;
    for (const RunReportRow& row : report)
        lines << QString::number(int(row.outcome)) + ' ' + row.file + ": " + row.reason;
    return lines;
}

} // namespace

class TestFuseMount : public QObject {
    Q_OBJECT

    QTemporaryDir mountRoot;
    std::unique_ptr<RcloneMount> mount;
    std::unique_ptr<QTemporaryDir> tmp;
    QString sources; // a local folder, ending in "/"
    QString out;     // a new folder on the mount, ending in "/"

    // Makes `out` for this test on the mount; leaves it empty when the test is to end (skipped
    // or failed).
    void UseMount() {
        if (!mount->SkipReason().isEmpty())
            QSKIP(qPrintable(mount->SkipReason()));
        if (!mount->Mounted())
            QFAIL(qPrintable(mount->Failure()));
        QString tag = QTest::currentTestFunction();
        if (QTest::currentDataTag())
            tag += '-' + QString(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(QDir().mkpath(mount->Path() + '/' + tag));
        out = mount->Path() + '/' + tag + '/';
    }

    // `seconds` of stereo tone as `name` in the local source folder.
    QString Source(const QString& name, const QString& seconds = "0.5") {
        const QString wav = sources + QFileInfo(name).completeBaseName() + ".wav";
        if (!QFileInfo::exists(wav) && !Run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                                    "synth", seconds, "sine", "440"}))
            return {};
        if (name.endsWith(".flac") && !Run("flac", {"-s", "-f", "-o", sources + name, wav}))
            return {};
        return sources + name;
    }

    // Runs `job` through the engine into `out` to its end; its report.
    RunReport Convert(ConversionJob job, const std::function<void(ConversionRun&)>& during = {}) {
        RunReport report;
        job.outDirText = out;
        job.takeReport = [&report](const RunReport& rows) { report = rows; };
        NameDialogForTests dialog;
        ConversionRun run(nullptr);
        run.Start(std::move(job));
        DriveRun(run, during);
        return report;
    }

    static ConversionJob JobOf(int format, const QString& source) {
        ConversionJob job;
        job.outFormat = format;
        job.options.copyTags = true;
        ConversionItem item;
        item.source = source;
        item.row = 0;
        // Tags to write, so that the output is also rewritten on the mount.
        TagSet tags;
        tags.Tags.Title = tags.TagsV1.Title = "Tone";
        tags.Tags.TagsFound = tags.TagsV1.HasV1 = true;
        tags.SourceKind = 0;
        item.tags = tags;
        job.items.push_back(item);
        return job;
    }

private slots:
    void initTestCase() {
        QVERIFY(mountRoot.isValid());
        mount = std::make_unique<RcloneMount>(mountRoot.path());
    }
    void cleanupTestCase() { mount.reset(); }

    void init() {
        out.clear();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        sources = tmp->path() + "/sources/";
        QVERIFY(QDir().mkpath(sources));
        SetPluginsDir(BuildDir() + "/Plugins/");
    }
    void cleanup() {
        SetPluginsDir({});
        tmp.reset();
    }

    // Each output is written under a hidden name on the mount, tagged there and placed: whole,
    // under its own name, beside the user's file of another name, with nothing hidden left.
    void conversionsArePlaced_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("output");
        QTest::newRow("wav to mp3") << "a.wav" << int(fmtMP3) << "a.mp3";
        QTest::newRow("wav to flac") << "a.wav" << int(fmtFLAC) << "a.flac";
        QTest::newRow("wav to ogg") << "a.wav" << int(fmtOGG) << "a.ogg";
        QTest::newRow("flac to ogg") << "b.flac" << int(fmtOGG) << "b.ogg";
    }
    void conversionsArePlaced() {
        QFETCH(QString, source);
        QFETCH(int, format);
        QFETCH(QString, output);
        UseMount();
        if (out.isEmpty())
            return;
        const QString path = Source(source);
        QVERIFY(!path.isEmpty());
        WriteFile(out + "user.txt", "the user's");
        const RunReport report = Convert(JobOf(format, path));
        QVERIFY2(report.empty(), qPrintable(ReportLines(report).join('\n')));
        QCOMPARE(Listing(out), (QStringList{output, "user.txt"}));
        QVERIFY2(qAbs(SecondsOf(out + output) - 0.5) < 0.1, qPrintable(out + output));
        QCOMPARE(TitleOf(out + output), QString("Tone"));
        QCOMPARE(Read(out + "user.txt"), QByteArray("the user's"));
    }

    // Overwrite: the older output that stood there when the row started is replaced by the new
    // one; a file deleted and made anew at its name during the encode (ext4 gives it the old
    // one's inode number, rclone numbers files by name) is the user's and stays, and the output
    // takes a numbered name.
    void overwriteReplacesOnlyTheOlderOutput_data() {
        QTest::addColumn<bool>("onMount");
        QTest::addColumn<bool>("madeAnew");
        QTest::newRow("the older output, mount") << true << false;
        QTest::newRow("made anew, mount") << true << true;
        QTest::newRow("made anew, local disk") << false << true;
    }
    void overwriteReplacesOnlyTheOlderOutput() {
        QFETCH(bool, onMount);
        QFETCH(bool, madeAnew);
        if (onMount)
            UseMount();
        else
            out = tmp->path() + "/out/";
        if (out.isEmpty())
            return;
        if (!onMount) {
            out = tmp->path() + "/out/";
            QVERIFY(QDir().mkpath(out));
        }
        // Long enough for its output to be checked, and so to replace an older one.
        const QString source = Source("a.wav", "1.5");
        QVERIFY(!source.isEmpty());
        WriteFile(out + "a.mp3", "the older output");
        if (onMount)
            RcloneMount::Settle(out + "a.mp3");
        ConversionJob job = JobOf(fmtMP3, source);
        job.options.outputExists = oePolicyOverwrite;
        job.options.deleteSource = true;
        bool reused = false;
        const RunReport report = Convert(std::move(job), [&](ConversionRun&) {
            if (!madeAnew)
                return;
            const ino_t old = InodeOf(out + "a.mp3");
            for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
                QFile::remove(out + "a.mp3");
                WriteFile(out + "a.mp3", "saved anew by the user");
                reused = InodeOf(out + "a.mp3") == old;
            }
        });
        if (madeAnew && !reused)
            QSKIP("this disk gives a new file another inode number");
        if (!madeAnew) {
            QVERIFY2(report.empty(), qPrintable(ReportLines(report).join('\n')));
            QCOMPARE(Listing(out), QStringList{"a.mp3"});
            QVERIFY(qAbs(SecondsOf(out + "a.mp3") - 1.5) < 0.1);
            QVERIFY(!QFileInfo::exists(source)); // its output vouched for, in its place
            return;
        }
        QCOMPARE(Listing(out), (QStringList{"a.mp3", "a[2].mp3"}));
        QCOMPARE(Read(out + "a.mp3"), QByteArray("saved anew by the user"));
        QVERIFY(qAbs(SecondsOf(out + "a[2].mp3") - 1.5) < 0.1);
        QVERIFY2(report.size() == 1 && report[0].outcome == RunOutcome::Renamed,
                 qPrintable(ReportLines(report).join('\n')));
    }

    // Tracks read from a CD image are encoded and placed on the mount as conversions are.
    void ripIsPlaced() {
        UseMount();
        if (out.isEmpty())
            return;
        std::vector<FakeTrack> tracks;
        for (int t = 0; t < kTracks; ++t)
            tracks.push_back({t * kTrackSectors, true});
        const std::string cue =
            MakeCdImage(tmp->path().toStdString(), "disc", tracks, kTracks * kTrackSectors);
        for (int t = 0; t < kTracks; ++t)
            WriteImageSectors(cue, t * kTrackSectors, kTrackSectors);
        qputenv("SONIVALE_CD_IMAGES", QByteArray::fromStdString(cue));
        ProgramUnderTest program;
        SetPluginsDir(BuildDir() + "/Plugins/");
        DesktopRecorder desktop;
        MessageBoxRecorder boxes;
        RunReportRecorder reports;
        frmOptions->cbOutputExists->setCurrentIndex(oePolicyRename);
        WriteFile(out + "Track01.mp3", "the user's");
        frmRipCD->show();
        QCOMPARE(frmRipCD->sg->rowCount(), kTracks);
        frmRipCD->edOutDir->setText(out);
        frmRipCD->cbFormatSel->setCurrentIndex(fmtMP3);
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [] {
            if (frmRipProgress->isVisible() && !frmRipProgress->Job()->Running() &&
                !frmRipProgress->btnSkip->isEnabled())
                frmRipProgress->btnStop->click();
        });
        closer.start(20);
        frmRipCD->btnRipCD->click();
        frmRipCD->close();
        qunsetenv("SONIVALE_CD_IMAGES");
        QCOMPARE(Listing(out), (QStringList{"Track01.mp3", "Track01[2].mp3", "Track02.mp3"}));
        QCOMPARE(Read(out + "Track01.mp3"), QByteArray("the user's"));
        QVERIFY(qAbs(SecondsOf(out + "Track01[2].mp3") - 1.0) < 0.1);
        QVERIFY(qAbs(SecondsOf(out + "Track02.mp3") - 1.0) < 0.1);
        QVERIFY2(boxes.boxes.empty(), qPrintable(boxes.Texts().join('|')));
    }
};

QTEST_MAIN(TestFuseMount)
#include "tst_fusemount.moc"
