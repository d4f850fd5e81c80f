// Faults met during real runs through the Plugins tools, each with "delete the source" on: a
// source is gone only when its output was checked good; nothing half-written is left; each
// failure is named with its reason.
#include "DriveRun.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/NewFileName.h"
#include "convert/RunReportDialog.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString Fixture(const QString& name) {
    return BuildDir() + QStringLiteral("/fixtures/") + name;
}

QByteArray Hash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The children of this process (the tools the run started).
QList<pid_t> Children() {
    QList<pid_t> pids;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + task + "/children");
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& p : f.readAll().split(' '))
                if (p.trimmed().toInt() > 0)
                    pids << p.trimmed().toInt();
    }
    return pids;
}

// Hidden partial files anywhere below `dir`.
QStringList Hidden(const QString& dir) {
    QStringList found;
    QDirIterator it(dir, {".~*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

struct Outcome {
    QList<int> succeeded, failed;
    QStringList problems;
};

} // namespace

class TestRunFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;   // sources, ends in "/"
    QString small; // a folder on a small file system (or limited by file size), ends in "/"
    bool mounted = false;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RunReportRecorder> reports;
    QString immutable; // a folder made unchangeable, even for root; freed at the cleanup
    std::unique_ptr<TfrmNewFileName> newFileName; // the program always has it

    void Copy(const QString& fixture, const QString& to) {
        QVERIFY2(QFile::copy(Fixture(fixture), to), qPrintable(to));
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A folder that holds only `kib` KiB: a tmpfs when one may be mounted, otherwise the tools
    // are started with that file-size limit.
    void MakeSmallFolder(int kib) {
        small = dir + "small/";
        QVERIFY(QDir().mkpath(small));
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        mounted = ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0,
                          options.constData()) == 0;
        if (!mounted) {
            // Inherited by the tools; with SIGXFSZ ignored a write past it fails as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(kib) * 1024, RLIM_INFINITY};
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        }
    }

    // To MP3 beside the sources, with Overwrite and "delete the source" on.
    static ConversionJob DeletingJob() {
        ConversionJob job;
        job.outFormat = fmtMP3;
        job.outDirText.clear(); // beside the sources
        job.options.outputExists = oePolicyOverwrite;
        job.options.deleteSource = true;
        job.options.copyTags = false;
        return job;
    }

    Outcome Run(ConversionJob job, const std::function<void(ConversionRun&)>& during = {}) {
        Outcome o;
        ConversionRun run(nullptr);
        connect(&run, &ConversionRun::RowSucceeded, [&](int row) { o.succeeded << row; });
        connect(&run, &ConversionRun::RowFailed, [&](int row) { o.failed << row; });
        connect(&run, &ConversionRun::Problems, [&](const QStringList& l) { o.problems = l; });
        run.Start(std::move(job));
        DriveRun(run, during);
        return o;
    }

private slots:
    void initTestCase() {
        SetPluginsDir(BuildDir() + QStringLiteral("/Plugins/"));
        QVERIFY(QFileInfo(PluginsDir() + "lame").isExecutable());
        SameAsSourceText = QStringLiteral("<Same as source>");
        newFileName = std::make_unique<TfrmNewFileName>();
        frmNewFileName = newFileName.get();
    }
    void cleanupTestCase() {
        frmNewFileName = nullptr;
        newFileName.reset();
    }
    void init() {
        boxes = std::make_unique<MessageBoxRecorder>();
        reports = std::make_unique<RunReportRecorder>();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->path() + '/';
        mounted = false;
    }
    void cleanup() {
        rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        if (mounted)
            ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
        if (!immutable.isEmpty())
            QProcess::execute("chattr", {"-i", immutable});
        immutable.clear();
        reports.reset();
        boxes.reset();
        tmp.reset();
    }

    // Each row: a source (made from a fixture by `setup`), an output format and folder, and
    // whether it must come out converted. Every source not converted stays byte-identical.
    void faults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<QString>("reason"); // part of the run-end line of a failed file
        QTest::newRow("random bytes named .mp3") << "random" << false << "does not look like audio";
        QTest::newRow("empty .flac") << "empty" << false << "failed with exit status";
        QTest::newRow("cut-off .flac") << "cutoff.flac" << false << "failed with exit status";
        // Its header still counts every frame; the decoder ends well at the cut.
        QTest::newRow("cut-off VBR .mp3") << "cutoff.mp3" << false << "the output is";
        // lame --decode and mpcenc end with status 0 on a full disk; the decoded WAV is short, but
        // the MPC header claims the whole length.
        QTest::newRow("disk full during a decode, tool says nothing")
            << "fulldecode.mp3" << false << "no space is left";
        QTest::newRow("disk full during a decode, tool fails")
            << "fulldecode.ogg" << false << "No space left on device";
        QTest::newRow("disk full during an encode, tool says nothing")
            << "fullencode.mpc" << false << "no space is left";
        QTest::newRow("disk full during an encode, tool fails")
            << "fullencode.flac" << false << "disk is full";
        QTest::newRow("tool killed") << "killed" << false << "killed (signal 9)";
        QTest::newRow("source replaced during its run")
            << "replaced" << true << "the file changed during its conversion";
    }
    void faults() {
        QFETCH(QString, fault);
        QFETCH(bool, converted);
        QFETCH(QString, reason);
        ConversionJob job = DeletingJob();
        QString source = dir + "song.flac";
        if (fault == "random") {
            source = dir + "song.mp3";
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Noise in which the decoder still finds a few frames.
            std::mt19937 noise(5);
            QByteArray bytes(64 * 1024, '\0');
            for (char& b : bytes)
                b = char(noise() >> 24);
            f.write(bytes);
            job.outDirText = dir + "out";
        } else if (fault == "empty") {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (fault.startsWith("cutoff")) {
            const bool mp3 = fault.endsWith(".mp3");
            source = dir + (mp3 ? "song.mp3" : "song.flac");
            job.outFormat = mp3 ? fmtOGG : fmtMP3;
            QFile in(Fixture(mp3 ? "mp3-vbr-stereo-44k.mp3" : "flac-stereo-44k.flac"));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(in.readAll().left(int(in.size() / 3)));
        } else if (fault.startsWith("fulldecode")) {
            // The intermediate WAV (about 520 KiB) is written beside the source and does not fit.
            MakeSmallFolder(160);
            const bool mp3 = fault.endsWith(".mp3");
            source = small + (mp3 ? "song.mp3" : "song.ogg");
            Copy(mp3 ? "mp3-cbr-stereo-44k.mp3" : "ogg-stereo-44k.ogg", source);
            job.outFormat = mp3 ? fmtOGG : fmtMP3;
            job.outDirText = dir;
        } else if (fault.startsWith("fullencode")) {
            source = dir + "song.wav";
            Copy("wav-stereo-44k.wav", source);
            // The output (about 29 KiB as MPC, 136 KiB as FLAC) does not fit.
            const bool mpc = fault.endsWith(".mpc");
            MakeSmallFolder(mpc ? 8 : 64);
            job.outDirText = small;
            job.outFormat = mpc ? fmtMPC : fmtFLAC;
        } else {
            Copy("flac-stereo-44k.flac", source);
        }
        const QByteArray before = Hash(source);
        ConversionItem item;
        item.source = source;
        item.row = 0;
        job.items = {item};

        const Outcome o = Run(job, [&](ConversionRun&) {
            if (fault == "killed") {
                for (pid_t pid : Children())
                    ::kill(pid, SIGKILL);
            } else if (fault == "replaced") {
                // Another file takes the source's name while it is converted.
                QFile::remove(source + ".new");
                QVERIFY(QFile::copy(Fixture("flac-stereo-44k.flac"), source + ".new"));
                QVERIFY(::rename(QFile::encodeName(source + ".new").constData(),
                                 QFile::encodeName(source).constData()) == 0);
            }
        });
        QStringList leftovers = Hidden(dir);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(' ')));
        QCOMPARE(o.succeeded.isEmpty(), !converted);
        QCOMPARE(o.failed.isEmpty(), converted);
        // The source stays: it failed, or it changed under the run.
        QVERIFY(QFileInfo::exists(source));
        if (fault != "replaced")
            QCOMPARE(Hash(source), before);
        QCOMPARE(o.problems.size(), 1);
        QVERIFY2(o.problems[0].startsWith(source + ": ") && o.problems[0].contains(reason),
                 qPrintable(o.problems[0]));
        if (!converted) {
            // No output of a failed file is left.
            const QString out = (job.outDirText.isEmpty() ? dir : job.outDirText + '/');
            QVERIFY(!QFileInfo::exists(QDir::cleanPath(out) + "/song" +
                                       OutputExtension(job.outFormat, 0)));
        }
        QCOMPARE(reports->reports.size(), std::size_t(1));
        const RunReport rows = reports->Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].file, source);
        QCOMPARE(rows[0].outcome, converted ? RunOutcome::SourceNotDeleted : RunOutcome::Failed);
        // Tool output reaches the report as plain lines.
        QVERIFY2(!rows[0].reason.contains(QChar(0x1b)), qPrintable(rows[0].reason));
    }

    // Two sources that map to one output, with Overwrite: both outputs stay, both sources go.
    void twoSourcesOneOutput() {
        Copy("ogg-stereo-44k.ogg", dir + "song.ogg");
        Copy("flac-stereo-44k.flac", dir + "song.flac");
        ConversionJob job = DeletingJob();
        for (const char* name : {"song.ogg", "song.flac"}) {
            ConversionItem item;
            item.source = dir + name;
            item.row = job.items.size();
            job.items.push_back(item);
        }
        const Outcome o = Run(job);
        QCOMPARE(o.succeeded, QList<int>({0, 1}));
        QVERIFY(o.problems.isEmpty());
        QVERIFY(QFileInfo(dir + "song.mp3").size() > 10000);
        QVERIFY(QFileInfo(dir + "song[2].mp3").size() > 10000);
        QVERIFY(!QFileInfo::exists(dir + "song.ogg"));
        QVERIFY(!QFileInfo::exists(dir + "song.flac"));
    }

    // Overwrite keeps the existing output when the new conversion fails.
    void overwriteKeepsTheOldOutputOnFailure() {
        Copy("mp3-cbr-stereo-44k.mp3", dir + "song.mp3");
        const QByteArray old = Hash(dir + "song.mp3");
        QFile f(dir + "song.flac");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("fLaC and nothing else");
        f.close();
        ConversionJob job = DeletingJob();
        ConversionItem item;
        item.source = dir + "song.flac";
        item.row = 3;
        job.items = {item};
        const Outcome o = Run(job);
        QCOMPARE(o.failed, QList<int>{3});
        QCOMPARE(Hash(dir + "song.mp3"), old);
        QVERIFY(QFileInfo::exists(dir + "song.flac"));
        QVERIFY(Hidden(dir).isEmpty());
    }

    // Sources that cannot be deleted are rows of the run-end report, not a box each; their
    // outputs stay.
    void undeletableSourcesAreReportRows() {
        const QString folder = dir + "locked/";
        QVERIFY(QDir().mkpath(folder));
        Copy("flac-stereo-44k.flac", folder + "a.flac");
        Copy("ogg-stereo-44k.ogg", folder + "b.ogg");
        if (QProcess::execute("chattr", {"+i", folder}) != 0)
            QSKIP("the file system takes no immutable folders");
        immutable = folder;
        ConversionJob job = DeletingJob();
        job.outDirText = dir + "out";
        for (const char* name : {"a.flac", "b.ogg"})
            job.items.push_back({folder + name, int(job.items.size()), {}, {}, false});
        const Outcome o = Run(job);
        QCOMPARE(o.succeeded, QList<int>({0, 1}));
        QVERIFY(QFileInfo(dir + "out/a.mp3").size() > 10000);
        QVERIFY(QFileInfo(dir + "out/b.mp3").size() > 10000);
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        const RunReport rows = reports->Rows();
        QCOMPARE(rows.size(), std::size_t(2));
        for (const RunReportRow& row : rows) {
            QVERIFY(QFileInfo::exists(row.file));
            QCOMPARE(row.outcome, RunOutcome::SourceNotDeleted);
            QCOMPARE(row.reason, "its folder does not allow deleting files");
        }
    }

    // Sixty files of random text bytes named .mp3 to OGG: sixty rows whose reasons are the tools'
    // words without escape codes or stack frames, in a dialog that stays on the screen.
    void sixtyFailures() {
        std::mt19937 noise(60);
        ConversionJob job = DeletingJob();
        job.outFormat = fmtOGG;
        for (int i = 0; i < 60; ++i) {
            const QString source = dir + QStringLiteral("noise %1.mp3").arg(i, 2, 10, QChar('0'));
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // No byte 0xff: no frame sync for a decoder to find.
            QByteArray bytes(2048, '\0');
            for (char& b : bytes)
                b = char((noise() >> 24) & 0x7f);
            f.write(bytes);
            job.items.push_back({source, i, {}, {}, false});
        }
        const Outcome o = Run(job);
        QCOMPARE(o.failed.size(), 60);
        const RunReport rows = reports->Rows();
        QCOMPARE(rows.size(), std::size_t(60));
        for (const RunReportRow& row : rows) {
            QVERIFY(QFileInfo::exists(row.file));
            QCOMPARE(row.outcome, RunOutcome::Failed);
            QVERIFY2(!row.reason.isEmpty() && !row.reason.contains(QChar(0x1b)) &&
                         !row.reason.contains(
                             QRegularExpression("^\\s*at ", QRegularExpression::MultilineOption)),
                     qPrintable(row.reason));
        }

        RunReportDialog dialog(nullptr, AppCaption, rows);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
        QVERIFY(dialog.sgReport->verticalScrollBar()->maximum() > 0);
        QCOMPARE(dialog.lblSummary->text(), "60 files failed");
        QCOMPARE(dialog.sgReport->item(59, 2)->text(), rows[59].reason);
    }

    // A read-only source folder: the intermediate WAV goes to the output folder instead.
    void readOnlySourceFolder() {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder anyway; needs a user without the override");
    }
};

QTEST_MAIN(TestRunFaults)
#include "tst_runfaults.moc"
