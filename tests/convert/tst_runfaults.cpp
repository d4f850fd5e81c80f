// Faults met during real runs through the Plugins tools, each with "delete the source" on: a
// source is gone only when its output was checked good; an old output only when a checked one
// replaced it; nothing half-written is left; each failure or warning is named with its reason.
#include "DriveRun.h"
#include "app/ProgramEnd.h"
#include "common/Shared.h"
#include "convert/AudioMeasure.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/NewFileName.h"
#include "convert/RunReportDialog.h"
#include "platform/MessageBox.h"
#include "platform/WMATagEditor.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

// A job item of `source`, the caller's row `row`.
ConversionItem ItemOf(const QString& source, int row) {
    ConversionItem item;
    item.source = source;
    item.row = row;
    return item;
}

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

QString Fixture(const QString& name) {
    return BuildDir() + QStringLiteral("/fixtures/") + name;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

// Answers the naming dialog for an existing output with `answer` ("Skip", or the new name it
// proposes, or `name` when one is given), kept for the rest of the run when `keep`, while it
// lives.
class AnswerWhenAsked : public QObject {
public:
    explicit AnswerWhenAsked(QRadioButton* TfrmNewFileName::*answer, bool keep = false,
                             QString name = {})
        : answer_(answer), keep_(keep), name_(std::move(name)) {
        frmNewFileName->installEventFilter(this);
    }
    ~AnswerWhenAsked() override { frmNewFileName->removeEventFilter(this); }
    int asked = 0;
    QStringList proposed; // the new name each question proposed

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            ++asked;
            proposed << frmNewFileName->edNewName->text();
            QTimer::singleShot(0, frmNewFileName, [this] {
                (frmNewFileName->*answer_)->click();
                if (!name_.isEmpty())
                    frmNewFileName->edNewName->setText(name_);
                frmNewFileName->chbDontShow->setChecked(keep_);
                frmNewFileName->btnOK->click();
                if (frmNewFileName->isVisible())
                    frmNewFileName->done(0);
            });
        }
        return false;
    }

private:
    QRadioButton* TfrmNewFileName::*answer_;
    bool keep_;
    QString name_;
};

struct Outcome {
    QList<int> succeeded, warned, failed;
    QStringList problems;
};

// Runs a Debian tool that makes a source; true when it succeeded.
bool Make(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A FLAC file of `seconds` of stereo pink noise.
bool MakeNoiseFlac(const QString& path, int seconds) {
    const QString wav = path + ".src.wav";
    return Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                        QString::number(seconds), "pinknoise"}) &&
           Make("flac", {"--silent", "-0", wav, "-o", path}) && QFile::remove(wav);
}

// A VBR MP3 of 30 s cut to its first third: its header still claims 30 s.
bool MakeCutVbrMp3(const QString& path) {
    const QString wav = path + ".src.wav";
    const QString whole = path + ".whole.mp3";
    if (!Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "30", "sine", "440",
                      "sine", "554"}) ||
        !Make("lame", {"--quiet", "-V", "2", wav, whole}))
        return false;
    QFile in(whole);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    out.write(in.readAll().left(int(in.size() / 3)));
    return QFile::remove(wav) && QFile::remove(whole);
}

// The samples of a file as FFmpeg (which players use) decodes them, as 32-bit integers.
QByteArray Samples(const QString& path) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", "file:" + path, "-f", "s32le", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// A second of 24-bit stereo pink noise at 48 kHz, the same at every run, in a plain header (as
// jmac reads it): FFmpeg 5.1 misreads it after jmac encodes it at level 5000.
bool MakeHardApeSource(const QString& wav) {
    return Make("sox", {"-R", "-n", "-r", "48000", "-c", "2", "-b", "24", "-t", "wavpcm", wav,
                        "synth", "1", "pinknoise"});
}

// A file as FFmpeg decodes it, mixed to one channel of 16-bit samples at 44.1 kHz: sources and
// outputs of other rates and channel counts compare by length and level.
QByteArray MonoSamples(const QString& path) {
    QProcess p;
    p.start("ffmpeg",
            {"-v", "error", "-i", "file:" + path, "-ac", "1", "-ar", "44100", "-f", "s16le", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The root mean square of each channel of interleaved 16-bit samples, as a fraction of full
// scale.
QList<double> ChannelRms(const QByteArray& pcm, int channels) {
    QList<double> sums(channels, 0.0);
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype frames = pcm.size() / 2 / channels;
    for (qsizetype i = 0; i < frames * channels; ++i)
        sums[int(i % channels)] += double(samples[i]) * samples[i];
    for (double& sum : sums)
        sum = frames ? std::sqrt(sum / double(frames)) / 32768.0 : 0.0;
    return sums;
}

// Four seconds of a two-tone CD-audio WAV encoded by the Debian encoder of `extension` (FFmpeg
// for TTA, WMA and AAC, which Debian has no encoder of).
bool MakeEncoded(const QString& extension, const QString& path) {
    const QString wav = path + ".src.wav";
    if (!Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "4", "sine", "440",
                      "sine", "554"}))
        return false;
    const QHash<QString, QStringList> encoders = {
        {"mp3", {"lame", "--quiet", "-V", "2", wav, path}},
        {"ogg", {"oggenc", "-Q", wav, "-o", path}},
        {"flac", {"flac", "-s", wav, "-o", path}},
        {"ape", {"jmac", "c2", wav, path}},
        {"mpc", {"mpcenc", "--silent", "--standard", wav, path}},
        {"spx", {"speexenc", "--quiet", wav, path}},
        {"wv", {"wavpack", "-q", wav, "-o", path}},
        {"tta", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "tta", "-f", "tta", path}},
        {"wma", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "wmav2", "-f", "asf", path}},
        // FFmpeg writes the moov box after the audio.
        {"m4a", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "aac", "-f", "mp4", path}},
        {"aac", {"ffmpeg", "-v", "error", "-i", wav, "-c:a", "aac", "-f", "adts", path}},
    };
    const QStringList command = encoders.value(extension);
    return !command.isEmpty() && Make(command[0], command.mid(1)) && QFile::remove(wav);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ID3v2.4 frame or tag size: seven bits a byte.
QByteArray SyncSafe(qsizetype size) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[3 - i] = char((size >> (7 * i)) & 0x7f);
    return bytes;
}

QByteArray Id3v2Frame(const QByteArray& id, const QByteArray& data) {
    return id + SyncSafe(data.size()) + QByteArray(2, '\0') + data;
}

QByteArray Id3v2Tag(const QByteArray& frames) {
    return QByteArray("ID3\x04\x00\x00", 6) + SyncSafe(frames.size()) + frames;
}

// An APEv2 tag with one title item, header and footer.
QByteArray ApeTag() {
    auto le = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (8 * i));
        return b;
    };
    const QByteArray item = le(10) + le(0) + QByteArray("Title", 6) + "Only a tag";
    auto edge = [&](quint32 flags) {
        return "APETAGEX" + le(2000) + le(quint32(item.size() + 32)) + le(1) + le(flags) +
               QByteArray(8, '\0');
    };
    return edge(0xa0000000) + item + edge(0x80000000);
}

// The Ogg pages before the first one that holds audio (granule position above 0).
QByteArray OggHeaderPages(const QByteArray& bytes) {
    qsizetype at = 0;
    while (at + 27 <= bytes.size()) {
        qint64 granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = granule << 8 | quint8(bytes[at + 6 + i]);
        if (granule > 0)
            break;
        const int segments = quint8(bytes[at + 26]);
        qsizetype size = 27 + segments;
        for (int i = 0; i < segments; ++i)
            size += quint8(bytes[at + 27 + i]);
        at += size;
    }
    return bytes.left(at);
}

// The FLAC stream marker and metadata blocks, no frames.
QByteArray FlacMetadata(const QByteArray& bytes) {
    qsizetype at = 4;
    while (at + 4 <= bytes.size()) {
        const bool last = quint8(bytes[at]) & 0x80;
        at +=
            4 + (quint8(bytes[at + 1]) << 16 | quint8(bytes[at + 2]) << 8 | quint8(bytes[at + 3]));
        if (last)
            break;
    }
    return bytes.left(at);
}

// `bytes` damaged as `damage` says.
QByteArray Damaged(const QByteArray& bytes, const QString& damage, const QString& extension) {
    const qsizetype n = bytes.size();
    if (damage == "half")
        return bytes.left(n / 2);
    if (damage == "head")
        return bytes.left(300);
    if (damage == "empty")
        return {};
    if (damage == "zeroed" || damage == "random") {
        QByteArray out = bytes;
        std::mt19937 random(7);
        for (qsizetype i = n * 2 / 5; i < n / 2; ++i)
            out[i] = damage == "zeroed" ? '\0' : char(random());
        return out;
    }
    if (damage == "tag only") {
        if (extension == "mp3")
            return Id3v2Tag(Id3v2Frame("TIT2", "\x03Only a tag"));
        if (extension == "ogg" || extension == "spx")
            return OggHeaderPages(bytes);
        if (extension == "flac")
            return FlacMetadata(bytes);
        return ApeTag();
    }
    if (damage == "big tag") {
        // Several MB of picture in an ID3v2 tag before the audio.
        QByteArray picture(5 * 1024 * 1024, '\0');
        std::mt19937 random(3);
        for (char& c : picture)
            c = char(random());
        return Id3v2Tag(
                   Id3v2Frame("TIT2", "\x03With a picture") +
                   Id3v2Frame("APIC",
                              QByteArray("\x03image/jpeg\0\x03\0\xff\xd8\xff\xe0", 17) + picture)) +
               bytes;
    }
    if (damage == "moov cut") {
        const qsizetype moov = bytes.lastIndexOf("moov") - 4;
        return bytes.left(moov + 200);
    }
    return bytes;
}

