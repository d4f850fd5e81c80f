// Robustness sweep: every parser of ParserTable.h reads every fixture cut at every length up to
// 4 KiB, at its last 256 lengths and at lengths in between, and with thousands of single bytes
// changed; every writer writes into damaged copies. Each must come back without a crash (the
// sanitizer build turns memory errors into failures) and without hanging (CTest's timeout).
// SONIVALE_SWEEP_VERBOSE=1 prints every case before it runs, to find the one that crashes.
// SONIVALE_SWEEP_SHARD=i/n runs only the entries whose index is i modulo n, so that CTest can
// run the sweep in several processes at once.

#include "AudioTestSupport.h"
#include "ParserTable.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kEveryCutUpTo = 4096;
constexpr std::size_t kTailCuts = 256;
constexpr std::size_t kSpreadCuts = 64;
constexpr int kFlipsPerFile = 120;
constexpr std::size_t kWriterWindow = 16384;

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(FixtureDir())) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Cut lengths, longest first (the memory file is shrunk step by step).
std::vector<std::size_t> Cuts(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n <= std::min(size, kEveryCutUpTo); ++n)
        cuts.push_back(n);
    for (std::size_t i = 1; i <= kSpreadCuts && size > kEveryCutUpTo; ++i)
        cuts.push_back(kEveryCutUpTo + (size - kEveryCutUpTo) * i / (kSpreadCuts + 1));
    for (std::size_t n = size > kTailCuts ? size - kTailCuts : 0; n < size; ++n)
        cuts.push_back(n);
    std::sort(cuts.begin(), cuts.end(), std::greater<>());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// Positions near the start and the end, where headers and tags are, and some anywhere.
std::size_t FlipPosition(std::mt19937& random, std::size_t size) {
    const std::size_t window = std::min(size, kEveryCutUpTo);
    switch (random() % 5) {
    case 0:
    case 1:
        return random() % window;
    case 2:
    case 3:
        return size - 1 - random() % window;
    default:
        return random() % size;
    }
}

char FlipValue(std::mt19937& random, char old) {
    switch (random() % 4) {
    case 0:
        return old == 0 ? '\xFF' : '\0';
    case 1:
        return static_cast<char>(old ^ (1 << (random() % 8)));
    default:
        return static_cast<char>(old ^ (1 + random() % 255));
    }
}

// The scratch file the parsers read, kept open for quick changes (on /dev/shm when there is
// one: opening by a plain path is much cheaper than through /proc/self/fd).
class ScratchFile {
public:
    ScratchFile()
        : dir_((fs::exists("/dev/shm") ? QString("/dev/shm") : QDir::tempPath()) +
               "/sweep-XXXXXX") {
        path_ = fs::path(dir_.path().toStdString()) / "scratch";
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    ~ScratchFile() { ::close(fd_); }
    const fs::path& Path() const { return path_; }
    bool Fill(const std::string& bytes) {
        return ftruncate(fd_, 0) == 0 && Put(0, bytes.data(), bytes.size()) &&
               ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0;
    }
    bool Cut(std::size_t size) { return ftruncate(fd_, static_cast<off_t>(size)) == 0; }
    bool Put(std::size_t at, const char* data, std::size_t count) {
        return pwrite(fd_, data, count, static_cast<off_t>(at)) == static_cast<ssize_t>(count);
    }

private:
    QTemporaryDir dir_;
    fs::path path_;
    int fd_;
};

struct Slowest {
    qint64 ns = -1;
    QString what;
    void Note(qint64 elapsed, const QString& name) {
        if (elapsed > ns) {
            ns = elapsed;
            what = name;
        }
    }
};

const bool kVerbose = qEnvironmentVariableIntValue("SONIVALE_SWEEP_VERBOSE") != 0;

bool InShard(int index) {
    const QStringList shard = qEnvironmentVariable("SONIVALE_SWEEP_SHARD").split('/');
    if (shard.size() != 2 || shard[1].toInt() <= 0)
        return true;
    return index % shard[1].toInt() == shard[0].toInt();
}

void Announce(const char* parser, const fs::path& file, const char* kind, std::size_t n) {
    if (kVerbose)
        fprintf(stderr, "%s %s %s %zu\n", parser, file.filename().c_str(), kind, n);
}

} // namespace

class TestSweep : public QObject {
    Q_OBJECT
    std::vector<fs::path> fixtures_;

private slots:
    void initTestCase() {
        fixtures_ = Fixtures();
        QVERIFY2(fixtures_.size() >= 30, "the fixtures are missing");
    }

