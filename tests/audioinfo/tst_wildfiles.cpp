// The stream readers and tag readers on files as the tools users have make them: MP3 files
// without a VBR header (lame -t) or with an APE tag (mutagen), compressed WAV files (sox,
// FFmpeg), ID3v2 genres and comments written by id3v2 and mid3v2, WMA track numbers written by
// FFmpeg. Lengths are compared with what FFmpeg decodes, tags with the text given to the tool.

#include "AudioTestSupport.h"
#include "StreamReaderTable.h"

#include "audioinfo/AudioContent.h"
#include "audioinfo/ID3v2.h"
#include "audioinfo/WMAfile.h"

#include <QProcess>
#include <QtTest>

namespace fs = std::filesystem;

namespace {

// Runs a tool; fails the test when it cannot be run or fails.
bool Tool(const QStringList& command, QByteArray* out = nullptr) {
    // With an output wanted, stdout is read on its own so PCM data is not mixed with diagnostics;
    // otherwise both channels are merged so a failure logs everything.
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    // A timeout after 60 seconds, a crash or a nonzero exit code all count as failure.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(command.join(' ')),
                 (p.readAllStandardOutput() + p.readAllStandardError()).constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// Seconds of audio FFmpeg decodes from the file.
double DecodedSeconds(const fs::path& file) {
    QByteArray pcm;
    if (!Tool({"ffmpeg", "-nostdin", "-v", "error", "-i", QString::fromStdString(file.string()),
               "-ac", "1", "-ar", "48000", "-f", "s16le", "-"},
              &pcm))
        return -1;
    // The PCM is mono 16-bit at 48000 Hz, 2 bytes per sample: 960000 bytes give 10 seconds. A
    // failure returns -1, which the callers' later checks reject.
    return pcm.size() / 2.0 / 48000;
}

// Adds an APEv2 tag as ReplayGain tools and taggers do (before an ID3v1 record).
const char* const kAddApeTag =
    "import sys\nfrom mutagen.apev2 import APEv2\ntag = APEv2()\ntag['Title'] = 'x' * 6000\n"
    "tag['REPLAYGAIN_TRACK_GAIN'] = '-3.2 dB'\ntag.save(sys.argv[1])\n";

} // namespace

class TestWildFiles : public QObject {
    Q_OBJECT
    ScratchFolder scratch;

    QString Path(const QString& name) const { return scratch.Path() + "/" + name; }

private slots:
    // The sources: a steady tone, and music-like sound whose bit rate keeps changing.
    void initTestCase() {
        // Twelve seconds of a steady two-tone signal, giving a steady bit rate.
        QVERIFY(Tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", Path("tone.wav"), "synth",
                      "12", "sine", "440", "sine", "554"}));
        // Four three-second sections of different sounds, so a VBR encoder's frame sizes keep
        // changing.
        QVERIFY(Tool({"sox",      "-n",         "-r",
                      "44100",    "-c",         "2",
                      "-b",       "16",         Path("mixed.wav"),
                      "synth",    "3",          "pinknoise",
                      "vol",      "0.3",        ":",
                      "synth",    "3",          "sine",
                      "300-3000", ":",          "synth",
                      "3",        "whitenoise", "vol",
                      "0.1",      ":",          "synth",
                      "3",        "sine",       "440",
                      "tremolo",  "6"}));
        // Nine seconds at 48000 Hz; source of the WAV, ID3v2 and WMA rows.
        QVERIFY(Tool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", Path("tone48.wav"),
                      "synth", "9", "sine", "440", "vol", "0.5"}));
    }

    void mpegFiles_data();
    void mpegFiles();
    void compressedWav_data();
    void compressedWav();
    void cutCompressedWav_data();
    void cutCompressedWav();
    void id3v2Tags_data();
    void id3v2Tags();
    void wmaTrack_data();
    void wmaTrack();
};