QByteArray Le32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A RIFF chunk with its pad byte.
QByteArray Chunk(const char* id, const QByteArray& data) {
    return QByteArray(id, 4) + Le32(quint32(data.size())) + data +
           (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// A format chunk of WAVE_FORMAT_EXTENSIBLE for 16-bit stereo at 44.1 kHz with `mask`, of PCM
// samples or those of the format tag `subFormat` (hex, little-endian).
QByteArray ExtensibleFormat(quint32 mask, const char* subFormat = "0100") {
    const QByteArray guid = QByteArray::fromHex(
        QByteArray(subFormat) + "000000001000800000aa00389b71"); // KSDATAFORMAT_SUBTYPE_*
    return Chunk("fmt ", QByteArray::fromHex("feff020044ac000010b102000400100016001000") +
                             Le32(mask) + guid);
}

// Two seconds of a 16-bit stereo tone at 44.1 kHz from sox in the WAV shape named: odd sample
// formats as sox writes them, or a header and layout written by hand as other programs do.
bool MakeAwkwardWav(const QString& shape, const QString& path) {
    const QStringList tone = {"synth", "2", "sine", "440", "sine", "554"};
    if (shape == "3 channels") // sox names no speakers: channel mask 0
        return Make("sox", QStringList{"-n", "-r", "44100", "-c", "3", "-b", "24", path} + tone);
    // The compressed encodings sox writes; GSM only at 8 kHz mono.
    const QHash<QString, QString> encodings = {{"mu-law", "mu-law"},
                                               {"A-law", "a-law"},
                                               {"IMA ADPCM", "ima-adpcm"},
                                               {"MS ADPCM", "ms-adpcm"}};
    if (encodings.contains(shape))
        return Make("sox",
                    QStringList{"-n", "-r", "44100", "-c", "2", "-e", encodings[shape], path} +
                        tone);
    if (shape == "unknown format tag") { // a mu-law WAV under a tag no decoder knows
        if (!MakeAwkwardWav("mu-law", path))
            return false;
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.seek(20) && file.write("\x34\x12", 2) == 2;
    }
    if (shape == "RF64" || shape == "Sony Wave64") // as FFmpeg writes them
        return Make("ffmpeg",
                    QStringList{"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=2", "-ac", "2"} +
                        (shape == "RF64" ? QStringList{"-rf64", "always", "-f", "wav"}
                                         : QStringList{"-f", "w64"}) +
                        QStringList{path});
    if (shape == "GSM")
        return Make("sox", {"-n", "-r", "8000", "-c", "1", "-e", "gsm-full-rate", path, "synth",
                            "2", "sine", "440"});
    if (shape == "64-bit float")
        return Make("sox", QStringList{"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b",
                                       "64", path} +
                               tone);
    const QString plain = path + ".plain.wav";
    const QString bits = shape == "20 bits in 24" ? "24" : "16";
    if (!Make("sox",
              QStringList{"-n", "-r", "44100", "-c", "2", "-b", bits, "-t", "wavpcm", plain} +
                  tone))
        return false;
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray whole = in.readAll();
    in.close();
    QFile::remove(plain);
    QByteArray format = whole.mid(12, 24);
    // Bits per sample as some writers state them for tag 1: the samples fill 2 or 3 bytes.
    const QHash<QString, char> statedBits = {
        {"bits per sample 0", 0}, {"12 bits in 16", 12}, {"20 bits in 24", 20}};
    if (statedBits.contains(shape))
        format[22] = statedBits[shape];
    if (shape == "16-bit float") // tag 3, no width FFmpeg decodes
        format[8] = 3;
    const QByteArray pcm = whole.mid(44);
    QByteArray body = format + Chunk("data", pcm);
    if (shape == "LIST after the data")
        body += Chunk("LIST", QByteArray("INFOINAM") + Le32(6) + QByteArray("tone\0\0", 6));
    else if (shape == "large JUNK before the format")
        body = Chunk("JUNK", QByteArray(70000, '\0')) + body;
    else if (shape == "bext before the format")
        body = Chunk("bext", QByteArray(602, '\0')) + body;
    else if (shape == "odd-sized chunk before the format")
        body = Chunk("abcd", "xyz") + body;
    else if (shape == "streamed, data size 0")
        body = format + "data" + Le32(0) + pcm;
    else if (shape == "streamed, data size 0xFFFFFFFF")
        body = format + "data" + Le32(0xFFFFFFFF) + pcm;
    else if (shape == "cut within a sample")
        body = body.left(36 + pcm.size() / 2 + 1);
    else if (shape == "channel mask 0")
        body = ExtensibleFormat(0) + Chunk("data", pcm);
    else if (shape == "one speaker for two channels")
        body = ExtensibleFormat(0x4) + Chunk("data", pcm);
    else if (shape == "unknown sub-format")
        body = ExtensibleFormat(0x3, "3412") + Chunk("data", pcm);
    else if (shape == "odd sub-format GUID") { // PCM's tag in a GUID of another family
        body = ExtensibleFormat(0x3) + Chunk("data", pcm);
        body[38] = '\x11';
    }
    QFile out(path);
    return out.open(QIODevice::WriteOnly) &&
           out.write("RIFF" + Le32(quint32(4 + body.size())) + "WAVE" + body) > 0;
}
} // namespace

class TestRunFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;   // sources, ends in "/"
    QString small; // a folder on a small file system (or limited by file size), ends in "/"
    bool mounted = false;
    QStringList mounts; // tmpfs mounts of the test, unmounted at its cleanup
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RunReportRecorder> reports;
    QString immutable; // a folder made unchangeable, even for root; freed at the cleanup
    std::unique_ptr<NameDialogForTests> nameDialog;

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

    // A folder `name` on a disk of its own that can hold `files` files and no more; empty
    // when no file system may be mounted here.
    QString FolderWithRoomFor(const QString& name, int files) {
        return Mounted(name, "size=1m,nr_inodes=" + QByteArray::number(files + 1));
    }

    // A folder `name` on a tmpfs of its own with `options`; empty when none may be mounted.
    QString Mounted(const QString& name, const QByteArray& options) {
        const QString folder = dir + name;
        if (!QDir().mkpath(folder) || ::mount("tmpfs", QFile::encodeName(folder).constData(),
                                              "tmpfs", 0, options.constData()) != 0)
            return {};
        mounts << folder;
        return folder;
    }

    // Runs one test function of this program in a child process as the user "nobody", with a
    // home of its own, and passes when it passed there.
    void RunAsNobody(const char* function) {
        const QString home = dir + "home";
        QVERIFY(QDir().mkpath(home));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(tmp->path(), open) && QFile::setPermissions(home, open));
        ::RunAsNobody(function, home);
    }

    // One item a name in `dir`, the rows counted from 0.
    std::vector<ConversionItem> Items(const QStringList& names) const {
        std::vector<ConversionItem> items;
        for (const QString& name : names) {
            ConversionItem item;
            item.source = dir + name;
            item.row = int(items.size());
            items.push_back(item);
        }
        return items;
    }

    // The run-end report's row of `file`; a row without a file when there is none.
    RunReportRow RowOf(const QString& file) const {
        for (const RunReportRow& row : reports->Rows())
            if (row.file == file)
                return row;
        return {};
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
        connect(&run, &ConversionRun::RowConvertedWithWarning, [&](int row) { o.warned << row; });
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
        nameDialog = std::make_unique<NameDialogForTests>();
    }
    void cleanupTestCase() { nameDialog.reset(); }
    void init() {
        boxes = std::make_unique<MessageBoxRecorder>();
        reports = std::make_unique<RunReportRecorder>();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        dir = tmp->path() + '/';
        mounted = false;
        // An answer kept by an earlier test ends with it, as with its run.
        frmNewFileName->chbDontShow->setChecked(false);
        frmNewFileName->rbNewName->setChecked(true);
    }
    void cleanup() {
        rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        if (mounted)
            ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
        for (const QString& mount : std::exchange(mounts, {}))
            ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
        if (!immutable.isEmpty())
            QProcess::execute("chattr", {"-i", immutable});
        immutable.clear();
        reports.reset();
        boxes.reset();
        tmp.reset();
    }

    // Each row: a source (made from a fixture or by the Debian tools), an output format and
    // folder, and how it must come out: "converted", "warning" (the output stays, and so does the
    // source), "failed" (no output) or "stopped". Every source not converted stays
    // byte-identical.
    void faults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason"); // part of the run-end line of the file
        QTest::newRow("random bytes named .mp3") << "random"
                                                 << "failed"
                                                 << "does not look like audio";
        // lame --decode finds no samples; its Plugins tool then fails rather than leave a bare
        // header.
        QTest::newRow("random bytes named .mp3 to WAV") << "random.wav"
                                                        << "failed"
                                                        << "lame failed with exit status 1";
        QTest::newRow("empty .flac") << "empty"
                                     << "failed"
                                     << "failed with exit status";
        QTest::newRow("cut-off .flac") << "cutoff.flac"
                                       << "failed"
                                       << "failed with exit status";
        // Its header still counts every frame; the decoder ends well at the cut.
        QTest::newRow("cut-off VBR .mp3") << "cutoff.mp3"
                                          << "warning"
                                          << "the source is cut: 10 s of 30 s";
        QTest::newRow("cut-off VBR .mp3, sources kept") << "cutoff.mp3/keep"
                                                        << "warning"
                                                        << "the source is cut: 10 s of 30 s";
        // A full disk is named with its folder (%SMALL%), whatever the tool says of it: lame
        // --decode and mpcenc end with status 0 (the decoded WAV is short, but the MPC header
        // claims the whole length), lame and oggenc name a failed write, flac blames its input
        // for the decode it could not write, the WMA library gives the system's words.
        const QString intermediateFull =
            "the disk of the intermediate WAV file is full: no space is left in %SMALL%";
        const QString outputFull = "the disk of the output is full: no space is left in %SMALL%";
        QTest::newRow("disk full during a decode, tool says nothing")
            << "fulldecode.mp3"
            << "failed" << intermediateFull;
        QTest::newRow("disk full during a decode, oggdec fails")
            << "fulldecode.ogg"
            << "failed"
            << "oggdec failed with exit status 1:\n" + intermediateFull;
        QTest::newRow("disk full during a decode, flac fails")
            << "fulldecode.flac"
            << "failed"
            << "flac failed with exit status 1:\n" + intermediateFull;
        QTest::newRow("disk full during an in-process WMA decode")
            << "fulldecode.wma"
            << "failed"
            << "the WMA conversion failed: " + intermediateFull;
        QTest::newRow("disk full during an encode, tool says nothing") << "fullencode.mpc"
                                                                       << "failed" << outputFull;
        QTest::newRow("disk full during an encode, flac fails")
            << "fullencode.flac"
            << "failed"
            << "flac failed with exit status 1:\n" + outputFull;
        QTest::newRow("disk full during an encode, lame fails")
            << "fullencode.mp3"
            << "failed"
            << "lame failed with exit status 1:\n" + outputFull;
        QTest::newRow("disk full during an encode, oggenc fails")
            << "fullencode.ogg"
            << "failed"
            << "oggenc failed with exit status 1:\n" + outputFull;
        QTest::newRow("disk full during an in-process WMA encode")
            << "fullencode.wma"
            << "failed"
            << "the WMA conversion failed: " + outputFull;
        // The intermediate WAV fits beside the source, the MPC after it does not; deleting the
        // intermediate then frees room that must not hide the cut.
        QTest::newRow("disk full for an MPC beside its source") << "besidempc"
                                                                << "failed" << outputFull;
        QTest::newRow("output with room on its disk for one copy, not two") << "roomforone"
                                                                            << "converted"
                                                                            << "";
        QTest::newRow("float WAV to TTA") << "float.tta"
                                          << "warning"
                                          << "cannot hold the source's samples exactly";
        QTest::newRow("float WAV to WV") << "float.wv"
                                         << "converted"
                                         << "";
        QTest::newRow("tool killed") << "killed"
                                     << "failed"
                                     << "killed (signal 9)";
        QTest::newRow("program ended by SIGTERM") << "sigterm"
                                                  << "stopped"
                                                  << "";
        QTest::newRow("source replaced during its run") << "replaced"
                                                        << "converted"
                                                        << "the file changed during its conversion";
    }
    void faults() {
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        ConversionJob job = DeletingJob();
        QString source = dir + "song.flac";
        if (fault.startsWith("random")) {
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
            if (fault.endsWith(".wav"))
                job.outFormat = fmtWAV;
        } else if (fault == "empty") {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (fault == "cutoff.flac") {
            QFile in(Fixture("flac-stereo-44k.flac"));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(in.readAll().left(int(in.size() / 3)));
        } else if (fault.startsWith("cutoff.mp3")) {
            source = dir + "song.mp3";
            QVERIFY(MakeCutVbrMp3(source));
            job.outFormat = fmtOGG;
            job.options.deleteSource = !fault.endsWith("/keep");
        } else if (fault.startsWith("fulldecode")) {
            // The intermediate WAV (about 520 KiB) is written beside the source and does not fit.
            MakeSmallFolder(160);
            const QString kind = fault.section('.', 1);
            const QHash<QString, QString> fixtures = {{"mp3", "mp3-cbr-stereo-44k.mp3"},
                                                      {"ogg", "ogg-stereo-44k.ogg"},
                                                      {"flac", "flac-stereo-44k.flac"},
                                                      {"wma", "wma-stereo-44k.wma"}};
            source = small + "song." + kind;
            Copy(fixtures.value(kind), source);
            job.outFormat = kind == "mp3" ? fmtOGG : fmtMP3;
            job.outDirText = dir;
        } else if (fault.startsWith("fullencode")) {
            source = dir + "song.wav";
            Copy("wav-stereo-44k.wav", source);
            // The output (about 29 KiB as MPC, 14 KiB as OGG, 48 KiB as MP3, 55 KiB as WMA,
            // 136 KiB as FLAC) does not fit.
            const QString kind = fault.section('.', 1);
            const QHash<QString, std::pair<int, int>> formats = {{"mpc", {fmtMPC, 8}},
                                                                 {"ogg", {fmtOGG, 8}},
                                                                 {"mp3", {fmtMP3, 16}},
                                                                 {"wma", {fmtWMA, 16}},
                                                                 {"flac", {fmtFLAC, 64}}};
            MakeSmallFolder(formats.value(kind).second);
            job.outDirText = small;
            job.outFormat = formats.value(kind).first;
        } else if (fault == "besidempc") {
            // Room for the source and its intermediate WAV (3 s: 517 KiB), and 8 KiB more.
            const qint64 flacKib =
                (QFileInfo(Fixture("flac-stereo-44k.flac")).size() + 4095) / 4096 * 4;
            MakeSmallFolder(int(flacKib) + 520 + 8);
            if (!mounted)
                QSKIP("needs a small file system of its own");
            source = small + "song.flac";
            Copy("flac-stereo-44k.flac", source);
            job.outFormat = fmtMPC;
        } else if (fault == "roomforone") {
            // A FLAC of some MiB on a disk with room for it once and a half: what the encoder
            // wrote is moved into the output's own file piece by piece, never held twice.
            source = dir + "song.wav";
            QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "30",
                                 "pinknoise"}));
            const QString probe = dir + "probe.flac";
            QVERIFY(Make("flac", {"--silent", "-5", source, "-o", probe}));
            MakeSmallFolder(int(QFileInfo(probe).size() * 3 / 2 / 1024));
            QVERIFY(QFile::remove(probe));
            if (!mounted)
                QSKIP("needs a small file system of its own");
            job.outDirText = small;
            job.outFormat = fmtFLAC;
        } else if (fault.startsWith("float")) {
            source = dir + "song.wav";
            QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32",
                                 source, "synth", "3", "sine", "440"}));
            job.outFormat = fault.endsWith(".tta") ? fmtTTA : fmtWV;
        } else if (fault == "sigterm" || fault == "killed") {
            // Long enough that the tool is still at work when the signal comes, on a busy
            // machine too.
            QVERIFY(MakeNoiseFlac(source, 120));
        } else {
            Copy("flac-stereo-44k.flac", source);
        }
        const QByteArray before = Hash(source);
        ConversionItem item;
        item.source = source;
        item.row = 0;
        job.items = {item};

        std::unique_ptr<ProgramEnd> end;
        const Outcome o = Run(job, [&](ConversionRun& run) {
            if (fault == "killed") {
                for (pid_t pid : Children())
                    ::kill(pid, SIGKILL);
            } else if (fault == "replaced") {
                // Another file takes the source's name while it is converted.
                QFile::remove(source + ".new");
                QVERIFY(QFile::copy(Fixture("flac-stereo-44k.flac"), source + ".new"));
                QVERIFY(::rename(QFile::encodeName(source + ".new").constData(),
                                 QFile::encodeName(source).constData()) == 0);
            } else if (fault == "sigterm") {
                // The program is told to end while the encoder writes and the WAV it reads lies
                // beside the source.
                end = std::make_unique<ProgramEnd>([&run] { run.StopForExit(); });
                QDeadlineTimer limit(30000);
                while (run.Running() &&
                       (!HiddenFileWritten(dir) || !QFileInfo::exists(dir + "song1.wav")) &&
                       !limit.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QVERIFY(QFileInfo::exists(dir + "song1.wav"));
                ::kill(::getpid(), SIGTERM);
                // As in the program: the signal is taken in the event loop, which it ends.
                QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
                QCoreApplication::exec();
                QVERIFY(!run.Running());
            }
        });
        end.reset();
        const QStringList leftovers = Hidden(dir);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(' ')));
        QVERIFY(!QFileInfo::exists(dir + "song1.wav"));
        QVERIFY(!QFileInfo::exists(FolderOf(source) + "/song1.wav"));
        QCOMPARE(o.succeeded.isEmpty(), outcome != "converted");
        QCOMPARE(o.warned.isEmpty(), outcome != "warning");
        QCOMPARE(o.failed.isEmpty(), outcome != "failed");
        // The source stays: it was not converted as asked, or it changed under the run.
        QVERIFY(QFileInfo::exists(source) || (outcome == "converted" && reason.isEmpty()));
        if (outcome != "converted")
            QCOMPARE(Hash(source), before);
        const QString outDir = job.outDirText.isEmpty() ? FolderOf(source) : job.outDirText;
        const QString output =
            QDir::cleanPath(outDir) + "/song" + OutputExtension(job.outFormat, 0);
        // Only a failed or stopped file leaves no output.
        QCOMPARE(QFileInfo::exists(output), outcome == "converted" || outcome == "warning");
        // A disk only as full as a file-size limit has no folder to name.
        if (reason.contains("%SMALL%")) {
            if (!mounted)
                QSKIP("needs a small file system of its own to name it");
            reason.replace("%SMALL%", QDir::cleanPath(small));
        }
        if (reason.isEmpty()) {
            QVERIFY2(o.problems.isEmpty(), qPrintable(o.problems.join('\n')));
            return;
        }
        QCOMPARE(o.problems.size(), 1);
        QVERIFY2(o.problems[0].startsWith(source + ": ") && o.problems[0].contains(reason),
                 qPrintable(o.problems[0]));
        QCOMPARE(reports->reports.size(), std::size_t(1));
        const RunReport rows = reports->Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].file, source);
        const RunOutcome expected = outcome == "converted" ? RunOutcome::SourceNotDeleted
                                    : outcome == "warning" ? RunOutcome::Warning
                                                           : RunOutcome::Failed;
        QCOMPARE(rows[0].outcome, expected);
        // A source kept for its output's warning says that its deletion was skipped.
        if (outcome == "warning")
            QCOMPARE(rows[0].reason.contains("its deletion was skipped"), !fault.endsWith("/keep"));
        // Tool output reaches the report as plain lines.
        QVERIFY2(!rows[0].reason.contains(QChar(0x1b)), qPrintable(rows[0].reason));
    }

    // A disk where no file can be made at all (no inode left) is named as full: for the output,
    // and for the intermediate WAV when neither the source's folder, the output's nor the
    // temporary folder can take it.
    void noFileCanBeMade_data() {
        QTest::addColumn<bool>("intermediate");
        QTest::newRow("for the output") << false;
        QTest::newRow("for the intermediate WAV") << true;
    }
    void noFileCanBeMade() {
        QFETCH(bool, intermediate);
        const QString sources = intermediate ? FolderWithRoomFor("sources", 1) : dir;
        const QString outputs = FolderWithRoomFor("outputs", intermediate ? 1 : 0);
        if (sources.isEmpty() || outputs.isEmpty())
            QSKIP("needs file systems of its own");
        const QString source = sources + "/song.flac";
        Copy("flac-stereo-44k.flac", source);
        const QByteArray before = Hash(source);
        ConversionJob job = DeletingJob();
        job.outDirText = outputs;
        ConversionItem item;
        item.source = source;
        item.row = 0;
        job.items = {item};
        const QByteArray temp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sources));
        const Outcome o = Run(job);
        qputenv("TMPDIR", temp);

        QCOMPARE(o.failed, QList<int>{0});
        QCOMPARE(Hash(source), before);
        const QString full = intermediate ? "the disk of the intermediate WAV file is full: no "
                                            "space is left in " +
                                                sources
                                          : "the disk of the output is full: no space is left "
                                            "in " +
                                                outputs;
        QCOMPARE(o.problems, QStringList{source + ": " + full});
        QCOMPARE(QDir(outputs).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // FLAC to FLAC with the output on a nearly full disk: flac is handed a WAV made from the
    // source (13 MB), its output takes 3.2 MB. The WAV goes to the temporary folder where that
    // is another disk with room, so the output fits in 12 MB; where the temporary folder is the
    // output's disk, the WAV fills it. Either way a full disk is named as such, the source stays
    // and nothing is left.
    void fullDiskForFlacToFlac_data() {
        QTest::addColumn<int>("kib");
        QTest::addColumn<bool>("tempOnThatDisk");
        QTest::addColumn<bool>("converted");
        QTest::newRow("256 KiB") << 256 << false << false;
        QTest::newRow("2 MiB") << 2048 << false << false;
        QTest::newRow("12 MiB") << 12288 << false << true;
        QTest::newRow("2 MiB, the temporary folder on it") << 2048 << true << false;
        QTest::newRow("12 MiB, the temporary folder on it") << 12288 << true << false;
    }
    void fullDiskForFlacToFlac() {
        QFETCH(int, kib);
        QFETCH(bool, tempOnThatDisk);
        QFETCH(bool, converted);
        const QString source = dir + "song.flac";
        QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", dir + "song.wav", "synth",
                             "75", "sine", "440", "sine", "554"}));
        QVERIFY(Make("flac", {"--silent", dir + "song.wav", "-o", source}));
        QVERIFY(QFile::remove(dir + "song.wav"));
        MakeSmallFolder(kib);
        if (!mounted)
            QSKIP("needs a small file system of its own");
        const QString temp = tempOnThatDisk ? small : dir + "temp/";
        QVERIFY(QDir().mkpath(temp));
        const QByteArray before = Hash(source);
        ConversionJob job = DeletingJob();
        job.outFormat = fmtFLAC;
        job.outDirText = small;
        job.items = {ItemOf(source, 0)};
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const Outcome o = Run(job);
        qputenv("TMPDIR", oldTemp);

        QVERIFY2(Hidden(dir).isEmpty(), qPrintable(Hidden(dir).join(' ')));
        if (converted) {
            QCOMPARE(o.succeeded, QList<int>{0});
            QVERIFY2(o.problems.isEmpty(), qPrintable(o.problems.join('\n')));
            QVERIFY(QFileInfo(small + "song.flac").size() > 0);
            return;
        }
        QCOMPARE(o.failed, QList<int>{0});
        QCOMPARE(Hash(source), before);
        QCOMPARE(o.problems.size(), 1);
        const QString full =
            "the disk of the output is full: no space is left in " + QDir::cleanPath(small);
        QVERIFY2(o.problems[0].startsWith(source + ": ") && o.problems[0].endsWith(full),
                 qPrintable(o.problems[0]));
        QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Two sources that map to one output, with Overwrite: both outputs stay, both sources go.
    void twoSourcesOneOutput() {
        Copy("ogg-stereo-44k.ogg", dir + "song.ogg");
        Copy("flac-stereo-44k.flac", dir + "song.flac");
        ConversionJob job = DeletingJob();
        job.items = Items({"song.ogg", "song.flac"});
        const Outcome o = Run(job);
        QCOMPARE(o.succeeded, QList<int>({0, 1}));
        QVERIFY(o.problems.isEmpty());
        QVERIFY(QFileInfo(dir + "song.mp3").size() > 10000);
        QVERIFY(QFileInfo(dir + "song[2].mp3").size() > 10000);
        QVERIFY(!QFileInfo::exists(dir + "song.ogg"));
        QVERIFY(!QFileInfo::exists(dir + "song.flac"));
    }

    // Overwrite replaces an existing output only with one that passed its check; otherwise the
    // old one stays and the new one, when it is kept, takes the next free name.
    void overwriteReplacesOnlyWithACheckedOutput_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("good") << "good"
                              << "converted";
        QTest::newRow("tool fails") << "broken"
                                    << "failed";
        QTest::newRow("no audio") << "random"
                                  << "failed";
        QTest::newRow("shorter than its source") << "cut"
                                                 << "warning";
    }
    void overwriteReplacesOnlyWithACheckedOutput() {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        ConversionJob job = DeletingJob();
        QString source = dir + "song.flac";
        if (kind == "good") {
            Copy("flac-stereo-44k.flac", source);
        } else if (kind == "broken") {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("fLaC and nothing else");
        } else if (kind == "random") {
            source = dir + "song.mp3";
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(32 * 1024, '\x5a'));
            job.outFormat = fmtWAV;
        } else {
            source = dir + "song.mp3";
            QVERIFY(MakeCutVbrMp3(source));
            job.outFormat = fmtOGG;
        }
        const QString old = dir + "song" + OutputExtension(job.outFormat, 0);
        const QString numbered = dir + "song[2]" + OutputExtension(job.outFormat, 0);
        // Unlike anything this run makes.
        QVERIFY(QFile::copy(Fixture(job.outFormat == fmtWAV   ? "wav-mono-22k.wav"
                                    : job.outFormat == fmtOGG ? "ogg-mono-22k.ogg"
                                                              : "mp3-cbr-mono-22k.mp3"),
                            old));
        const QByteArray oldHash = Hash(old);
        const QByteArray sourceHash = Hash(source);
        ConversionItem item;
        item.source = source;
        item.row = 3;
        job.items = {item};
        const Outcome o = Run(job);

        QCOMPARE(o.succeeded.isEmpty(), outcome != "converted");
        QCOMPARE(o.warned.isEmpty(), outcome != "warning");
        QCOMPARE(o.failed.isEmpty(), outcome != "failed");
        QCOMPARE(Hash(old) == oldHash, outcome != "converted");
        QCOMPARE(QFileInfo::exists(numbered), outcome == "warning");
        QCOMPARE(QFileInfo::exists(source), outcome != "converted");
        if (outcome != "converted")
            QCOMPARE(Hash(source), sourceHash);
        if (outcome == "warning") {
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(
                o.problems[0].contains("the existing output was kept; the new one is " + numbered),
                qPrintable(o.problems[0]));
        }
        QVERIFY(Hidden(dir).isEmpty());
    }

    // Sources read wrong, each over a good older output of 20 s, with Overwrite, "delete the
    // source" and tags on: a source goes only when its output holds all of its audio, an older
    // output only for such an output, and one report row tells what happened.
    void sourcesReadWrong_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("whole WAV") << "wav" << int(fmtFLAC) << "converted"
                                   << "";
        QTest::newRow("float WAV, kept as 24-bit")
            << "float.wav" << int(fmtFLAC) << "warning"
            << "cannot hold the source's samples exactly (32-bit float into 24-bit)";
        QTest::newRow("short FLAC named .mp3") << "flac.mp3" << int(fmtWAV) << "failed"
                                               << "is a FLAC file named .mp3";
        QTest::newRow("OGG named .flac") << "ogg.flac" << int(fmtWAV) << "failed"
                                         << "is an Ogg file named .flac";
        QTest::newRow("WAV named .ape") << "wav.ape" << int(fmtWAV) << "failed"
                                        << "is a WAV file named .ape";
        QTest::newRow("WAV cut to 50 %") << "wav/50" << int(fmtFLAC) << "warning"
                                         << "the source is cut: 10 s of 20 s";
        QTest::newRow("WAV cut to 2 %") << "wav/2" << int(fmtFLAC) << "warning"
                                        << "the source is cut: 0.4 s of 20 s";
        // Streams that state no length: a cut shows where they end, and real files end whole.
        const QString breaksOff = "the source is cut: it breaks off after ";
        QTest::newRow("Speex cut to 25 %") << "spx/25" << int(fmtFLAC) << "warning" << breaksOff;
        QTest::newRow("ADTS AAC cut to 25 %") << "aac/25" << int(fmtWAV) << "warning" << breaksOff;
        QTest::newRow("CBR MP3 without a Xing header cut to 25 %")
            << "mp3/25" << int(fmtFLAC) << "warning" << breaksOff;
        QTest::newRow("whole Speex") << "spx" << int(fmtWAV) << "converted"
                                     << "";
        QTest::newRow("whole ADTS AAC") << "aac" << int(fmtFLAC) << "converted"
                                        << "";
        QTest::newRow("whole CBR MP3 without a Xing header") << "mp3" << int(fmtWAV) << "converted"
                                                             << "";
        // flac ends with an error at the cut.
        QTest::newRow("FLAC cut to 50 %") << "flac/50" << int(fmtWAV) << "failed"
                                          << "flac failed with exit status 1";
        QTest::newRow("FLAC cut to 2 %") << "flac/2" << int(fmtWAV) << "failed"
                                         << "flac failed with exit status 1";
        // A cut WAV reaches the encoder as the samples it holds: here none.
        QTest::newRow("header-only WAV claiming 3 s") << "header.wav" << int(fmtFLAC) << "failed"
                                                      << "no audio could be decoded";
    }
    void sourcesReadWrong() {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        const QString wav20 = dir + "twenty.wav";
        QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav20, "synth", "20",
                             "sine", "440", "sine", "554"}));
        // The older output: 20 s of another tone, made by the Debian tools.
        const QString old = dir + "song" + OutputExtension(format, 0);
        const QString oldWav = format == fmtWAV ? old : dir + "old.wav";
        QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", oldWav, "synth", "20",
                             "sine", "330"}));
        if (format == fmtFLAC)
            QVERIFY(Make("flac", {"-s", oldWav, "-o", old}));

        const QString extension =
            kind.contains('.') ? kind.section('.', 1) : kind.section('/', 0, 0);
        const QString source = dir + "song." + extension;
        // What the source holds: "flac.mp3" a FLAC file, "spx/25" a Speex file; else a WAV.
        const QString content = kind.section('.', 0, 0).section('/', 0, 0);
        const QStringList madeAs = {"flac", "ogg", "spx", "aac", "mp3"};
        const QString made = dir + "made." + (madeAs.contains(content) ? content : "wav");
        // The lossy formats as their Debian encoders (FFmpeg for AAC) write them.
        const QHash<QString, QStringList> lossy = {
            {"spx", {"speexenc", "--quiet", wav20, made}},
            {"aac", {"ffmpeg", "-v", "error", "-i", wav20, "-c:a", "aac", "-f", "adts", made}},
            {"mp3", {"lame", "--quiet", "-t", "-b", "128", wav20, made}},
        };
        if (content == "flac")
            QVERIFY(Make("flac", {"-s", wav20, "-o", made}));
        else if (lossy.contains(content))
            QVERIFY(Make(lossy[content][0], lossy[content].mid(1)));
        else if (kind == "float.wav")
            QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32",
                                 made, "synth", "20", "sine", "440"}));
        else if (kind.startsWith("ogg"))
            Copy("ogg-stereo-44k.ogg", made);
        else
            QVERIFY(QFile::copy(wav20, made));
        if (kind == "flac.mp3") {
            QFile::remove(made); // a short one
            Copy("flac-stereo-44k.flac", made);
        }
        // Cut to a share of the audio its header states.
        QFile in(made);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        if (kind.contains('/')) {
            const int percent = kind.section('/', 1).toInt();
            // A WAV is cut between samples, as a copy that stopped would be.
            bytes.truncate(kind.startsWith("wav") ? 44 + (bytes.size() - 44) * percent / 100 / 4 * 4
                                                  : bytes.size() * percent / 100);
        }
        if (kind == "header.wav") {
            // 44 bytes stating 3 s of CD audio, and nothing after them.
            bytes.truncate(44);
            const quint32 data = 3 * 44100 * 4;
            for (int i = 0; i < 4; ++i)
                bytes[40 + i] = char(data >> (8 * i));
        }
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        const QByteArray oldHash = Hash(old);
        const QByteArray sourceHash = Hash(source);
        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.options.copyTags = true;
        job.items = {ItemOf(source, 0)};
        const Outcome o = Run(job);

        QCOMPARE(o.succeeded.isEmpty(), outcome != "converted");
        QCOMPARE(o.warned.isEmpty(), outcome != "warning");
        QCOMPARE(o.failed.isEmpty(), outcome != "failed");
        // Deleted only when converted; replaced only by a whole output.
        const bool whole = outcome == "converted" || kind == "float.wav";
        QCOMPARE(QFileInfo::exists(source), outcome != "converted");
        if (outcome != "converted")
            QCOMPARE(Hash(source), sourceHash);
        QCOMPARE(Hash(old) != oldHash, whole);
        const QString numbered = dir + "song[2]" + OutputExtension(format, 0);
        QCOMPARE(QFileInfo::exists(numbered), outcome == "warning" && !whole);
        QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QVERIFY(Hidden(dir).isEmpty());
        const RunReport rows = reports->Rows();
        if (reason.isEmpty()) {
            QVERIFY(rows.empty());
            return;
        }
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].file, source);
        QVERIFY2(rows[0].reason.contains(reason), qPrintable(rows[0].reason));
    }

    // An MP3 in a WAV wrapper is an MP3 to the tools, whichever of .mp3 and .wav it is named:
    // it is decoded, to a WAV of its samples too, and goes when its output was checked good. So
    // is MPEG Layer II in one (format tag 0x50), which lame once decoded to no samples.
    void wrappedMp3_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("codec"); // FFmpeg's encoder of the frames wrapped
        for (const char* name : {"song.mp3", "song.wav"})
            for (const int format : {int(fmtWAV), int(fmtOGG), int(fmtMP3)})
                QTest::addRow("%s to %s", name, qPrintable(OutputExtension(format, 0)))
                    << name << format << "libmp3lame";
        for (const int format : {int(fmtWAV), int(fmtMP3)})
            QTest::addRow("Layer II, song.wav to %s", qPrintable(OutputExtension(format, 0)))
                << "song.wav" << format << "mp2";
        QTest::addRow("Layer II, song.mp3 to .mp3") << "song.mp3" << int(fmtMP3) << "mp2";
    }
    void wrappedMp3() {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, codec);
        if (codec == "libmp3lame")
            Copy("wav-mp3.wav", dir + name);
        else
            QVERIFY(Make("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=3", "-ac",
                                    "2", "-c:a", codec, "-f", "wav", dir + name}));
        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.outDirText = dir + "out/";
        job.items = Items({name});
        const Outcome o = Run(job);
        QVERIFY2(o.succeeded == QList<int>{0} && o.problems.isEmpty(),
                 qPrintable(o.problems.join('|')));
        QVERIFY(!QFileInfo::exists(dir + name));
        const QString output = dir + "out/song" + OutputExtension(format, 0);
        if (format == fmtWAV) // PCM samples, not the MP3 frames wrapped anew
            QCOMPARE(ReadAll(output).mid(20, 2), QByteArray("\x01\x00", 2));
        // All three seconds, as FFmpeg decodes them (32-bit stereo).
        const double seconds = Samples(output).size() / 8 / 44100.0;
        QVERIFY2(std::abs(seconds - 3.0) < 0.1, qPrintable(QString::number(seconds)));
        QVERIFY(Hidden(dir).isEmpty());
    }

    // A source still to come is never taken as an output's name, whatever the policy: listed
    // song.flac then song.mp3, to MP3 beside them with Overwrite.
    void waitingSourceIsNotOverwritten() {
        Copy("flac-stereo-44k.flac", dir + "song.flac");
        Copy("mp3-cbr-stereo-44k.mp3", dir + "song.mp3");
        const QByteArray mp3 = Hash(dir + "song.mp3");
        ConversionJob job = DeletingJob();
        job.items = Items({"song.flac", "song.mp3"});
        // At its own turn song.mp3 would be its own output: the naming dialog asks, and is told
        // to pass it over.
        AnswerWhenAsked skip(&TfrmNewFileName::rbSkip);
        const Outcome o = Run(job);
        QCOMPARE(o.succeeded, QList<int>{0});
        QCOMPARE(skip.asked, 1);
        QCOMPARE(Hash(dir + "song.mp3"), mp3);
        QVERIFY(QFileInfo(dir + "song[2].mp3").size() > 10000);
        QVERIFY(!QFileInfo::exists(dir + "song.flac")); // its output was checked good
        QVERIFY(Hidden(dir).isEmpty());
    }

    // A file of the user's is moved to the output's name while the encoder writes. It is never
    // replaced nor removed, whatever the setting and whether the run goes on or is stopped: the
    // finished output takes the next numbered name (Ask asks first), its row says so, and its
    // source goes only then. Overwrite replaces only the older output that stood there when the
    // row started, which the user's file has replaced meanwhile.
    void aFileMovedToTheOutputsName_data() {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("olderOutput"); // one stood under the name when the row started
        QTest::addColumn<bool>("stop");
        for (const bool stop : {false, true}) {
            const char* end = stop ? ", run stopped" : "";
            QTest::addRow("Rename%s", end) << int(oePolicyRename) << false << stop;
            QTest::addRow("Overwrite%s", end) << int(oePolicyOverwrite) << false << stop;
            QTest::addRow("Overwrite an older output%s", end)
                << int(oePolicyOverwrite) << true << stop;
            QTest::addRow("Ask%s", end) << int(oePolicyAsk) << false << stop;
        }
    }
    void aFileMovedToTheOutputsName() {
        QFETCH(int, policy);
        QFETCH(bool, olderOutput);
        QFETCH(bool, stop);
        const QString source = dir + "song.flac";
        QVERIFY(MakeNoiseFlac(source, 30));
        const QByteArray sourceHash = Hash(source);
        const QString output = dir + "song.mp3";
        const QString numbered = dir + "song[2].mp3";
        if (olderOutput)
            Copy("mp3-cbr-mono-22k.mp3", output);
        ConversionJob job = DeletingJob();
        job.options.outputExists = policy;
        job.items = Items({"song.flac"});
        AnswerWhenAsked ask(&TfrmNewFileName::rbNewName);
        const Outcome o = Run(job, [&](ConversionRun& run) {
            QDeadlineTimer limit(30000);
            while (run.Running() && (run.EncodePending || !run.PassRunning()) &&
                   !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QVERIFY(run.PassRunning() && !run.EncodePending);
            QFile theirs(dir + "theirs");
            QVERIFY(theirs.open(QIODevice::WriteOnly));
            theirs.write("the user's own file");
            theirs.close();
            QVERIFY(::rename(QFile::encodeName(theirs.fileName()).constData(),
                             QFile::encodeName(output).constData()) == 0);
            if (stop)
                run.Stop();
        });

        QFile left(output);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), QByteArray("the user's own file"));
        QVERIFY(Hidden(dir).isEmpty());
        QVERIFY(!QFileInfo::exists(dir + "song1.wav"));
        QCOMPARE(ask.asked, !stop && policy == oePolicyAsk ? 1 : 0);
        if (stop) {
            QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList{"song.flac", "song.mp3"}));
            QCOMPARE(Hash(source), sourceHash);
            return;
        }
        QCOMPARE(o.succeeded, QList<int>{0});
        QVERIFY(QFileInfo(numbered).size() > 100000);
        QVERIFY(!QFileInfo::exists(source)); // its output was placed and checked
        const RunReport rows = reports->Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].file, source);
        QCOMPARE(rows[0].outcome, RunOutcome::Renamed);
        QCOMPARE(rows[0].reason, "saved as " + numbered + ", as another file took the name " +
                                     output + " meanwhile");
    }

    // Moves a new file of the user's to `name` (a path) once the run's last row has a pass
    // running: the name the row settled at its start is taken before the output gets it.
    static void MoveInWhenLastRowRuns(ConversionRun& run, const QString& name) {
        const int last = int(run.Job().items.size()) - 1;
        QDeadlineTimer limit(30000);
        while (run.Running() && (run.CurrentRow() != last || !run.PassRunning()) &&
               !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QVERIFY(run.PassRunning() && run.CurrentRow() == last);
        const QString theirs = FolderOf(name) + "/theirs";
        QFile file(theirs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
        file.close();
        QVERIFY(::rename(QFile::encodeName(theirs).constData(),
                         QFile::encodeName(name).constData()) == 0);
    }

    // Under Ask, a file of the user's takes the output's name during the encode. An answer
    // kept at the question when the row started ("don't show") counts as the setting it stands
    // for: the file, never shown, stays as it is, and the output takes a numbered name, its row
    // saying so. Numbered names count from the base name, also when asked again.
    void nameTakenUnderAsk_data() {
        QTest::addColumn<QString>("answer"); // at the first question
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("older");   // an output that stood there at the start
        QTest::addColumn<QString>("movedTo"); // the name the last row settled
        QTest::addColumn<QString>("output");  // the name it took at the end
        QTest::addColumn<QStringList>("proposed");
        QTest::newRow("kept Overwrite")
            << "Overwrite" << true << QStringList{"song.flac"} << "song.mp3"
            << "song.mp3"
            << "song[2].mp3" << QStringList{"song[2].mp3"};
        QTest::newRow("kept new name")
            << "new name" << true << QStringList{"song.flac"} << "song.mp3"
            << "song[2].mp3"
            << "song[3].mp3" << QStringList{"song[2].mp3"};
        // Skip answered for an output that existed at a row's start: a name taken only during
        // the encode is no such output, and the finished one is not thrown away.
        QTest::newRow("kept Skip")
            << "Skip" << true << QStringList{"first.flac", "song.flac"} << "first.mp3"
            << "song.mp3"
            << "song[2].mp3" << QStringList{"first[2].mp3"};
        QTest::newRow("asked again")
            << "new name" << false << QStringList{"song.flac"} << "song.mp3"
            << "song[2].mp3"
            << "song[3].mp3" << QStringList{"song[2].mp3", "song[3].mp3"};
    }
    void nameTakenUnderAsk() {
        QFETCH(QString, answer);
        QFETCH(bool, keep);
        QFETCH(QStringList, sources);
        QFETCH(QString, older);
        QFETCH(QString, movedTo);
        QFETCH(QString, output);
        QFETCH(QStringList, proposed);
        for (const QString& source : sources)
            QVERIFY(MakeNoiseFlac(dir + source, 8));
        Copy("mp3-cbr-mono-22k.mp3", dir + older);
        const QByteArray olderHash = Hash(dir + older);
        ConversionJob job = DeletingJob();
        job.options.outputExists = oePolicyAsk;
        job.items = Items(sources);
        AnswerWhenAsked ask(answer == "Skip"        ? &TfrmNewFileName::rbSkip
                            : answer == "Overwrite" ? &TfrmNewFileName::rbOverwrite
                                                    : &TfrmNewFileName::rbNewName,
                            keep);
        const Outcome o =
            Run(job, [&](ConversionRun& run) { MoveInWhenLastRowRuns(run, dir + movedTo); });

        QStringList shown;
        for (const QString& name : proposed)
            shown << dir + name;
        QCOMPARE(ask.proposed, shown);
        QCOMPARE(FileBytes(dir + movedTo), QByteArray("the user's own file"));
        if (older != movedTo)
            QCOMPARE(Hash(dir + older), olderHash);
        QVERIFY(QFileInfo(dir + output).size() > 10000);
        QCOMPARE(o.succeeded, QList<int>{int(sources.size()) - 1});
        QVERIFY(!QFileInfo::exists(dir + sources.last())); // placed and checked
        const RunReportRow row = RowOf(dir + sources.last());
        QCOMPARE(row.outcome, RunOutcome::Renamed);
        QCOMPARE(row.reason, "saved as " + dir + output + ", as another file took the name " + dir +
                                 movedTo + " meanwhile");
        QVERIFY(Hidden(dir).isEmpty());
    }

    // Under Ask, a file of the user's takes the output's name during the encode, and asked
    // again the user types a name in another folder: the output is saved there, whole, its row
    // naming that name, with nothing hidden left in either folder. On another disk it is copied
    // there first; on a full one the row names the full disk and the source stays.
    void nameTypedInAnotherFolder_data() {
        QTest::addColumn<QString>("disk");
        QTest::newRow("the same disk") << "same";
        QTest::newRow("another disk") << "other";
        QTest::newRow("another disk, full") << "full";
    }
    void nameTypedInAnotherFolder() {
        QFETCH(QString, disk);
        QString other = dir + "other";
        if (disk == "same")
            QVERIFY(QDir().mkpath(other));
        else
            other = Mounted("other", disk == "full" ? "size=64k" : "size=16m");
        if (other.isEmpty())
            QSKIP("no file system may be mounted here");
        const QString source = dir + "song.flac";
        QVERIFY(MakeNoiseFlac(source, 8));
        const QByteArray sourceHash = Hash(source);
        const QString typed = other + "/typed.mp3";
        ConversionJob job = DeletingJob();
        job.options.outputExists = oePolicyAsk;
        job.items = Items({"song.flac"});
        AnswerWhenAsked ask(&TfrmNewFileName::rbNewName, false, typed);
        const Outcome o =
            Run(job, [&](ConversionRun& run) { MoveInWhenLastRowRuns(run, dir + "song.mp3"); });

        QCOMPARE(ask.asked, 1);
        QCOMPARE(FileBytes(dir + "song.mp3"), QByteArray("the user's own file"));
        QVERIFY(Hidden(dir).isEmpty());
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                 disk == "full" ? QStringList({"song.flac", "song.mp3"}) : QStringList{"song.mp3"});
        const RunReportRow row = RowOf(source);
        if (disk == "full") {
            QCOMPARE(o.failed, QList<int>{0});
            QCOMPARE(row.reason, "the disk of the output is full: no space is left in " + other);
            QCOMPARE(Hash(source), sourceHash);
            QVERIFY(QDir(other).entryList(QDir::Files | QDir::Hidden).isEmpty());
            return;
        }
        QCOMPARE(o.succeeded, QList<int>{0});
        QCOMPARE(QDir(other).entryList(QDir::Files | QDir::Hidden), QStringList{"typed.mp3"});
        const AudioFacts facts = MeasureAudio(typed, false);
        QVERIFY(facts.seconds && std::abs(*facts.seconds - 8) < 0.1);
        QCOMPARE(row.outcome, RunOutcome::Renamed);
        QCOMPARE(row.reason, "saved as " + typed + ", as another file took the name " + dir +
                                 "song.mp3 meanwhile");
    }

    // The output folder is renamed during an in-process WMA pass and a link to another folder,
    // which holds a file of the output's name, put in its place: the output is checked, tagged
    // and saved in its own folder, wherever that went, and the other folder's file stays as it
    // was.
    void outputFolderSwappedDuringWmaPass() {
        const QString out = dir + "out";
        const QString other = dir + "other";
        QVERIFY(QDir().mkpath(out) && QDir().mkpath(other));
        Copy("wma-stereo-44k.wma", other + "/song.wma");
        const QByteArray otherHash = Hash(other + "/song.wma");
        QVERIFY(MakeNoiseFlac(dir + "song.flac", 30));
        ConversionJob job = DeletingJob();
        job.outFormat = fmtWMA;
        job.outDirText = out;
        job.options.copyTags = true;
        job.items = Items({"song.flac"});
        TagSet tags;
        tags.Tags.Title = "mine";
        tags.Tags.TagsFound = true;
        job.items[0].tags = tags;
        // Swapped once the encoder, run by the program itself, has written a good part.
        QTimer poll;
        poll.setInterval(2);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!HiddenFileWritten(out) ||
                QDir(out).entryInfoList({".~*"}, QDir::Files | QDir::Hidden)[0].size() < 100000)
                return;
            poll.stop();
            QVERIFY(QDir(dir).rename("out", "out.real"));
            QVERIFY(QFile::link(other, out));
        });
        const Outcome o = Run(job, [&](ConversionRun&) { poll.start(); });
        QVERIFY2(!poll.isActive(), "the pass was not caught");
        QCOMPARE(o.succeeded, QList<int>{0});
        QCOMPARE(Hash(other + "/song.wma"), otherHash);
        QCOMPARE(QDir(other).entryList(QDir::Files | QDir::Hidden), QStringList{"song.wma"});
        QCOMPARE(QDir(dir + "out.real").entryList(QDir::Files | QDir::Hidden),
                 QStringList{"song.wma"});
        TWMATagEditor editor;
        QVERIFY(editor.LoadFromFile(QFile::encodeName(dir + "out.real/song.wma").toStdString()));
        QCOMPARE(editor.TagsData.Title, std::string("mine"));
        QVERIFY2(std::abs(editor.TagsData.DurationMs / 1000.0 - 30) < 0.5,
                 qPrintable(QString::number(editor.TagsData.DurationMs)));
        QVERIFY(!QFileInfo::exists(dir + "song.flac"));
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
            job.items.push_back(ItemOf(folder + name, int(job.items.size())));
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
            job.items.push_back(ItemOf(source, i));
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

    // A 24-bit WAV to APE at each level, then that APE to FLAC, "delete the source" on both
    // times: FFmpeg reads every APE written to the WAV's samples, and so does the FLAC made from
    // it. Where FFmpeg misreads a level, a lower one is written and the row says so.
    void apeAtEveryLevel_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("note"); // the warning of the WAV's row
        for (const char* level : {"1000", "2000", "3000", "4000"})
            QTest::newRow(level) << level << "";
        QTest::newRow("5000") << "5000"
                              << "written at compression level 4000 instead of 5000";
    }
    void apeAtEveryLevel() {
        QFETCH(QString, level);
        QFETCH(QString, note);
        QVERIFY(MakeHardApeSource(dir + "song.wav"));
        const QByteArray samples = Samples(dir + "song.wav");
        QVERIFY(!samples.isEmpty());
        ConversionJob job = DeletingJob();
        job.outFormat = fmtAPE;
        job.options.commands.apeSwitches = " -c" + level;
        job.items = Items({"song.wav"});
        Outcome o = Run(job);
        QVERIFY(Samples(dir + "song.ape") == samples);
        if (note.isEmpty()) {
            QCOMPARE(o.succeeded, QList<int>{0});
            QVERIFY(!QFileInfo::exists(dir + "song.wav"));
        } else {
            QCOMPARE(o.warned, QList<int>{0});
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(o.problems[0].contains(note), qPrintable(o.problems[0]));
            QVERIFY(QFileInfo::exists(dir + "song.wav"));
        }

        job.outFormat = fmtFLAC;
        job.items = Items({"song.ape"});
        o = Run(job);
        QCOMPARE(o.succeeded, QList<int>{0});
        QVERIFY(!QFileInfo::exists(dir + "song.ape"));
        QVERIFY(Samples(dir + "song.flac") == samples);
        QVERIFY(Hidden(dir).isEmpty());
    }

    // An APE that FFmpeg misreads (jmac's level 5000 of some 24-bit audio), "delete the source"
    // on: decoded another way, its audio reaches the output whole.
    void misreadApe_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("to FLAC") << int(fmtFLAC);
        QTest::newRow("to APE at 5000") << int(fmtAPE);
    }
    void misreadApe() {
        QFETCH(int, format);
        const QString wav = dir + "source.wav";
        QVERIFY(MakeHardApeSource(wav));
        const QByteArray samples = Samples(wav);
        QVERIFY(Make("jmac", {"c5", wav, dir + "song.ape"}));
        QVERIFY2(Samples(dir + "song.ape") != samples, "FFmpeg no longer misreads this file");
        const QByteArray before = Hash(dir + "song.ape");
        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.outDirText = dir + "out";
        job.options.commands.apeSwitches = " -c5000";
        job.options.commands.apeConvertLevel = "5000";
        job.items = Items({"song.ape"});
        const Outcome o = Run(job);
        const QString output = dir + "out/song" + OutputExtension(format, 0);
        QVERIFY(Samples(output) == samples);
        if (format == fmtAPE) {
            // The output is written at the level FFmpeg reads, and the source stays.
            QCOMPARE(o.warned, QList<int>{0});
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(o.problems[0].contains("instead of 5000"), qPrintable(o.problems[0]));
            QCOMPARE(Hash(dir + "song.ape"), before);
        } else {
            QCOMPARE(o.succeeded, QList<int>{0});
            QVERIFY(!QFileInfo::exists(dir + "song.ape"));
        }
        QVERIFY(Hidden(dir).isEmpty());
    }

    // A 5.1 WAV with a tone in the centre only, to each format, "delete the source" on: the
    // channels are kept, or mixed down with the tone heard on both sides and the row saying so,
    // or the row fails with the reason; none is dropped unsaid.
    void surroundSource_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("plainHeader"); // a WAV header that names no channels
        QTest::newRow("MPC") << int(fmtMPC) << "warning"
                             << "mixed down from 6 channels to 2" << false;
        for (int format : {fmtOGG, fmtFLAC, fmtTTA, fmtWV, fmtAAC})
            QTest::newRow(qPrintable(OutputExtension(format, 0))) << format << "converted"
                                                                  << "" << false;
        QTest::newRow(".flac, plain header") << int(fmtFLAC) << "converted"
                                             << "" << true;
        QTest::newRow("MP3") << int(fmtMP3) << "failed"
                             << "Unsupported number of channels: 6" << false;
        QTest::newRow("SPX") << int(fmtSPX) << "failed"
                             << "Only mono and (intensity) stereo supported" << false;
        QTest::newRow("APE") << int(fmtAPE) << "failed"
                             << "Input File Unsupported Channel Count" << false;
        // Always written as stereo.
        QTest::newRow("WMA") << int(fmtWMA) << "warning"
                             << "mixed down from 6 channels to 2" << false;
    }
    void surroundSource() {
        QFETCH(int, format);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        const QString source = dir + "song.wav";
        QVERIFY(
            Make("sox", {"-R",   "-n",  "-r",  "48000", "-b", "16", source, "synth", "1", "sine",
                         "1000", "vol", "0.5", "remix", "0",  "0",  "1",    "0",     "0", "0"}));
        const QByteArray before = Hash(source);
        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.options.commands.mpcSwitches = " --standard";
        job.options.commands.apeSwitches = " -c2000";
        job.options.commands.spxSwitches = " --quality 8";
        job.options.commands.aacSwitches = " -q 100";
        job.items = Items({"song.wav"});
        const Outcome o = Run(job);
        QCOMPARE(o.succeeded.isEmpty(), outcome != "converted");
        QCOMPARE(o.warned.isEmpty(), outcome != "warning");
        QCOMPARE(o.failed.isEmpty(), outcome != "failed");
        QCOMPARE(o.problems.size(), reason.isEmpty() ? 0 : 1);
        if (!reason.isEmpty())
            QVERIFY2(o.problems[0].contains(reason), qPrintable(o.problems[0]));
        QVERIFY(Hidden(dir).isEmpty());
        if (outcome == "failed") {
            QCOMPARE(Hash(source), before);
            return;
        }
        QCOMPARE(QFileInfo::exists(source), outcome != "converted");
        QProcess p;
        p.start("ffmpeg", {"-v", "error", "-i", "file:" + dir + "song" + OutputExtension(format, 0),
                           "-f", "s16le", "-"});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        const QList<double> rms =
            ChannelRms(p.readAllStandardOutput(), outcome == "warning" ? 2 : 6);
        if (outcome == "warning") {
            // The centre's 0.35 comes to both sides at about 0.1 (FFmpeg's matrix, kept from
            // clipping).
            for (double side : rms)
                QVERIFY2(side > 0.05, qPrintable(QString::number(side)));
        } else {
            // FFmpeg's order of 5.1: the centre is the third channel.
            for (int channel = 0; channel < 6; ++channel)
                QVERIFY2((rms[channel] > 0.3) == (channel == 2),
                         qPrintable(QString("channel %1: %2").arg(channel).arg(rms[channel])));
        }
    }

    // Sources whose speakers the output cannot name as they are, through the run with "delete
    // the source" and tag copying on: the row says how the output holds them and the source
    // stays, or the output holds them as they are and the source goes. A plain 3-channel WAV
    // once lost its centre to an LFE unsaid, and its source was deleted.
    void speakersThroughTheRun_data() {
        QTest::addColumn<QString>("layout"); // FFmpeg's name of the source's speakers
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("ext"); // of the source
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("reason"); // the row's warning; none: converted
        QTest::addColumn<QString>("named");  // the output's channels and speakers, by ffprobe
        QTest::newRow("3 channels unnamed to TTA") << "unnamed" << 3 << ".wav" << int(fmtTTA)
                                                   << "written as 5.1, the speakers it adds silent"
                                                   << "6,5.1";
        QTest::newRow("3 channels unnamed to AAC") << "unnamed" << 3 << ".wav" << int(fmtAAC) << ""
                                                   << "3,3.0";
        QTest::newRow("4.0 to FLAC, tags written") << "4.0" << 4 << ".wav" << int(fmtFLAC) << ""
                                                   << "4,4.0";
        QTest::newRow("FL FR FLC FRC to OGG") << "FL+FR+FLC+FRC" << 4 << ".wav" << int(fmtOGG)
                                              << "mixed from 4 channels (FL+FR+FLC+FRC) into stereo"
                                              << "2,stereo";
        // FFmpeg 5.1 decodes no TTA of five channels.
        QTest::newRow("TTA of 5 channels to FLAC") << "5.0" << 5 << ".tta" << int(fmtFLAC) << ""
                                                   << "5,5.0";
    }
    void speakersThroughTheRun() {
        QFETCH(QString, layout);
        QFETCH(int, channels);
        QFETCH(QString, ext);
        QFETCH(int, format);
        QFETCH(QString, reason);
        QFETCH(QString, named);
        const QString source = dir + "song" + ext;
        const QString wav = dir + "made.wav";
        if (layout == "unnamed") { // sox names none of three channels
            QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", QString::number(channels), "-b", "16",
                                 wav, "synth", "2", "sine", "300", "sine", "500", "sine", "700",
                                 "gain", "-6"}));
        } else {
            QStringList pan; // the tone in every speaker
            for (int c = 0; c < channels; ++c)
                pan << QString("c%1=0.5*c0").arg(c);
            QVERIFY(Make("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=300:d=2", "-af",
                                    "pan=" + layout + "|" + pan.join('|'), "-y", wav}));
        }
        QVERIFY(ext == ".wav" ? QFile::rename(wav, source)
                              : Make("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "tta", source}));
        QFile::remove(wav);
        const QByteArray before = Hash(source);
        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.options.copyTags = true;
        job.options.commands.oggSwitches = " -q4";
        job.options.commands.flacSwitches = " -5";
        job.options.commands.aacSwitches = " -q 100";
        job.items = Items({QFileInfo(source).fileName()});
        const Outcome o = Run(job);
        QVERIFY2(o.failed.isEmpty(), qPrintable(o.problems.join('|')));
        QCOMPARE(o.warned.isEmpty(), reason.isEmpty());
        if (!reason.isEmpty()) {
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(o.problems[0].contains(reason), qPrintable(o.problems[0]));
            QCOMPARE(Hash(source), before);
        } else {
            QVERIFY2(o.problems.isEmpty(), qPrintable(o.problems.join('|')));
            QVERIFY(!QFileInfo::exists(source));
        }
        QProcess probe;
        probe.start("ffprobe",
                    {"-v", "error", "-show_entries", "stream=channels,channel_layout", "-of",
                     "csv=p=0", "file:" + dir + "song" + OutputExtension(format, 0)});
        QVERIFY(probe.waitForFinished(60000) && probe.exitCode() == 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), named);
        QVERIFY(Hidden(dir).isEmpty());
    }

    // A WAV cut to half of what its header states, to each format, "delete the source" on:
    // every encoder gets the samples the file holds and ends by itself (jmac ran on forever and
    // wavpack refused such a WAV), the output is kept with the row saying so, and the source
    // stays as it was. A compressed WAV of 2 s cut to 1 s was taken for a whole one of 1 s and
    // deleted, its length within the check's slack; each encoding goes to two formats.
    void cutWavToEveryFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("encoding"); // sox's options; none: 4 s of 16-bit PCM
        for (int format = fmtMP3; format <= fmtAAC; ++format)
            if (format != fmtWAV) // a WAV to WAV is passed over
                QTest::newRow(qPrintable(OutputExtension(format, 0))) << format << QStringList();
        const QList<std::tuple<const char*, QStringList, int, int>> compressed = {
            {"mu-law", {"-e", "mu-law"}, fmtMP3, fmtWMA},
            {"A-law", {"-e", "a-law"}, fmtOGG, fmtFLAC},
            {"IMA ADPCM", {"-e", "ima-adpcm"}, fmtAPE, fmtMPC},
            {"MS ADPCM", {"-e", "ms-adpcm"}, fmtSPX, fmtTTA},
            {"GSM", {"-r", "8000", "-c", "1", "-e", "gsm-full-rate"}, fmtWV, fmtAAC}};
        for (const auto& [name, options, first, second] : compressed)
            for (int format : {first, second})
                QTest::addRow("%s to %s", name, qPrintable(OutputExtension(format, 0)))
                    << format << options;
    }
    void cutWavToEveryFormat() {
        QFETCH(int, format);
        QFETCH(QStringList, encoding);
        const QString whole = dir + "whole.wav";
        const QString seconds = encoding.isEmpty() ? "4" : "2";
        QVERIFY(
            Make("sox", QStringList{"-n", "-r", "44100", "-c", "2", "-b", "16"} + encoding +
                            QStringList{whole, "synth", seconds, "sine", "440", "sine", "554"}));
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString source = dir + "song.wav";
        QFile out(source);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const qsizetype data = bytes.indexOf("data") + 8;
        QVERIFY(data > 8);
        out.write(bytes.left(data + (bytes.size() - data) / 2 / 4 * 4));
        out.close();
        in.close();
        QFile::remove(whole);
        const QByteArray before = Hash(source);

        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.options.commands.mpcSwitches = " --standard";
        job.options.commands.apeSwitches = " -c2000";
        job.options.commands.spxSwitches = " --quality 8";
        job.options.commands.aacSwitches = " -q 100";
        job.items = Items({"song.wav"});
        const Outcome o = Run(job);
        QVERIFY2(o.warned == QList<int>{0}, qPrintable(o.problems.join('|')));
        QCOMPARE(o.problems.size(), 1);
        const QString cut = encoding.isEmpty() ? "2 s of 4 s" : "1 s of 2 s";
        QVERIFY2(o.problems[0].contains("the source is cut: " + cut), qPrintable(o.problems[0]));
        QCOMPARE(Hash(source), before);
        QVERIFY(Hidden(dir).isEmpty());
        const QString output = dir + "song" + OutputExtension(format, 0);
        const bool lossless = QList<int>{fmtFLAC, fmtAPE, fmtTTA, fmtWV}.contains(format);
        if (lossless)
            QCOMPARE(Samples(output), Samples(source));
        else
            QVERIFY(QFileInfo(output).size() > 1000);
    }

    // Damaged sources of every format besides WAV, made by the Debian encoders (FFmpeg for TTA,
    // WMA and AAC), each over an older output with Overwrite, "delete the source" and tags on:
    // the run ends, a source goes only when its output holds all of its audio, an older output
    // is replaced only by such an output, and one report row says why.
    void damagedSources_data() {
        QTest::addColumn<QString>("kind"); // extension/damage, as Damaged() makes it
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason"); // part of the row's reason; '|' between choices
        const QString cut = "the source is cut: 2 s of 4 s";
        const QString damaged = "the audio is damaged or fails the file's checksum";
        const QString unchecked = "the output could not be checked";
        QTest::newRow("MP3 cut to 50 %, to MP3") << "mp3/half" << int(fmtMP3) << "warning" << cut;
        QTest::newRow("MP3 cut to 300 bytes") << "mp3/head" << int(fmtWAV) << "failed"
                                              << "Can't init infile";
        QTest::newRow("MP3 of an ID3v2 tag only") << "mp3/tag only" << int(fmtFLAC) << "failed"
                                                  << "Can't init infile";
        QTest::newRow("MP3 behind 5 MB of ID3v2, to APE")
            << "mp3/big tag" << int(fmtAPE) << "converted"
            << "";
        // Its file properties state the packets of the whole stream.
        QTest::newRow("WMA cut to 50 %") << "wma/half" << int(fmtFLAC) << "warning" << cut;
        // The library's message was only in its box.
        QTest::newRow("WMA cut to 300 bytes")
            << "wma/head" << int(fmtWAV) << "failed"
            << "the WMA conversion failed: The input file could not be opened";
        QTest::newRow("OGG with a zeroed run") << "ogg/zeroed" << int(fmtFLAC) << "failed"
                                               << "oggdec decoded no audio";
        QTest::newRow("OGG of its header pages only") << "ogg/tag only" << int(fmtWAV) << "failed"
                                                      << "oggdec decoded no audio";
        QTest::newRow("FLAC cut to 50 %, to FLAC")
            << "flac/half" << int(fmtFLAC) << "failed" << damaged;
        // FFmpeg, which decodes a FLAC source for flac, passed over the damaged frames.
        QTest::newRow("FLAC with a zeroed run, to FLAC")
            << "flac/zeroed" << int(fmtFLAC) << "failed" << damaged;
        QTest::newRow("FLAC with a random run, to FLAC")
            << "flac/random" << int(fmtFLAC) << "failed" << damaged;
        QTest::newRow("FLAC with a random run, to WAV") << "flac/random" << int(fmtWAV) << "failed"
                                                        << "ERROR while decoding data";
        QTest::newRow("FLAC of its metadata only") << "flac/tag only" << int(fmtWAV) << "failed"
                                                   << "MD5 signature mismatch";
        QTest::newRow("FLAC behind 5 MB of ID3v2, to WV")
            << "flac/big tag" << int(fmtWV) << "converted"
            << "";
        // jmac, tried after FFmpeg, says only "Index 64 out of bounds for length 64".
        QTest::newRow("APE cut to 50 %") << "ape/half" << int(fmtFLAC) << "failed" << damaged;
        // Said by FFmpeg or, from run to run, by jmac.
        QTest::newRow("APE with a zeroed run")
            << "ape/zeroed" << int(fmtWAV) << "failed" << damaged + "|Invalid Checksum";
        QTest::newRow("APE of an APEv2 tag only") << "ape/tag only" << int(fmtWAV) << "failed"
                                                  << "the input file's format is not recognised";
        QTest::newRow("APE behind 5 MB of ID3v2, to APE")
            << "ape/big tag" << int(fmtAPE) << "converted"
            << "";
        QTest::newRow("MPC cut to 50 %") << "mpc/half" << int(fmtWV) << "failed"
                                         << "An error occured while decoding";
        // mpcdec says nothing of an empty file.
        QTest::newRow("empty MPC") << "mpc/empty" << int(fmtWAV) << "failed"
                                   << "the input file is empty";
        // An MPC header states its length, but FFmpeg, which measures what is there, does not
        // find the stream behind such a tag: the older output stays, and the row says why.
        QTest::newRow("MPC behind 5 MB of ID3v2")
            << "mpc/big tag" << int(fmtFLAC) << "warning" << unchecked;
        QTest::newRow("SPX behind 5 MB of ID3v2") << "spx/big tag" << int(fmtWAV) << "converted"
                                                  << "";
        QTest::newRow("SPX with a random run") << "spx/random" << int(fmtFLAC) << "warning"
                                               << "shorter than the source (2.7 s of 4 s)";
        QTest::newRow("SPX of its header pages only") << "spx/tag only" << int(fmtWAV) << "failed"
                                                      << "speexdec decoded no audio";
        QTest::newRow("TTA cut to 50 %, to APE")
            << "tta/half" << int(fmtAPE) << "failed" << damaged;
        // FFmpeg turned the damaged frame into noise unchecked.
        QTest::newRow("TTA with a zeroed run, to WAV")
            << "tta/zeroed" << int(fmtWAV) << "failed" << damaged;
        QTest::newRow("TTA with a zeroed run, to FLAC")
            << "tta/zeroed" << int(fmtFLAC) << "failed" << damaged;
        QTest::newRow("TTA behind 5 MB of ID3v2") << "tta/big tag" << int(fmtFLAC) << "converted"
                                                  << "";
        QTest::newRow("WV cut to 50 %, to WV") << "wv/half" << int(fmtWV) << "failed"
                                               << "file is missing";
        QTest::newRow("WV with a zeroed run") << "wv/zeroed" << int(fmtWAV) << "failed"
                                              << "crc errors";
        QTest::newRow("WV of an APEv2 tag only") << "wv/tag only" << int(fmtFLAC) << "failed"
                                                 << "not compatible with this version";
        QTest::newRow("M4A cut to 50 %, its moov box gone") << "m4a/half" << int(fmtWAV) << "failed"
                                                            << "Error opening file";
        QTest::newRow("M4A with its moov box cut") << "m4a/moov cut" << int(fmtFLAC) << "failed"
                                                   << "Error opening file";
        QTest::newRow("M4A with a random run") << "m4a/random" << int(fmtWAV) << "warning"
                                               << "shorter than the source (1.6 s of 4 s)";
        // faad's banner was the reason.
        QTest::newRow("empty M4A") << "m4a/empty" << int(fmtFLAC) << "failed"
                                   << "the input file is empty";
        // faad's words for it differ from run to run.
        QTest::newRow("AAC cut to 300 bytes") << "aac/head" << int(fmtWAV) << "failed"
                                              << "faad failed with exit status 1:\n";
        QTest::newRow("AAC behind 5 MB of ID3v2, to APE")
            << "aac/big tag" << int(fmtAPE) << "converted"
            << "";
        QTest::newRow("empty OGG to MP3") << "ogg/empty" << int(fmtMP3) << "failed"
                                          << "Failed to open input as Vorbis";
        QTest::newRow("empty TTA to APE") << "tta/empty" << int(fmtAPE) << "failed"
                                          << "the input file is empty";
    }
    void damagedSources() {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        const QString extension = kind.section('/', 0, 0);
        const QString source = dir + "song." + extension;
        const QString made = dir + "made." + extension;
        QVERIFY(MakeEncoded(extension, made));
        {
            QFile out(source);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(Damaged(ReadAll(made), kind.section('/', 1), extension));
        }
        QVERIFY(QFile::remove(made));
        // The older output, in a folder of its own (an MP3 is not its own output): 4 s of
        // another tone.
        const QString outDir = dir + "out/";
        QVERIFY(QDir().mkpath(outDir));
        const QString old = outDir + "song" + OutputExtension(format, 0);
        const QString oldWav = format == fmtWAV ? old : dir + "old.wav";
        QVERIFY(Make("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", oldWav, "synth", "4",
                             "sine", "330"}));
        if (format == fmtFLAC)
            QVERIFY(Make("flac", {"-s", oldWav, "-o", old}));
        else if (format == fmtMP3)
            QVERIFY(Make("lame", {"--quiet", oldWav, old}));
        else if (format == fmtAPE)
            QVERIFY(Make("jmac", {"c2", oldWav, old}));
        else if (format == fmtWV)
            QVERIFY(Make("wavpack", {"-q", oldWav, "-o", old}));
        if (format != fmtWAV)
            QVERIFY(QFile::remove(oldWav));
        const QByteArray oldHash = Hash(old);
        const QByteArray sourceHash = Hash(source);

        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.outDirText = outDir;
        job.options.copyTags = true;
        job.options.commands.apeSwitches = " -c2000";
        job.items = {ItemOf(source, 0)};
        const Outcome o = Run(job);

        QCOMPARE(o.succeeded.isEmpty(), outcome != "converted");
        QCOMPARE(o.warned.isEmpty(), outcome != "warning");
        QCOMPARE(o.failed.isEmpty(), outcome != "failed");
        QCOMPARE(QFileInfo::exists(source), outcome != "converted");
        if (outcome != "converted")
            QCOMPARE(Hash(source), sourceHash);
        QCOMPARE(Hash(old) != oldHash, outcome == "converted");
        const QString numbered = outDir + "song[2]" + OutputExtension(format, 0);
        QCOMPARE(QFileInfo::exists(numbered), outcome == "warning");
        if (outcome == "converted") {
            // All four seconds (AAC adds its priming frames).
            const qsizetype frames = Samples(old).size() / 8;
            QVERIFY2(frames >= 4 * 44100 && frames < 4 * 44100 + 2048,
                     qPrintable(QString::number(frames)));
        }
        // The in-process WMA pass shows the library's message in a box of its own too.
        if (extension != "wma" || outcome != "failed")
            QVERIFY2(boxes->boxes.empty(), qPrintable(boxes->Texts().join('|')));
        QVERIFY(Hidden(dir).isEmpty());
        const RunReport rows = reports->Rows();
        if (reason.isEmpty()) {
            QVERIFY(rows.empty());
            return;
        }
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].file, source);
        const QStringList choices = reason.split('|');
        QVERIFY2(std::any_of(choices.begin(), choices.end(),
                             [&](const QString& c) { return rows[0].reason.contains(c); }),
                 qPrintable(rows[0].reason));
    }

    // A WAV of an awkward shape or header to a format whose encoder broke on it, "delete the
    // source" on: each encoder is handed the samples the file holds, the output holds them
    // (lossless outputs decode to them) and players built on FFmpeg read it, and the source goes
    // only with a good output.
    void awkwardWav_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("format");
        // The row's warning; none: converted; "kept: " the reason the source stays; "failed: "
        // the reason the row fails.
        QTest::addColumn<QString>("reason");
        auto row = [](const char* shape, int format, const QString& reason = {}) {
            QTest::addRow("%s to %s", shape, qPrintable(OutputExtension(format, 0)))
                << QString(shape) << format << reason;
        };
        // wavpack stores the chunk in a block of no samples, which hid the audio from the check.
        row("LIST after the data", fmtWV);
        row("large JUNK before the format", fmtWV);
        row("bext before the format", fmtMPC);
        for (int format : {fmtOGG, fmtAPE, fmtMPC, fmtSPX})
            row("odd-sized chunk before the format", format);
        for (int format : {fmtMP3, fmtFLAC, fmtAPE, fmtSPX, fmtWV})
            row("streamed, data size 0", format);
        row("streamed, data size 0xFFFFFFFF", fmtSPX);
        for (int format : {fmtFLAC, fmtAPE})
            row("cut within a sample", format, "the source is cut: 1 s of 2 s");
        // wavpack keeps a mask that does not name the channels, and FFmpeg then reads nothing.
        row("channel mask 0", fmtWV);
        row("one speaker for two channels", fmtWV);
        row("3 channels", fmtWV);
        row("3 channels", fmtFLAC);
        row("64-bit float", fmtOGG);
        // The WMA encoder took only PCM and float samples.
        for (const char* shape : {"mu-law", "A-law", "IMA ADPCM", "MS ADPCM", "GSM"})
            row(shape, fmtWMA);
        // Read by FFmpeg alone, whose length the check cannot read.
        for (const char* shape : {"RF64", "Sony Wave64"})
            row(shape, fmtWMA, "kept: the output could not be checked");
        row("unknown format tag", fmtWMA, "failed: the WAV file's samples cannot be decoded");
        // lame read such samples as 16-bit PCM, and a 2 s mu-law WAV under an unknown tag became
        // 1 s of noise taken as converted; the others said only that FFmpeg had no decoder.
        for (int format : {fmtMP3, fmtOGG, fmtFLAC, fmtAPE, fmtMPC, fmtSPX, fmtTTA, fmtWV, fmtAAC})
            row("unknown format tag", format, "failed: the WAV file's samples cannot be decoded");
        // One rule for every output, the in-process WMA encoder's included.
        for (const char* shape :
             {"unknown sub-format", "odd sub-format GUID", "bits per sample 0", "16-bit float"})
            for (int format : {fmtMP3, fmtAAC, fmtWMA})
                row(shape, format, "failed: the WAV file's samples cannot be decoded");
        // Widths in whole bytes as FFmpeg reads them.
        row("12 bits in 16", fmtMP3);
        row("20 bits in 24", fmtMP3);
        row("20 bits in 24", fmtWV);
        // wavpack refused both.
        row("mu-law", fmtWV);
        row("64-bit float", fmtWV,
            "the output format cannot hold the source's samples exactly (64-bit float into "
            "24-bit)");
    }
    void awkwardWav() {
        QFETCH(QString, shape);
        QFETCH(int, format);
        QFETCH(QString, reason);
        const QString source = dir + "song.wav";
        QVERIFY(MakeAwkwardWav(shape, source));
        const QByteArray before = Hash(source);
        const QByteArray samples = Samples(source);
        const QByteArray heard = MonoSamples(source);
        if (!reason.startsWith("failed: "))
            QVERIFY(heard.size() > 44100);
        ConversionJob job = DeletingJob();
        job.outFormat = format;
        job.options.commands.mpcSwitches = " --standard";
        job.options.commands.apeSwitches = " -c2000";
        job.options.commands.spxSwitches = " --quality 8";
        job.items = Items({"song.wav"});
        const Outcome o = Run(job);
        QVERIFY(Hidden(dir).isEmpty());
        const QString output = dir + "song" + OutputExtension(format, 0);
        if (reason.startsWith("failed: ")) {
            QVERIFY2(o.failed == QList<int>{0}, qPrintable(o.problems.join('|')));
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(o.problems[0].contains(reason.mid(8)), qPrintable(o.problems[0]));
            QCOMPARE(Hash(source), before);
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        if (reason.isEmpty()) {
            QVERIFY2(o.succeeded == QList<int>{0} && o.problems.isEmpty(),
                     qPrintable(o.problems.join('|')));
            QVERIFY(!QFileInfo::exists(source));
        } else if (reason.startsWith("kept: ")) { // converted, the source kept
            QVERIFY2(o.succeeded == QList<int>{0}, qPrintable(o.problems.join('|')));
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(o.problems[0].contains(reason.mid(6)), qPrintable(o.problems[0]));
            QCOMPARE(Hash(source), before);
        } else {
            QVERIFY2(o.warned == QList<int>{0}, qPrintable(o.problems.join('|')));
            QCOMPARE(o.problems.size(), 1);
            QVERIFY2(o.problems[0].contains(reason), qPrintable(o.problems[0]));
            QCOMPARE(Hash(source), before);
        }
        const bool lossless = QList<int>{fmtFLAC, fmtAPE, fmtTTA, fmtWV}.contains(format);
        if (lossless && !reason.contains("exactly")) {
            QVERIFY(Samples(output) == samples);
            return;
        }
        // Within what a lossy encoder adds at the edges, at the source's level.
        const QByteArray decoded = MonoSamples(output);
        QVERIFY2(std::abs(decoded.size() - heard.size()) < heard.size() / 10,
                 qPrintable(QString("%1 of %2").arg(decoded.size()).arg(heard.size())));
        const double level = ChannelRms(heard, 1)[0];
        const double outputLevel = ChannelRms(decoded, 1)[0];
        QVERIFY2(outputLevel > level / 2 && outputLevel < level * 2,
                 qPrintable(QString("%1 against %2").arg(outputLevel).arg(level)));
    }

    // A read-only source folder, "delete the source" on: the intermediate WAV goes to the output
    // folder, the output is made, and the source stays with a row saying why. Root writes into
    // any folder, so as root this test runs again in a child process as "nobody".
    void readOnlySourceFolder() {
        if (::geteuid() == 0) {
            RunAsNobody("readOnlySourceFolder");
            return;
        }
        const QString folder = dir + "locked/";
        QVERIFY(QDir().mkpath(folder));
        Copy("flac-stereo-44k.flac", folder + "song.flac");
        const QByteArray before = Hash(folder + "song.flac");
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        ConversionJob job = DeletingJob();
        job.outDirText = dir + "out";
        job.items.push_back(ItemOf(folder + "song.flac", 0));
        QStringList passOutputs;
        Outcome o;
        {
            ConversionRun run(nullptr);
            connect(&run, &ConversionRun::PassStarted,
                    [&](const QString&, const QString& output) { passOutputs << output; });
            connect(&run, &ConversionRun::RowSucceeded, [&](int row) { o.succeeded << row; });
            run.Start(job);
            DriveRun(run, {});
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(passOutputs.size(), 2);
        QCOMPARE(FolderOf(passOutputs[0]), QDir::cleanPath(dir + "out"));
        QCOMPARE(o.succeeded, QList<int>{0});
        QVERIFY(QFileInfo(dir + "out/song.mp3").size() > 10000);
        QVERIFY(!QFileInfo::exists(passOutputs[0]));
        QCOMPARE(Hash(folder + "song.flac"), before);
        const RunReport rows = reports->Rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].file, folder + "song.flac");
        QCOMPARE(rows[0].outcome, RunOutcome::SourceNotDeleted);
        QCOMPARE(rows[0].reason, "its folder does not allow deleting files");
    }
};

QTEST_MAIN(TestRunFaults)
#include "tst_runfaults.moc"
