// Search in the local disc database: 100,000 generated entries (one file per disc) are indexed,
// then discs are looked up by TOC, exactly and through the length window. Prints the time per
// lookup.

#include "cd/CddbCore.h"
#include "cd/LocalCDDB.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Builds a random TOC of 1 to 20 tracks. The first track starts at frame 150, and each next start,
// the lead-out included, lies 9000 to 28999 frames further on. The disc ID is computed from this
// very TOC, so each written entry has the ID of its own table.
TCDInfo Disc(std::mt19937& random, const char* category) {
    TCDInfo info;
    const int tracks = 1 + static_cast<int>(random() % 20);
    info.TOC.Tracks = static_cast<std::uint8_t>(tracks);
    int f = 150;
    for (int i = 0; i <= tracks; ++i) {
        TocEntry& e = i < tracks ? info.TOC.Entries[static_cast<std::size_t>(i)] : info.TOC.LeadOut;
        // Frames to minutes, seconds and frames at 75 a second. For example f = 9150 gives minute
        // 2 (9150 / 4500), second 2 (122 % 60) and frame 0. Audio is false only for the lead-out,
        // where i == tracks.
        e = {static_cast<std::uint8_t>(f / 4500), static_cast<std::uint8_t>(f / 75 % 60),
             static_cast<std::uint8_t>(f % 75), i < tracks};
        f += 9000 + static_cast<int>(random() % 20000);
    }
    info.DiscID = DiscIDText(CalcDiscID(info.TOC));
    info.Category = category;
    info.AlbumTitle = "Album";
    return info;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path root = fs::temp_directory_path() / "sonivale-bench-localdb";
    fs::remove_all(root);
    fs::create_directories(root);
    const char* categories[] = {"blues", "classical", "country", "data", "folk",      "jazz",
                                "misc",  "newage",    "reggae",  "rock", "soundtrack"};
    // A fixed seed, so every run writes the same discs and times the same lookups.
    std::mt19937 random(7);
    std::vector<TCDInfo> discs;
    {
        // The writer lives only in this block. The lookups below then use a second TLocalCDDB
        // opened on the folder after the first one is destroyed.
        TLocalCDDB db(root.string());
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        for (int i = 0; i < count; ++i) {
            TCDInfo disc = Disc(random, categories[i % 11]);
            db.WriteCDData(disc);
            // Keeps every (count / 200 + 1)th disc for the lookups. For 100000 that is every 501st
            // disc, 200 in all. The + 1 keeps the divisor above zero when count is below 200.
            if (i % (count / 200 + 1) == 0)
                discs.push_back(disc);
        }
        const auto written = clock::now();
        db.IndexDatabase();
        const auto indexed = clock::now();
        std::printf("%d entries written in %.1f s, indexed in %.1f s\n", count,
                    std::chrono::duration<double>(written - start).count(),
                    std::chrono::duration<double>(indexed - written).count());
    }
    TLocalCDDB db(root.string());
    db.SetTolerance(0.65, 2.05, 0.85);
    int found = 0;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (const TCDInfo& disc : discs) {
        TMatches matches;
        // A result of 0 or more counts as a find.
        found += db.FindMatches(disc, matches) >= 0;
    }
    const double exact = std::chrono::duration<double>(clock::now() - start).count();
    // The same discs a few frames off: another disc ID, found through the length window.
    const auto inexactStart = clock::now();
    int near = 0;
    for (TCDInfo disc : discs) {
        // The first track's frame was 0, since 150 % 75 == 0, so it becomes 3. The lead-out second
        // wraps from 59 to 0 with no carry into the minute, so such a disc comes out 59 seconds
        // shorter instead of one second longer.
        disc.TOC.Entries[0].Frame += 3;
        disc.TOC.LeadOut.Sec = static_cast<std::uint8_t>((disc.TOC.LeadOut.Sec + 1) % 60);
        disc.DiscID = DiscIDText(CalcDiscID(disc.TOC));
        TMatches matches;
        near += db.FindMatches(disc, matches) >= 0;
    }
    const double inexact = std::chrono::duration<double>(clock::now() - inexactStart).count();
    std::printf("exact lookups: %zu, %d found, %.3f ms per lookup\n", discs.size(), found,
                exact * 1000 / static_cast<double>(discs.size()));
    std::printf("shifted lookups: %zu, %d found, %.3f ms per lookup\n", discs.size(), near,
                inexact * 1000 / static_cast<double>(discs.size()));
    fs::remove_all(root);
    return 0;
}