    void readers_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < std::size(kParsers); ++i)
            QTest::newRow(std::string(kParsers[i].name).c_str()) << int(i);
    }
    void readers() {
        QFETCH(int, index);
        if (!InShard(index))
            QSKIP("in another shard");
        const ParserEntry& parser = kParsers[index];
        const std::string name(parser.name);
        ScratchFile memory;
        const fs::path path = memory.Path();
        Slowest slowest;
        QElapsedTimer timer;
        std::size_t reads = 0;
        for (std::size_t f = 0; f < fixtures_.size(); ++f) {
            const fs::path& fixture = fixtures_[f];
            const std::string bytes = ReadBytes(fixture);
            QVERIFY(memory.Fill(bytes));
            for (const std::size_t n : Cuts(bytes.size())) {
                QVERIFY(memory.Cut(n));
                Announce(name.c_str(), fixture, "cut", n);
                timer.start();
                parser.read(path);
                slowest.Note(timer.nsecsElapsed(),
                             QString("%1 cut at %2").arg(fixture.filename().c_str()).arg(n));
                ++reads;
            }
            QVERIFY(memory.Fill(bytes));
            std::mt19937 random(static_cast<unsigned>(f + 1));
            for (int i = 0; i < kFlipsPerFile && !bytes.empty(); ++i) {
                const std::size_t at = FlipPosition(random, bytes.size());
                const char value = FlipValue(random, bytes[at]);
                QVERIFY(memory.Put(at, &value, 1));
                Announce(name.c_str(), fixture, "flip", at);
                timer.start();
                parser.read(path);
                slowest.Note(timer.nsecsElapsed(),
                             QString("%1 byte %2 changed").arg(fixture.filename().c_str()).arg(at));
                QVERIFY(memory.Put(at, &bytes[at], 1));
                ++reads;
            }
        }
        qInfo("%s: %zu reads; slowest %.2f ms (%s)", name.c_str(), reads, slowest.ns / 1e6,
              qPrintable(slowest.what));
    }

    // Writers get the start and the end of each fixture (where the tags are), damaged; every
    // other write may not grow any file, so that its writes fail. A write that is refused or
    // fails leaves the file byte-identical and no other file behind.
    void writers_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < std::size(kWriters); ++i)
            QTest::newRow(std::string(kWriters[i].name).c_str()) << int(i);
    }
    void writers() {
        QFETCH(int, index);
        if (!InShard(index))
            QSKIP("in another shard");
        const WriterEntry& writer = kWriters[index];
        QTemporaryDir dir;
        const fs::path path = fs::path(dir.path().toStdString()) / "scratch";
        std::size_t writes = 0, failed = 0;
        for (std::size_t f = 0; f < fixtures_.size(); ++f) {
            std::string bytes = ReadBytes(fixtures_[f]);
            if (bytes.size() > 2 * kWriterWindow)
                bytes = bytes.substr(0, kWriterWindow) + bytes.substr(bytes.size() - kWriterWindow);
            std::mt19937 random(static_cast<unsigned>(f + 101));
            for (int i = 0; i < 24; ++i) {
                std::string damaged = bytes;
                if (i % 4 == 0) {
                    damaged.resize(random() % (bytes.size() + 1));
                } else {
                    for (int k = 0; k < 1 + i % 3 && !damaged.empty(); ++k) {
                        const std::size_t at = FlipPosition(random, damaged.size());
                        damaged[at] = FlipValue(random, damaged[at]);
                    }
                }
                WriteBytes(path, damaged);
                Announce(std::string(writer.name).c_str(), fixtures_[f], "write", i);
                const auto write = [&] {
                    try {
                        return writer.write(path);
                    } catch (const std::exception&) {
                        return false;
                    }
                };
                const int result =
                    i % 2 ? RunWithFileSizeLimit(damaged.size(), write) : int(write());
                QVERIFY2(result >= 0, "the writer crashed");
                if (result == 0) {
                    QVERIFY2(ReadBytes(path) == damaged,
                             qPrintable(QString("%1, write %2: a failed write changed the file")
                                            .arg(fixtures_[f].filename().c_str())
                                            .arg(i)));
                    ++failed;
                }
                ++writes;
            }
        }
        QCOMPARE(FilesIn(dir.path()), QStringList({"scratch"}));
        qInfo("%s: %zu writes, %zu refused or failed", std::string(writer.name).c_str(), writes,
              failed);
    }
};

QTEST_GUILESS_MAIN(TestSweep)
#include "tst_sweep.moc"
