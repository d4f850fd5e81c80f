// Robustness sweep of the disc lookup's parsers of outside text (CddbFuzzTargets.h): server
// replies and xmcd entries, cut at every length, with bytes changed, lines repeated and lines
// swapped. Each must come back without a crash (the sanitizer build turns memory errors into
// failures) and without hanging (CTest's timeout).

#include "CddbFuzzTargets.h"

#include <QtTest>

#include <random>

namespace {

const std::string kEntry = "# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t12345\r\n#\r\n"
                           "# Disc length: 2733 seconds\r\n#\r\n# Revision: 2\r\n"
                           "# Submitted via: x 1\r\n#\r\nDISCID=0d0aab02\r\n"
                           "DTITLE=A / B\\nC\r\nDTITLE=D\\\\\r\nDYEAR=1999\r\nDGENRE=Rock\r\n"
                           "TTITLE0=One\\t1\r\nTTITLE1=Two\r\nTTITLE1=Two more\r\nEXTD=x\r\n"
                           "EXTT0=\r\nEXTT1=\\\r\nPLAYORDER=\r\n";

// Replies: the first byte picks the request and the match (CddbFuzzTargets.h): 2 rejects the
// matches, 4 takes the first, 6 the second; odd values read.
const std::string kReplies[] = {
    std::string("\x04") + "200 rock 0d0aab02 A / B\r\n",
    std::string("\x06") + "211 Found inexact matches\r\nrock 0d0aab02 A / B\r\n"
                          "jazz 12345678 C / D\r\n.\r\n",
    std::string("\x02") + "210 Found exact matches\r\nrock 0d0aab02 A\r\njazz 12345678 C\r\n.\r\n",
    std::string("\x04") + "210 rock 0d0aab02\r\n" + kEntry + ".\r\n",
    std::string("\x01") + "210 rock 0d0aab02 CD database entry follows\r\n" + kEntry + ".\r\n",
    std::string("\x01") + "401 rock 0d0aab02 No such CD entry in database.\r\n",
    std::string("\x00", 1) + "202 No match\r\n530 x\r\n.\r\n",
    std::string("\x03") + "<html><body>404</body></html>\n.\n",
};

// The local database's files: a track index and a range file of two entries.
const std::string kTrackIndex = "L0100aab\nL0300aab11a\nL033215aff0a\nL1000aab\n";
const std::string kRangeFile = "#FILENAME=0d0aab02\n" + kEntry + "#FILENAME=15033203\n" + kEntry;

using Target = void (*)(std::string_view);

// Every cut, every byte changed to a few values, lines repeated, swapped and dropped, and
// random changes of several bytes.
std::size_t Sweep(Target target, const std::string& seed, unsigned seedNumber) {
    std::size_t runs = 0;
    for (std::size_t n = 0; n <= seed.size(); ++n, ++runs)
        target(std::string_view(seed).substr(0, n));
    for (std::size_t at = 0; at < seed.size(); ++at) {
        for (const char value : {'\0', '\n', '.', '=', '\\', '#', '9', ' ', '\xE9'}) {
            std::string changed = seed;
            changed[at] = value;
            target(changed);
            ++runs;
        }
    }
    const std::vector<std::string> lines = SplitStreamLines(seed);
    const auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts)
            text += part + "\r\n";
        return text;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> more = lines;
        more.insert(more.begin() + static_cast<std::ptrdiff_t>(i), 40, lines[i]);
        target(join(more));
        std::vector<std::string> fewer = lines;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        target(join(fewer));
        if (i + 1 < lines.size()) {
            std::vector<std::string> swapped = lines;
            std::swap(swapped[i], swapped[i + 1]);
            target(join(swapped));
        }
        runs += 3;
    }
    std::mt19937 random(seedNumber);
    for (int i = 0; i < 3000 && !seed.empty(); ++i, ++runs) {
        std::string changed = seed;
        for (int k = 0; k < 1 + i % 4; ++k)
            changed[random() % changed.size()] = static_cast<char>(random());
        if (i % 7 == 0)
            changed.insert(random() % changed.size(), std::string(random() % 300, 'x'));
        target(changed);
    }
    return runs;
}

// For targets that write files: cuts and changed bytes at a stride, some random changes.
std::size_t FileSweep(Target target, const std::string& seed, unsigned seedNumber) {
    std::size_t runs = 0;
    for (std::size_t n = 0; n <= seed.size(); n += 5, ++runs)
        target(std::string_view(seed).substr(0, n));
    for (std::size_t at = 0; at < seed.size(); at += 3) {
        for (const char value : {'\0', '\n', '#', 'L', '\xE9'}) {
            std::string changed = seed;
            changed[at] = value;
            target(changed);
            ++runs;
        }
    }
    std::mt19937 random(seedNumber);
    for (int i = 0; i < 300 && !seed.empty(); ++i, ++runs) {
        std::string changed = seed;
        for (int k = 0; k < 1 + i % 4; ++k)
            changed[random() % changed.size()] = static_cast<char>(random());
        target(changed);
    }
    return runs;
}

} // namespace

class TestCddbSweep : public QObject {
    Q_OBJECT
private slots:
    void xmcdEntries() {
        std::size_t runs = 0;
        runs += Sweep(FuzzXmcdEntry, kEntry, 1);
        std::string longEntry = kEntry;
        for (int i = 0; i < 1100; ++i)
            longEntry +=
                "TTITLE" + std::to_string(i % 120) + "=" + std::string(i % 300, 'v') + "\r\n";
        FuzzXmcdEntry(longEntry);
        qInfo("xmcd reader: %zu runs", runs);
    }

    void replies() {
        std::size_t runs = 0;
        unsigned seed = 1;
        for (const std::string& reply : kReplies)
            runs += Sweep(FuzzCddbReply, reply, ++seed);
        qInfo("reply parser: %zu runs", runs);
    }

    // Cut, flipped and repeated index, range and block files: errors, never a crash.
    void localDatabaseFiles() {
        std::size_t runs = 0;
        runs += FileSweep(FuzzTrackIndex, kTrackIndex, 11);
        runs += FileSweep(FuzzRangeFile, kRangeFile, 12);
        runs += FileSweep(FuzzBlockFile, kRangeFile, 13);
        std::filesystem::remove_all(LocalDbFuzzFolder());
        qInfo("local database files: %zu runs", runs);
    }
};

QTEST_GUILESS_MAIN(TestCddbSweep)
#include "tst_cddbsweep.moc"
