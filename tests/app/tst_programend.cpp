// The real program told to end from outside in the middle of a run: it ends the run as Stop
// does, so that neither the tool's partial output nor the intermediate WAV outlives it.
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

bool Make(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray Hash(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

QStringList Hidden(const QString& dir) {
    return QDir(dir).entryList({".~*"}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void endsTheRunAsStop_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void endsTheRunAsStop() {
        QFETCH(int, signal);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString in = home.filePath("in");
        QVERIFY(QDir().mkpath(in));
        // Long enough that the encoder is still at work when the signal comes.
        const QString source = in + "/song.flac";
        QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", in + "/long.wav", "synth",
                             "120", "pinknoise"}));
        QVERIFY(Make("flac", {"--silent", "-0", in + "/long.wav", "-o", source}));
        QVERIFY(QFile::remove(in + "/long.wav"));
        const QByteArray before = Hash(source);

        // A hidden hand-over of the file, to MP3 beside it.
        const QString dataFolder = home.filePath("data/Quillfern/");
        QVERIFY(QDir().mkpath(dataFolder));
        QFile list(dataFolder + "convertlist.lst");
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(("3,2\r\n0,0,#\r\n1,0,File Name\r\n2,0,File Folder\r\n0,1,1.\r\n"
                    "1,1,song.flac\r\n2,1," +
                    in + "/\r\n")
                       .toUtf8());
        list.close();
        {
            IniFile ini(home.filePath("config/Sonivale/Sonivale.ini"));
            ini.BeginUpdate();
            ini.WriteString("", "QVConvertFromLarkspire", "1");
            ini.WriteString("", "QVConvertHidden", "1");
            ini.WriteString("", "QVConvertOutputFormat", "mp3");
            ini.WriteString("", "QVConvertListFileName", "");
            QVERIFY(ini.EndUpdate());
        }

        QProcess program;
        StartProgramInHome(program, home.path());
        QVERIFY(program.waitForStarted());

        // The encoder writes its hidden output and reads the intermediate WAV beside the source.
        const QString intermediate = in + "/song1.wav";
        QDeadlineTimer limit(120000);
        while ((Hidden(in).isEmpty() || !QFileInfo::exists(intermediate)) &&
               program.state() == QProcess::Running && !limit.hasExpired())
            QTest::qWait(5);
        QVERIFY2(QFileInfo::exists(intermediate), qPrintable(QDir(in).entryList().join(' ')));
        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);

        const QStringList left = QDir(in).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{"song.flac"});
        QCOMPARE(Hash(source), before);
    }
};

QTEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
