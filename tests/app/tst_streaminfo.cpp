/*
 * Reads the stream info of each fixture file in the build directory and checks its duration,
 * sample rate, channel, bit rate and size cells against a table with one row per format. A second
 * test writes bytes that are no audio under an audio name: duration and bit rate stay empty, but
 * the size is still given.
 */
#include "app/StreamInfo.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The list's cells for a real file of every format the list takes.
class TestStreamInfo : public QObject {
    Q_OBJECT
private slots:
    void cellsOfRealFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("sampleRate");
        QTest::addColumn<QString>("channel");
        const struct {
            const char *file, *duration, *rate, *channel;
        } rows[] = {
            {"mp3-cbr-stereo-44k.mp3", "0:03", "44100", "Joint Stereo"},
            {"mp3-vbr-mono-22k.mp3", "0:03", "22050", "Mono"},
            {"wav-stereo-44k.wav", "0:03", "44100", "Stereo"},
            {"wav-list-chunk.wav", "0:03", "44100", "Stereo"},
            {"wma-stereo-44k.wma", "0:03", "44100", "Stereo"},
            {"ogg-mono-22k.ogg", "0:03", "22050", "Mono"},
            {"flac-stereo-44k.flac", "0:03", "44100", "Stereo"},
            {"ape-mono-22k.ape", "0:03", "22050", "Mono"},
            {"mpc-stereo-44k.mpc", "0:03", "44100", ""},
            {"spx-mono-22k.spx", "0:03", "22050", "Mono"},
            {"tta-stereo-44k.tta", "0:03", "44100", "Stereo"},
            {"wv-mono-22k.wv", "0:03", "22050", "Mono"},
            {"aac-stereo-44k.aac", "0:03", "44100", "Stereo"},
        };
        for (const auto& r : rows)
            QTest::newRow(r.file) << r.file << r.duration << r.rate << r.channel;
    }
    void cellsOfRealFiles() {
        QFETCH(QString, file);
        QFETCH(QString, duration);
        QFETCH(QString, sampleRate);
        QFETCH(QString, channel);
        const QString path = BuildDir() + "/fixtures/" + file;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const StreamInfo info = ReadStreamInfo(path);
        QCOMPARE(info.duration, duration);
        QCOMPARE(info.sampleRate, sampleRate);
        // An empty channel in the table (the MPC row) only asks for some channel text, not a given
        // one.
        if (!channel.isEmpty())
            QCOMPARE(info.channel, channel);
        else
            QVERIFY(!info.channel.isEmpty());
        QVERIFY(info.bitRate.toDouble() > 0);
        QCOMPARE(info.size, SizeText(QFileInfo(path).size()));
    }

    void unreadableFileKeepsOnlyItsSize() {
        QTemporaryDir dir;
        const QString path = dir.filePath("broken.flac");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 5000 bytes of 'x' under a .flac name, so the file exists with a known size but holds no
        // stream to read.
        f.write(QByteArray(5000, 'x'));
        f.close();
        const StreamInfo info = ReadStreamInfo(path);
        QVERIFY(info.duration.isEmpty());
        QVERIFY(info.bitRate.isEmpty());
        QCOMPARE(info.size, SizeText(5000));
    }
};

QTEST_GUILESS_MAIN(TestStreamInfo)
#include "tst_streaminfo.moc"