void TestWildFiles::mpegFiles_data() {
    // Commands run in order, each on f.mp3; vbr says whether the bit rate is compared with the
    // measured mean or with the fixed 192.
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<bool>("vbr");
    auto lame = [&](const QString& options, const QString& source) {
        QStringList c{"lame", "--quiet"};
        c << options.split(' ') << Path(source) << Path("f.mp3");
        return c;
    };
    // The script adds an APE tag with a 6000-character title, so the reader has to find where a
    // large tag starts to know where the audio ends.
    const QStringList addApe{"/usr/bin/python3", "-c", kAddApeTag, Path("f.mp3")};
    QTest::newRow("CBR without VBR header, APE tag at the end")
        << QList<QStringList>{lame("-t -b 192", "tone.wav"), addApe} << false;
    QTest::newRow("CBR without VBR header, APE tag before ID3v1")
        << QList<QStringList>{lame("-t -b 192 --id3v1-only --tt Title", "tone.wav"), addApe}
        << false;
    QTest::newRow("VBR without VBR header (lame -t)")
        << QList<QStringList>{lame("-t -V 2", "mixed.wav")} << true;
    QTest::newRow("VBR without VBR header, ID3v2 and APE tags")
        << QList<QStringList>{lame("-t -V 4 --id3v2-only --tt Title", "mixed.wav"), addApe} << true;
    // Cuts the file to 123457 bytes, so the last frame is incomplete.
    QTest::newRow("VBR without VBR header, cut in a frame")
        << QList<QStringList>{lame("-t -V 0", "mixed.wav"),
                              {"truncate", "-s", "123457", Path("f.mp3")}}
        << true;
}

void TestWildFiles::mpegFiles() {
    QFETCH(QList<QStringList>, steps);
    QFETCH(bool, vbr);
    // Each row starts without an f.mp3 left by the previous row.
    QFile::remove(Path("f.mp3"));
    for (const QStringList& step : steps)
        QVERIFY(Tool(step));
    const fs::path file = Path("f.mp3").toStdString();
    const double decoded = DecodedSeconds(file);
    QVERIFY(decoded > 1);

    TMPEGaudio mpeg;
    QVERIFY(mpeg.ReadFromFile(file));
    // lame -t writes no VBR header, so the length has to come from the frames themselves.
    QVERIFY(!mpeg.VBR.Found);
    QVERIFY2(std::abs(mpeg.FGetDuration() - decoded) < 0.03,
             qPrintable(QString("%1 s read, %2 s decoded").arg(mpeg.FGetDuration()).arg(decoded)));
    // The mean bit rate: the audio's bytes over its length.
    const double audioKbps = double(mpeg.AudioEnd - mpeg.AudioStart) * 8 / decoded / 1000;
    if (vbr)
        QVERIFY2(
            std::abs(mpeg.FGetBitRate() - audioKbps) < 2,
            qPrintable(
                QString("%1 kbit/s read, %2 in the file").arg(mpeg.FGetBitRate()).arg(audioKbps)));
    else
        QCOMPARE(mpeg.FGetBitRate(), std::uint16_t(192));
}

void TestWildFiles::compressedWav_data() {
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<bool>("dropFact");
    const QString in = Path("tone48.wav"), out = Path("f.wav");
    // Every row writes f.wav from tone48.wav, so the rate and channels checked below are the same
    // in all rows.
    QTest::newRow("IMA ADPCM (sox)") << QStringList{"sox", in, "-e", "ima-adpcm", out} << false;
    QTest::newRow("MS ADPCM (sox)") << QStringList{"sox", in, "-e", "ms-adpcm", out} << false;
    QTest::newRow("IMA ADPCM (FFmpeg)")
        << QStringList{"ffmpeg", "-nostdin", "-v",   "error",         "-y",
                       "-i",     in,         "-c:a", "adpcm_ima_wav", out}
        << false;
    QTest::newRow("A-law (sox)") << QStringList{"sox", in, "-e", "a-law", out} << false;
    QTest::newRow("IMA ADPCM without a fact chunk")
        << QStringList{"sox", in, "-e", "ima-adpcm", out} << true;
}

