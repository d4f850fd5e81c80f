/*
 * Checks IniFile, a reader and writer of INI files, by writing files byte for byte and reading
 * them back through fresh stores. Section and key names are matched without regard to case, root
 * keys sit before the first section, and absent, unbound or unreadable entries give the caller's
 * default. Every write replaces the whole file and leaves no other file in the folder. BeginUpdate
 * and EndUpdate nest, and the file is written once, at the outermost EndUpdate, merged over
 * whatever another program wrote meanwhile. Each slot uses its own QTemporaryDir, so no file
 * passes from one slot to the next.
 */
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestIniFile : public QObject {
    Q_OBJECT

    static void WriteRaw(const QString& path, const QByteArray& bytes) {
        // Writes the bytes as given, bypassing IniFile, to set up files it must parse; the file
        // closes when f goes out of scope.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void unboundReaderReturnsDefaults() {
        IniFile ini;
        // A store with no file gives each read its default, and writes report failure.
        QCOMPARE(ini.ReadString("Strings", "15", "Cannot create"), QString("Cannot create"));
        QCOMPARE(ini.ReadInteger("General", "DestExist", 2), 2);
        QVERIFY(!ini.WriteString("General", "x", "y"));
    }

    void keysAndSectionsIgnoreCase() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        // Version comes before any section, so it is read with an empty section name.
        WriteRaw(path, "Version=2.6\n[General]\nOutDir=/music/out\n");
        IniFile ini(path);
        QCOMPARE(ini.ReadString("GENERAL", "outdir", ""), QString("/music/out"));
        QCOMPARE(ini.ReadString("", "VERSION", ""), QString("2.6"));
        QVERIFY(ini.SectionExists("general"));
        QVERIFY(!ini.SectionExists("MP3"));
    }

    // Characters that INI readers often treat specially: list separators, escapes, the key
    // separator, section brackets and comment marks.
    void valuesRoundTripVerbatim_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("commas") << "a,b,,c";
        QTest::newRow("backslashes") << "C:\\Program Files\\Winamp\\Winamp.exe";
        QTest::newRow("equals and brackets") << "x=[y]; z";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Café Crème");
        QTest::newRow("empty") << "";
    }
    void valuesRoundTripVerbatim() {
        QFETCH(QString, value);
        QTemporaryDir dir;
        // The folder "sub" does not exist yet; the first write has to make it.
        const QString path = dir.filePath("sub/s.ini");
        {
            // Closed at the end of this block, before a second store reads the file.
            IniFile ini(path);
            QVERIFY(ini.WriteString("General", "Winamp", value));
            QVERIFY(ini.WriteString("", "ProgramPath", "/opt/x"));
        }
        IniFile again(path);
        QCOMPARE(again.ReadString("general", "winamp", "default"), value);
        QCOMPARE(again.ReadString("", "programpath", ""), QString("/opt/x"));
        // Root values stand before the first section.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The root key is written second but stands first in the file.
        QVERIFY(f.readAll().startsWith("ProgramPath=/opt/x\n"));
    }

    void numbersAndFlags_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("flag");
        QTest::newRow("one") << QByteArray("1") << 1 << true;
        QTest::newRow("zero") << QByteArray("0") << 0 << false;
        QTest::newRow("negative") << QByteArray("-7") << -7 << true;
        // Text that is not a number gives the integer default; any value but "0" reads as true.
        QTest::newRow("not a number") << QByteArray("yes") << 42 << true;
        QTest::newRow("empty") << QByteArray("") << 42 << true;
    }
    void numbersAndFlags() {
        QFETCH(QByteArray, text);
        QFETCH(int, integer);
        QFETCH(bool, flag);
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        WriteRaw(path, "[General]\nv=" + text + "\n");
        IniFile ini(path);
        QCOMPARE(ini.ReadInteger("General", "v", 42), integer);
        QCOMPARE(ini.ReadBool("General", "v", true), flag);
    }

    void damagedOrMissingFileGivesDefaults() {
        QTemporaryDir dir;
        IniFile missing(dir.filePath("none.ini"));
        QCOMPARE(missing.ReadInteger("General", "ConvComplete", 0), 0);

        const QString path = dir.filePath("bad.ini");
        // The length is given because the data begins with a NUL byte; 40 bytes leave off the last
        // newline.
        WriteRaw(path, QByteArray("\x00\xff\xfe[Gen\nno equals here\n=novalue\n[General\n", 40));
        IniFile damaged(path);
        // None of the broken lines yields General/OutDir, so the default comes back.
        QCOMPARE(damaged.ReadString("General", "OutDir", "dflt"), QString("dflt"));
    }

    void legacyEightBitFileIsRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("French.lng");
        // The é bytes are not valid UTF-8; the expected value shows they are read as 8-bit
        // characters.
        WriteRaw(path, "[Strings]\n2=Impossible de convertir \xe9t\xe9\n");
        IniFile ini(path);
        QCOMPARE(ini.ReadString("Strings", "2", ""),
                 QString::fromUtf8("Impossible de convertir été"));
    }

    void writeReplacesWholeFileAndLeavesNoTemporary() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        IniFile ini(path);
        // Twenty separate writes, each replacing the whole file.
        for (int i = 0; i < 20; ++i)
            QVERIFY(ini.WriteInteger("MP3", QString("k%1").arg(i), i));
        // Only s.ini is left: no temporary or backup file survives a write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.ini"});
        IniFile again(path);
        QCOMPARE(again.ReadInteger("mp3", "K19", -1), 19);
        QCOMPARE(again.ReadSection("MP3").size(), 20);
    }

    // Root writes into any folder, so as root this test runs again in a child process as
    // "nobody".
    void failedWriteKeepsOldFile() {
        if (::geteuid() == 0) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            // Opened to every user so the run as another user can work in this folder.
            QVERIFY(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::WriteOther | QFile::ExeOther));
            RunAsNobody("failedWriteKeepsOldFile", home.path());
            // The root run checks nothing itself.
            return;
        }
        QTemporaryDir dir;
        // The folder "ro" is made by the first write.
        const QString path = dir.filePath("ro/s.ini");
        IniFile ini(path);
        QVERIFY(ini.WriteString("General", "a", "1"));
        // Read-only, so no replacement file can be made in the folder.
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
        const bool wrote = ini.WriteString("General", "a", "2");
        // Write access is back before the verify, so a failure still leaves a folder QTemporaryDir
        // can remove.
        QFile::setPermissions(dir.filePath("ro"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!wrote);
        // A fresh store reads the old value: the failed write changed nothing on disk.
        QCOMPARE(IniFile(path).ReadString("General", "a", ""), QString("1"));
    }

    // An update writes the file once at its end; until then the file is as it was.
    void updateWritesOnceAtItsEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        WriteRaw(path, "[General]\nOutDir=/old\n");
        IniFile ini(path);
        // Updates nest: this one is ended only by the second EndUpdate.
        ini.BeginUpdate();
        for (int i = 0; i < 120; ++i)
            QVERIFY(ini.WriteInteger(QString("S%1").arg(i % 10), QString("k%1").arg(i), i));
        ini.BeginUpdate();
        QVERIFY(ini.WriteString("general", "outdir", "/new"));
        QVERIFY(ini.EndUpdate());
        // The inner EndUpdate has written nothing yet.
        QCOMPARE(IniFile(path).ReadString("General", "OutDir", ""), QString("/old"));
        QVERIFY(ini.EndUpdate());
        IniFile again(path);
        QCOMPARE(again.ReadString("General", "OutDir", ""), QString("/new"));
        QCOMPARE(again.ReadInteger("s9", "K119", -1), 119);
        // S0 holds i = 0, 10, …, 110, twelve keys.
        QCOMPARE(again.ReadSection("S0").size(), 12);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"s.ini"});
    }

    void failedUpdateIsReported() {
        QTemporaryDir dir;
        // A folder in the file's place cannot be replaced by a file.
        QVERIFY(QDir().mkpath(dir.filePath("taken.ini/x")));
        IniFile blocked(dir.filePath("taken.ini"));
        blocked.BeginUpdate();
        // Writes during an update succeed in memory; the failure shows only at EndUpdate.
        QVERIFY(blocked.WriteString("General", "a", "1"));
        QVERIFY(!blocked.EndUpdate());
        QVERIFY(QFileInfo(dir.filePath("taken.ini/x")).isDir());
        // The failure leaves no stray file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // Large files: every key found, the first of a repeated key wins, and removals keep the
    // rest findable.
    void largeFileLooksUpEveryKey() {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.ini");
        QByteArray text;
        // 50 sections of 400 keys each, plus one repeated key per section.
        for (int s = 0; s < 50; ++s) {
            text += "[Section" + QByteArray::number(s) + "]\n";
            for (int k = 0; k < 400; ++k)
                text +=
                    "Key" + QByteArray::number(k) + "=" + QByteArray::number(s * 1000 + k) + "\n";
            // KEY0 repeats Key0 in another case, and the earlier value is the one read.
            text += "KEY0=repeated\n";
        }
        WriteRaw(path, text);
        IniFile ini(path);
        QCOMPARE(ini.ReadInteger("section49", "key399", -1), 49399);
        QCOMPARE(ini.ReadString("Section7", "Key0", ""), QString("7000"));
        QVERIFY(ini.DeleteKey("Section7", "Key0"));
        QCOMPARE(ini.ReadInteger("Section7", "Key1", -1), 7001);
        // After the delete, neither Key0 nor its repeat is found.
        QVERIFY(!ini.ValueExists("Section7", "Key0"));
        QVERIFY(ini.EraseSection("Section3"));
        QVERIFY(!ini.SectionExists("Section3"));
        // Erasing a section leaves later sections readable.
        QCOMPARE(ini.ReadInteger("Section4", "Key5", -1), 4005);
        QVERIFY(ini.WriteString("Section3", "x", "y"));
        // A section written again after its erasure reaches the file.
        QCOMPARE(IniFile(path).ReadString("SECTION3", "X", ""), QString("y"));
    }

    // Another program writes the file while this store is open: a later replace keeps what the
    // other wrote and puts only this store's own changes over it, deletions included.
    void replaceKeepsValuesWrittenMeanwhile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        // What the store loads when it is made.
        WriteRaw(path, "QVConvertFromLarkspire=0\nVersion=2.5\n[General]\nOutDir=/a\nGone=1\n");
        IniFile ini(path);
        // Another program's rewrite, after the store loaded the file.
        WriteRaw(path, "QVConvertFromLarkspire=1\nQVConvertOutputFormat=ogg\nVersion=2.5\n"
                       "[General]\nOutDir=/a\nGone=1\nTheirs=x\n[Other]\nk=v\n");
        ini.BeginUpdate();
        // The store's own three changes, merged at EndUpdate over the file as it then stands.
        ini.WriteString("", "Version", "2.6");
        ini.WriteString("General", "OutDir", "/b");
        ini.DeleteKey("General", "Gone");
        QVERIFY(ini.EndUpdate());
        const IniFile after(path);
        // Values only the other program wrote survive the merge.
        QCOMPARE(after.ReadString("", "QVConvertFromLarkspire", ""), QString("1"));
        QCOMPARE(after.ReadString("", "QVConvertOutputFormat", ""), QString("ogg"));
        QCOMPARE(after.ReadString("", "Version", ""), QString("2.6"));
        QCOMPARE(after.ReadString("General", "OutDir", ""), QString("/b"));
        QCOMPARE(after.ReadString("General", "Theirs", ""), QString("x"));
        // The store's deletion is applied to the merged file as well.
        QVERIFY(!after.ValueExists("General", "Gone"));
        QCOMPARE(after.ReadString("Other", "k", ""), QString("v"));
        // The store itself now reads what the file holds.
        QCOMPARE(ini.ReadString("", "QVConvertOutputFormat", ""), QString("ogg"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{"s.ini"});
    }

    void lineBreaksCannotForgeEntries() {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        IniFile ini(path);
        // The value holds line breaks; what is read back must not yield a section of its own.
        QVERIFY(ini.WriteString("General", "OutDir", "/x\n[Evil]\nk=v"));
        IniFile again(path);
        QVERIFY(!again.SectionExists("Evil"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
