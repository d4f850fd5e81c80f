// The hidden hand-over as the sibling program drives it: root values and a list file written,
// the real program started, and the files converted into the named format and folder.
#include "audioinfo/OggVorbis.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fails rather than replaces when the target already exists, as QFile::copy does, so each fixture
// needs a fresh name in the new folder.
bool CopyFixture(const QString& name, const QString& to) {
    return QFile::copy(BuildDir() + "/fixtures/" + name, to);
}

} // namespace

class TestHandOver : public QObject {
    Q_OBJECT

private slots:
    void hiddenRunConvertsAndCloses() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The spaces in this folder name and in the first file name put paths with spaces through
        // the whole hand-over.
        const QString in = home.filePath("in dir");
        const QString out = home.filePath("out");
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(CopyFixture("flac-stereo-44k.flac", in + "/first song.flac"));
        QVERIFY(CopyFixture("mp3-cbr-stereo-44k.mp3", in + "/second.mp3"));

        // The list as the sibling program writes it, in the default place of the data folder.
        const QString dataFolder = home.filePath("data/Quillfern/");
        QVERIFY(QDir().mkpath(dataFolder));
        const QString listFile = dataFolder + "convertlist.lst";
        QFile list(listFile);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Lines end in CRLF, and each folder entry is the input path followed by a slash.
        list.write(("8,3\r\ncw 0,20\r\ncw 1,170\r\n0,0,#\r\n1,0,File Name\r\n2,0,File Folder\r\n"
                    "0,1,1.\r\n1,1,first song.flac\r\n2,1," +
                    in +
                    "/\r\n3,1,0:03\r\n"
                    "0,2,2.\r\n1,2,second.mp3\r\n2,2," +
                    in + "/\r\n")
                       .toUtf8());
        list.close();

        // The same file is reopened after the run to check what the program wrote back.
        const QString settings = home.filePath("config/Sonivale/Sonivale.ini");
        {
            // The scope closes this IniFile before the program starts, so the two never hold the
            // file at once.
            IniFile ini(settings);
            ini.BeginUpdate();
            ini.WriteString("", "QVConvertFromLarkspire", "1");
            ini.WriteString("", "QVConvertHidden", "1");
            ini.WriteString("", "QVConvertOutputFormat", "ogg");
            ini.WriteString("", "QVConvertOutputDir", out);
            // An empty name leaves the program to find the list in its default place in the data
            // folder.
            ini.WriteString("", "QVConvertListFileName", "");
            // These entries are not part of the hand-over; the checks below prove they come back
            // unchanged and that no OGG section is added.
            ini.WriteString("General", "OutFormat", "4");
            ini.WriteString("MP3", "Bitrate", "3");
            QVERIFY(ini.EndUpdate());
        }

        QProcess program;
        StartProgramInHome(program, home.path());
        QVERIFY(program.waitForStarted());
        // A limit only so that a hung program cannot hold the test run.
        QVERIFY(program.waitForFinished(180000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // Each output keeps its source's base name, and its duration must fall within half a
        // second of three seconds.
        for (const QString name : {"first song.ogg", "second.ogg"}) {
            TOggVorbis ogg;
            QVERIFY2(ogg.ReadFromFile((out + '/' + name).toStdString()), qPrintable(name));
            QVERIFY(ogg.FIsValid());
            QVERIFY(ogg.FGetDuration() > 2.5 && ogg.FGetDuration() < 3.5);
        }
        QVERIFY(QFile::exists(in + "/first song.flac")); // sources stay
        // The program deletes the list after use and writes no recent-files list.
        QVERIFY(!QFile::exists(listFile));
        QVERIFY(!QFile::exists(dataFolder + "SonivaleRecent.lst"));

        IniFile after(settings);
        QCOMPARE(after.ReadString("", "QVConvertFromLarkspire", ""), QString("0"));
        QCOMPARE(after.ReadString("", "QVConvertHidden", ""), QString("0"));
        // The default "x" tells a missing key apart from the expected empty value.
        QCOMPARE(after.ReadString("", "QVConvertListFileName", "x"), QString());
        QCOMPARE(after.ReadString("", "QVConvertOutputFormat", ""), QString("ogg"));
        QCOMPARE(after.ReadString("", "Version", ""), QString("2.6"));
        QCOMPARE(after.ReadString("", "ProgramPath", ""), BuildDir() + "/sonivale");
        // This checks the key order as well: the hand-over keys as written, then the two keys the
        // program adds, and nothing else.
        QCOMPARE(
            after.ReadSection(""),
            QStringList({"QVConvertFromLarkspire", "QVConvertHidden", "QVConvertOutputFormat",
                         "QVConvertOutputDir", "QVConvertListFileName", "ProgramPath", "Version"}));
        QCOMPARE(after.ReadSection("General"), QStringList{"OutFormat"});
        QCOMPARE(after.ReadString("General", "OutFormat", ""), QString("4"));
        QCOMPARE(after.ReadSection("MP3"), QStringList{"Bitrate"});
        QVERIFY(!after.SectionExists("OGG"));
    }
};

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