void TestWildFiles::compressedWav() {
    QFETCH(QStringList, make);
    QFETCH(bool, dropFact);
    QFile::remove(Path("f.wav"));
    QVERIFY(Tool(make));
    const fs::path file = Path("f.wav").toStdString();
    const double decoded = DecodedSeconds(file);
    if (dropFact) { // renamed: a chunk the reader passes over
        std::string bytes = ReadBytes(file);
        // The fact chunk lies in the header, within the first 100 bytes; overwriting only its
        // four-byte id keeps every size intact, and the reader must then get the length without
        // it.
        const std::size_t fact = bytes.find("fact");
        QVERIFY(fact != std::string::npos && fact < 100);
        bytes.replace(fact, 4, "junk");
        WriteBytes(file, bytes);
    }
    const TStreamValues v = ReadWAV(file);
    QVERIFY(v.Read);
    QVERIFY2(std::abs(v.Duration - decoded) < 0.05,
             qPrintable(QString("%1 s read, %2 s decoded").arg(v.Duration).arg(decoded)));
    QCOMPARE(v.SampleRate, 48000);
    QCOMPARE(v.Channels, std::string("Stereo"));
}

// A compressed WAV from sox cut to half its data: the length its header states and the part
// that is there are both read, as for a PCM WAV, where the header gives the size of its blocks;
// under a format tag no decoder knows neither is claimed.
void TestWildFiles::cutCompressedWav_data() {
    // Added to the sox command that writes whole.wav.
    QTest::addColumn<QStringList>("encoding"); // sox's output options
    QTest::addColumn<bool>("known");
    QTest::newRow("mu-law") << QStringList{"-e", "mu-law"} << true;
    QTest::newRow("A-law") << QStringList{"-e", "a-law"} << true;
    QTest::newRow("IMA ADPCM") << QStringList{"-e", "ima-adpcm"} << true;
    QTest::newRow("MS ADPCM") << QStringList{"-e", "ms-adpcm"} << true;
    // GSM is written at 8000 Hz mono; the rate used below is read from the file, so this row is
    // measured like the others.
    QTest::newRow("GSM") << QStringList{"-r", "8000", "-c", "1", "-e", "gsm-full-rate"} << true;
    // Made as mu-law, then given a format tag no decoder knows.
    QTest::newRow("unknown format tag") << QStringList{"-e", "mu-law"} << false;
}

void TestWildFiles::cutCompressedWav() {
    QFETCH(QStringList, encoding);
    QFETCH(bool, known);
    const QString whole = Path("whole.wav"), cut = Path("cut.wav");
    QFile::remove(whole);
    QVERIFY(Tool(QStringList{"sox", Path("tone48.wav")} + encoding + QStringList{whole}));
    std::string bytes = ReadBytes(whole.toStdString());
    if (!known)
        bytes.replace(20, 2, "\x34\x12");
    // The data begins 8 bytes after the id ("data" and a 4-byte size); if the id is missing, npos
    // + 8 wraps to 7, which the check below rejects.
    const std::size_t data = bytes.find("data") + 8;
    QVERIFY(data > 8 && data < 100);
    // Keeps the header and half of the data: with data at 44 and 1044 bytes in all, the cut file
    // has 44 + 500 bytes.
    WriteBytes(cut.toStdString(), bytes.substr(0, data + (bytes.size() - data) / 2));
    const auto stated = MeasureStream(whole.toStdString(), TContentKind::RIFF);
    const auto measured = MeasureStream(cut.toStdString(), TContentKind::RIFF);
    QVERIFY(stated && measured);
    if (!known) {
        // Under an unknown format tag the stated length is -1, not a guess.
        QCOMPARE(measured->Stated, std::int64_t(-1));
        return;
    }
    const double rate = measured->SampleRate;
    const double wholeSeconds = DecodedSeconds(whole.toStdString());
    QVERIFY2(std::abs(stated->Present / rate - wholeSeconds) < 0.05,
             qPrintable(
                 QString("%1 s read, %2 s decoded").arg(stated->Present / rate).arg(wholeSeconds)));
    // Stated is the length the header gives and Present the part actually in the file; for the
    // whole file they agree.
    QCOMPARE(stated->Stated, stated->Present);
    // The cut file still states the whole length, while Present below must match what FFmpeg
    // decodes from the half left.
    QCOMPARE(measured->Stated, stated->Stated);
    const double present = DecodedSeconds(cut.toStdString());
    QVERIFY2(
        std::abs(measured->Present / rate - present) < 0.05,
        qPrintable(QString("%1 s read, %2 s decoded").arg(measured->Present / rate).arg(present)));
}

