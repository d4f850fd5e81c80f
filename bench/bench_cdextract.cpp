// Extraction from a BIN/CUE image into a WAV file, against a plain `cat` of the same BIN data
// into a file: the most any extraction from that image can reach.
//
//   bench_cdextract [sectors]   (default 60000: 141 MB, about 13 minutes of audio)

#include "FakeCdDrive.h"
#include "cd/RipCDExtract.h"
#include "platform/cddrive/CdDrive.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Discards every log line and progress report and never asks to stop, so the timing covers only
// the extraction.
struct Quiet : RipListener {
    void Log(const RipLogLine&) override {}
    void Progress(int, int) override {}
    bool Interrupted() override { return false; }
};

// Wall time of one call of `work`, in seconds, on the steady clock so that clock adjustments
// during the run cannot skew it.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// cat in > out, started without a shell.
void Cat(const std::string& in, const std::string& out) {
    // The child points its stdout at `out` and then becomes cat; it exits with 127 when the
    // redirect or the exec fails, which the parent sees as a failure.
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "wb", stdout))
            _exit(127);
        execlp("cat", "cat", in.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Any end other than a normal exit with status 0 stops the whole benchmark with code 1.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cat failed\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int sectors = argc > 1 ? std::atoi(argv[1]) : 60000;
    char tmpl[] = "/tmp/bench_cdextract.XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string cue = MakeCdImage(dir, "disc", {{0, true}}, sectors);
    WriteImageSectors(cue, 0, sectors);
    const std::string bin = dir + "/disc.bin";
    const std::string out = dir + "/out";
    // Megabytes of 10^6 bytes, the unit of the rates printed at the end.
    const double megabytes = double(sectors) * kCdSectorBytes / 1e6;

    Cat(bin, out); // the image in the page cache for both
    // The fastest time of each side over the rounds, cat first; 1e9 s is a start that any real
    // round beats.
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        // The output is removed before each run so that both sides write a new file.
        std::filesystem::remove(out);
        best[0] = std::min(best[0], Seconds([&] { Cat(bin, out); }));
        std::filesystem::remove(out);
        best[1] = std::min(best[1], Seconds([&] {
                               CdHandle drive(OpenCdImage(cue));
                               Quiet quiet;
                               const RipResult r = RipSectorsToWav(drive, 0, sectors, out, quiet);
                               // A round counts only when extraction completes and writes exactly
                               // sectors × kCdSectorBytes data bytes.
                               if (r.outcome != RipResult::Complete ||
                                   r.dataBytes != uint32_t(sectors) * kCdSectorBytes) {
                                   std::fprintf(stderr, "extraction failed\n");
                                   std::exit(1);
                               }
                           }));
    }
    std::printf("%d sectors, %.1f MB, best of 3\n", sectors, megabytes);
    std::printf("cat of the BIN data:   %7.1f MB/s\n", megabytes / best[0]);
    // Share of cat's speed: with cat at 0.5 s and extraction at 0.625 s, 100 × 0.5 / 0.625 gives
    // 80 %.
    std::printf("extraction to WAV:     %7.1f MB/s (%.0f %% of cat)\n", megabytes / best[1],
                100 * best[0] / best[1]);
    std::filesystem::remove_all(dir);
}
