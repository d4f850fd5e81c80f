// Reads the stream information (duration, bit rate, sample rate, channels) of 10,000 files of
// mixed formats, copies of the test fixtures, with this program's readers and with TagLib's
// audio properties, in the same run on the same files (page cache warmed first).
// Usage: bench_streaminfo [fixture folder] (default: the build tree's fixtures).

#include "../tests/audioinfo/StreamReaderTable.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr int kRounds = 5;
// Formats both readers know (TagLib has no reader for raw ADTS AAC).
const char* const kFixtures[] = {
    "mp3-cbr-stereo-44k.mp3", "mp3-vbr-stereo-44k.mp3", "mp3-lame-tags.mp3",
    "mp3-vbr-mono-22k.mp3",   "wav-stereo-44k.wav",     "wav-list-chunk.wav",
    "ape-stereo-44k.ape",     "ape-mono-22k.ape",       "tta-stereo-44k.tta",
    "wv-stereo-44k.wv",       "wv-hybrid.wv",           "mpc-stereo-44k.mpc",
    "mpc-mono-44k.mpc",       "wma-stereo-44k.wma",     "wma-mono-22k.wma",
};

template <typename Work> double Seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(SONIVALE_FIXTURES);
    const fs::path dir = fs::temp_directory_path() / "bench_streaminfo";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path from = source / kFixtures[i % std::size(kFixtures)];
        const fs::path to = dir / (std::to_string(i) + from.extension().string());
        fs::copy_file(from, to);
        files.push_back(to);
    }
    for (const fs::path& f : files) { // warm the page cache
        std::ifstream in(f, std::ios::binary);
        in.ignore(std::numeric_limits<std::streamsize>::max());
    }

    // Rounds of both, one after the other, and the best round of each: on a shared machine the
    // other work only ever adds time.
    double ourSum = 0, theirSum = 0;
    double ours = 1e9, theirs = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, Seconds([&] {
                            for (const fs::path& f : files) {
                                const TStreamValues v = StreamReaderFor(f)->Read(f);
                                ourSum += v.Duration + v.BitRate + double(v.SampleRate) +
                                          double(v.Channels.size());
                            }
                        }));
        theirs = std::min(theirs, Seconds([&] {
                              for (const fs::path& f : files) {
                                  const TagLib::FileRef ref(f.c_str(), true,
                                                            TagLib::AudioProperties::Average);
                                  if (const TagLib::AudioProperties* p = ref.audioProperties())
                                      theirSum += p->lengthInMilliseconds() / 1000.0 +
                                                  p->bitrate() + p->sampleRate() + p->channels();
                              }
                          }));
    }
    std::printf("%d files of %zu kinds\n", kFiles, std::size(kFixtures));
    // Per kind, to see where the time goes; also a VBR MP3 without a VBR header, whose frames
    // are counted one by one (made here with lame -t when lame is there; not in the mix above).
    std::vector<fs::path> kinds;
    for (const char* name : kFixtures)
        kinds.push_back(source / name);
    const fs::path walked = dir / "mp3-vbr-noheader.mp3";
    const std::string lame = "lame --quiet -t -V 2 '" + (source / "wav-stereo-44k.wav").string() +
                             "' '" + walked.string() + "'";
    if (std::system(lame.c_str()) == 0)
        kinds.push_back(walked);
    for (const fs::path& f : kinds) {
        const std::string name = f.filename().string();
        constexpr int kReads = 200;
        const double one = Seconds([&] {
            for (int i = 0; i < kReads; ++i)
                ourSum += StreamReaderFor(f)->Read(f).Duration;
        });
        const double other = Seconds([&] {
            for (int i = 0; i < kReads; ++i)
                theirSum += TagLib::FileRef(f.c_str(), true, TagLib::AudioProperties::Average)
                                .audioProperties()
                                ->sampleRate();
        });
        std::printf("  %-24s %7.1f us  TagLib %7.1f us\n", name.c_str(), one * 1e6 / kReads,
                    other * 1e6 / kReads);
    }
    std::printf("best of %d rounds:\n", kRounds);
    std::printf("Sonivale readers: %.3f s (%.1f us a file)\n", ours, ours * 1e6 / kFiles);
    std::printf("TagLib 1.13:      %.3f s (%.1f us a file)\n", theirs, theirs * 1e6 / kFiles);
    std::printf("ratio TagLib / Sonivale: %.2f  (checksums %.0f %.0f)\n", theirs / ours, ourSum,
                theirSum);
    fs::remove_all(dir);
    return 0;
}