void TestWildFiles::id3v2Tags_data() {
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("comment");
    const QString f = Path("t.mp3");
    // id3v2 stores a genre number; 8 and 17 are Jazz and Rock in the ID3v1 genre list.
    QTest::newRow("id3v2: genre number") << QList<QStringList>{{"id3v2", "-g", "8", f}} << "Jazz"
                                         << "";
    QTest::newRow("id3v2: genre number and comment")
        << QList<QStringList>{{"id3v2", "-g", "17", "-c", "Plain words", f}} << "Rock"
        << "Plain words";
    // A reference followed by text reads as the text.
    QTest::newRow("mid3v2: reference and text")
        << QList<QStringList>{{"mid3v2", "-g", "(8)Swing Jazz", f}} << "Swing Jazz"
        << "";
    // A bracket that does not hold a number is part of the name and kept.
    QTest::newRow("mid3v2: text in brackets")
        << QList<QStringList>{{"mid3v2", "-g", "Rock (live)", f}} << "Rock (live)"
        << "";
    // The comment without a description is read, not the player data after it.
    QTest::newRow("mid3v2: the comment before player data")
        << QList<QStringList>{{"mid3v2", "-c", "Real comment", "-c",
                               "iTunNORM: 0000020A 0000021B:eng", "-c",
                               "iTunSMPB: 00000000 00000210:eng", f}}
        << ""
        << "Real comment";
    // The comment already there is read, not the player data another tool adds later.
    QTest::newRow("id3v2 then mid3v2: player data added later")
        << QList<QStringList>{{"id3v2", "-c", "Old comment", f},
                              {"mid3v2", "-c", "iTunNORM: 0000020A:eng", f}}
        << ""
        << "Old comment";
    // When the only comment has a description, its text is read.
    QTest::newRow("mid3v2: only a described comment")
        << QList<QStringList>{{"mid3v2", "-c", "Notes:Described words:eng", f}} << ""
        << "Described words";
}

void TestWildFiles::id3v2Tags() {
    QFETCH(QList<QStringList>, steps);
    QFETCH(QString, genre);
    QFETCH(QString, comment);
    QFile::remove(Path("t.mp3"));
    // A fresh MP3 for each row, so the tag holds only what this row's steps wrote.
    QVERIFY(Tool({"lame", "--quiet", "-b", "64", Path("tone48.wav"), Path("t.mp3")}));
    for (const QStringList& step : steps)
        QVERIFY(Tool(step));
    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(Path("t.mp3").toStdString()));
    QVERIFY(tag.Exists);
    QCOMPARE(QString::fromStdString(tag.Genre), genre);
    QCOMPARE(QString::fromStdString(tag.Comment), comment);
}

void TestWildFiles::wmaTrack_data() {
    QTest::addColumn<QString>("track");
    QTest::addColumn<int>("number");
    QTest::newRow("track and total") << "3/12" << 3;
    QTest::newRow("track alone") << "7" << 7;
    // A track with no leading number reads as 0.
    QTest::newRow("no number") << "B2" << 0;
}

void TestWildFiles::wmaTrack() {
    QFETCH(QString, track);
    QFETCH(int, number);
    // One second of WMA in an ASF file carrying the row's track text and a fixed title.
    QVERIFY(Tool({"ffmpeg",
                  "-nostdin",
                  "-v",
                  "error",
                  "-y",
                  "-i",
                  Path("tone48.wav"),
                  "-t",
                  "1",
                  "-metadata",
                  "track=" + track,
                  "-metadata",
                  "title=Wild",
                  "-c:a",
                  "wmav2",
                  "-b:a",
                  "64k",
                  "-f",
                  "asf",
                  Path("t.wma")}));
    TWMAfile wma;
    QVERIFY(wma.ReadFromFile(Path("t.wma").toStdString()));
    QVERIFY(wma.Valid);
    QCOMPARE(wma.Track, number);
    QCOMPARE(QString::fromStdString(wma.Title), QString("Wild"));
}

QTEST_GUILESS_MAIN(TestWildFiles)
#include "tst_wildfiles.moc"
