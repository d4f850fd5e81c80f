#include "plugins/Tools.h"

#include "platform/audiocodec/Speakers.h"
#include "plugins/Switches.h"
#include "plugins/TtaDecoder.h"
#include "plugins/WavHeader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

// Each tool's arguments are those the converter's command lines and switch strings give it; the
// Debian tool behind it gets what it really needs (measured on Debian 12). Measured too: flac,
// lame, oggenc, speexenc and mpcdec write their output through any path they are given
// (writesStraight); mpcenc, wavpack and wvunpack refuse a path of a descriptor, speexdec writes
// raw samples to a name without ".wav".

namespace {

using Args = std::span<const std::string>;
using V = ValueAt;
using K = ValueKind;

bool EndsWithNoCase(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - tail.size(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

void ExpectCount(Args args, size_t count) {
    if (args.size() != count)
        throw UsageError("expected " + std::to_string(count) + " arguments, got " +
                         std::to_string(args.size()));
}

void ExpectAtLeast(Args args, size_t count) {
    if (args.size() < count)
        throw UsageError("expected at least " + std::to_string(count) + " arguments");
}

void Expect(const std::string& arg, std::string_view wanted) {
    if (arg != wanted)
        throw UsageError("expected \"" + std::string(wanted) + "\", got \"" + arg + "\"");
}

Job ProgramJob(std::string program, const std::string& input, const std::string& output) {
    Job job;
    job.program = std::move(program);
    job.input = input;
    job.output = output;
    return job;
}

// An encoder run: fixed arguments, the translated switches, then the file arguments.
Job EncoderJob(std::string program, const std::string& in, const std::string& out,
               std::vector<std::string> fixed, const std::vector<std::string>& switches,
               std::initializer_list<std::string> files, ProgressMarker marker = {},
               ProgressForm form = ProgressForm::None) {
    Job job = ProgramJob(std::move(program), in, out);
    job.args = std::move(fixed);
    job.args.insert(job.args.end(), switches.begin(), switches.end());
    job.args.insert(job.args.end(), files);
    job.marker = marker;
    job.form = form;
    return job;
}

std::vector<std::string> Translated(Args args, std::span<const Switch> table) {
    return TranslateSwitches(ReadSwitches(args, table));
}

Job DecoderJob(std::string program, const std::string& input, const std::string& output,
               std::vector<std::string> args) {
    Job job = ProgramJob(std::move(program), input, output);
    job.args = std::move(args);
    job.wavOutput = true;
    return job;
}

// --- lame: [Mp3Switches] I O | --decode S O -------------------------------------------------

constexpr Switch kLameSwitches[] = {
    {"-b", V::Next, "-b", V::Next, K::Integer},
    {"-m", V::Next, "-m", V::Next, K::Letter, "sjfm"},
    {"-f", V::None, "-f"},
    {"-h", V::None, "-h"},
    {"-p", V::None, "-p"},
    {"-o", V::None, "-o"},
    {"-c", V::None, "-c"},
    {"--abr", V::Next, "--abr", V::Next, K::Integer},
    {"-V", V::Next, "-V", V::Next, K::Number},
    {"-B", V::Next, "-B", V::Next, K::Integer},
    {"-F", V::None, "-F"},
    {"-t", V::None, "-t"},
    {"-d", V::None, "-d"},
    {"-k", V::None, "-k"},
    {"--nores", V::None, "--nores"},
    {"--noshort", V::None, "--noshort"},
    {"--strictly-enforce-ISO", V::None, "--strictly-enforce-ISO"},
    {"--athonly", V::None, "--athonly"},
    {"--noath", V::None, "--noath"},
    {"--athshort", V::None, "--athshort"},
    {"-q", V::Next, "-q", V::Next, K::Integer},
    {"--resample", V::Next, "--resample", V::Next, K::Number},
    {"--highpass", V::Next, "--highpass", V::Next, K::Number},
    {"--highpass-width", V::Next, "--highpass-width", V::Next, K::Number},
    {"--lowpass", V::Next, "--lowpass", V::Next, K::Number},
    {"--lowpass-width", V::Next, "--lowpass-width", V::Next, K::Number},
};

// Measured: lame reads 8 to 32-bit PCM at its level, but float WAVs 9.6 dB too loud (32 and
// 64 bits alike).
constexpr int kLameBits[] = {8, 16, 24, 32};

// WAVE_FORMAT_MPEG: MPEG audio of Layer I or II in a WAV wrapper (Layer III has a tag of its
// own, 0x55).
constexpr uint16_t kWavMpegTag = 0x50;

// lame goes by the name's extension and reads anything else as raw samples, or as a WAV: it is
// told the MPEG layer to read. Measured: given --mp3input, it decodes Layer II to no samples.
std::string LameMpegInput(const std::string& input) {
    return ReadWavInput(input).formatTag == kWavMpegTag ? "--mp2input" : "--mp3input";
}

Job Lame(Args args) {
    ExpectAtLeast(args, 2);
    const std::string& in = args[args.size() - 2];
    const std::string& out = args.back();
    const Args switches = args.first(args.size() - 2);
    if (switches.size() == 1 && switches[0] == "--decode") {
        Job job = DecoderJob("lame", in, out,
                             {"--decode", LameMpegInput(in), "-S", kInputArg, kOutputArg});
        job.marker = {"Frame#", ProgressMarker::Number::After}; // dropped: -S keeps printing it
        job.writesStraight = true;
        return job;
    }
    // The histogram would push the percentage out of the newest output the converter reads.
    std::vector<std::string> fixed = {"--nohist"};
    const bool mp3Input = EndsWithNoCase(in, ".mp3");
    if (mp3Input)
        fixed.push_back(LameMpegInput(in));
    Job job = EncoderJob("lame", in, out, fixed, Translated(switches, kLameSwitches),
                         {kInputArg, kOutputArg}, {"%)|", ProgressMarker::Number::Before},
                         ProgressForm::Mp3);
    // Its error on a failed write ends the progress line it was printing.
    job.progressLastField = "|";
    // An MP3 it reads itself, one in a WAV wrapper too.
    job.readsInput = mp3Input;
    job.needs = {kLameBits, false, {}, false};
    job.writesStraight = true;
    return job;
}

// --- oggenc: [OggSwitches] I -o O;  oggdec: S -w O ----------------------------------------

constexpr Switch kOggencSwitches[] = {
    {"-q", V::Glued, "-q", V::Glued, K::Number},
    {"-m", V::Glued, "-m", V::Glued, K::Integer},
    {"-M", V::Glued, "-M", V::Glued, K::Integer},
    {"-b", V::Glued, "-b", V::Glued, K::Integer},
    {"--managed", V::None, "--managed"},
    {"--resample", V::Next, "--resample", V::Next, K::Integer},
    {"--downmix", V::None, "--downmix"},
};

// Measured: oggenc reads 8, 16 and 24-bit PCM and float, not 32-bit integers. It takes the
// channels of any WAV for the speakers Vorbis fixes for that many, whatever its channel mask
// says ("blindly mapping speakers"): its input is made in those layouts.
constexpr int kOggencBits[] = {8, 16, 24};

Job Oggenc(Args args) {
    ExpectAtLeast(args, 3);
    Expect(args[args.size() - 2], "-o");
    Job job = EncoderJob("oggenc", args[args.size() - 3], args.back(), {},
                         Translated(args.first(args.size() - 3), kOggencSwitches),
                         {"-o", kOutputArg, kInputArg}, {"%]", ProgressMarker::Number::Before},
                         ProgressForm::Ogg);
    job.needs = {kOggencBits, true, {}, false};
    job.needs.layouts = Speakers::kStandard;
    job.writesStraight = true;
    return job;
}

// oggdec has no -w: given one it decodes beside the source. Its WAVs of more than two channels
// are out of order: it writes raw samples instead (16-bit little-endian, signed).
Job Oggdec(Args args) {
    ExpectCount(args, 3);
    Expect(args[1], "-w");
    Job job =
        DecoderJob("oggdec", args[0], args[2],
                   {"-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", kOutputArg, kInputArg});
    job.vorbisSamples = true;
    return job;
}

// --- flac: --output-name=O [FlacSwitches] I | -d --output-name=O S | -d S -o T ------------

constexpr Switch kFlacSwitches[] = {
    {"-", V::Glued, "-", V::Glued, K::Integer, {}, 0, 8},
    {"-b", V::Next, "-b", V::Next, K::Integer},
    {"-r", V::Next, "-r", V::Next, K::IntegerPair},
    {"-m", V::None, "-m"},
    {"-M", V::None, "-M"},
    {"-e", V::None, "-e"},
    {"-l", V::Next, "-l", V::Next, K::Integer},
};

constexpr std::string_view kOutputName = "--output-name=";

// Measured: flac reads integer PCM of 8 to 32 bits, no float. It is handed no more than 24: FFmpeg
// 5.1, which players use, reads no FLAC of 32-bit samples (it finds no audio in it).
constexpr int kFlacBits[] = {8, 16, 24};

// Settings outside the FLAC subset (for 48 kHz and below) that flac refuses without --lax.
bool NeedsLax(const std::vector<GivenSwitch>& given) {
    auto over = [&](std::string_view in, int limit) {
        const GivenSwitch* g = FindGiven(given, in);
        if (!g)
            return false;
        const std::string& v = g->value;
        return std::stoll(v.substr(v.find(',') == std::string::npos ? 0 : v.find(',') + 1)) > limit;
    };
    return over("-b", 4608) || over("-l", 12) || over("-r", 8);
}

std::string OutputName(const std::string& arg) {
    if (!arg.starts_with(kOutputName))
        throw UsageError("expected " + std::string(kOutputName) + "<file>");
    return arg.substr(kOutputName.size());
}

Job Flac(Args args) {
    ExpectAtLeast(args, 2);
    if (args[0] == "-d") {
        ExpectCount(args, 3 + (args[1].starts_with(kOutputName) ? 0 : 1));
        const bool named = args.size() == 3;
        const std::string& in = named ? args[2] : args[1];
        if (!named)
            Expect(args[2], "-o");
        Job job = DecoderJob("flac", in, named ? OutputName(args[1]) : args[3],
                             {"-d", "-f", "-s", "-o", kOutputArg, kInputArg});
        job.writesStraight = true;
        return job;
    }
    const auto given = ReadSwitches(args.subspan(1, args.size() - 2), kFlacSwitches);
    // -f: the temporary name may exist from a killed run; flac refuses existing outputs.
    std::vector<std::string> fixed = {"-f", "-s"};
    if (NeedsLax(given))
        fixed.push_back("--lax");
    constexpr InputNeeds kFlacNeeds{kFlacBits, false, {}, false};
    // Measured: flac refuses more than two channels under a plain header, which names none, and
    // under a channel mask other than the standard one for that many ("unsupported channel
    // mask"). With --channel-map=none it takes any, and keeps a mask in the tag
    // WAVEFORMATEXTENSIBLE_CHANNEL_MASK, which FFmpeg and flac -d read (a file without names the
    // standard speakers).
    fixed.push_back("--channel-map=none");
    const std::optional<WavFormat> format = ReadWavFormat(args.back());
    Job job = EncoderJob("flac", args.back(), OutputName(args[0]), fixed, TranslateSwitches(given),
                         {"-o", kOutputArg, kInputArg});
    job.needs = kFlacNeeds;
    // A FLAC source is decoded by FFmpeg, which passes over damaged frames unless told to check.
    job.verifyChecksums = !format.has_value();
    job.writesStraight = true;
    return job;
}

// --- MAC: I O -cNNNN | S O -nNNNN | S O -d -----------------------------------------------

// Measured: jmac reads 8, 16 and 24-bit PCM under a plain header, at any rate.
constexpr int kJmacBits[] = {8, 16, 24};
constexpr InputNeeds kJmacNeeds{kJmacBits, false, {}, true};

// jmac's levels 1 to 5 stand for Monkey's Audio's 1000 to 5000.
std::string JmacLevel(const std::string& arg) {
    if (arg.size() < 3 || !std::all_of(arg.begin() + 2, arg.end(), ::isdigit))
        throw UsageError("bad compression level in " + arg);
    const long level = std::lround(std::stod(arg.substr(2)) / 1000.0);
    return std::to_string(std::clamp(level, 1L, 5L));
}

// jmac decodes what FFmpeg 5.1 misreads: some 24-bit files at level 5000 fail their frame CRCs
// there. jmac checks the CRCs itself and raises an exception on a mismatch.
Job JmacDecoder() {
    Job job;
    job.program = "jmac";
    job.args = {"d", kInputArg, kOutputArg};
    job.marker = {"Progress: ", ProgressMarker::Number::After};
    job.failureText = "Exception";
    job.wavOutput = true;
    return job;
}

Job Mac(Args args) {
    ExpectCount(args, 3);
    const std::string& mode = args[2];
    if (mode == "-d") {
        Job job = ProgramJob({}, args[0], args[1]);
        job.kind = Job::Kind::DecodeWav;
        job.wavOutput = true;
        job.verifyChecksums = true;
        job.otherDecoders = {JmacDecoder()};
        return job;
    }
    // Re-encoding decodes with FFmpeg and encodes anew: jmac's own re-encoding fails on files
    // with an APE tag and skips files already at the level asked for.
    if (!mode.starts_with("-c") && !mode.starts_with("-n"))
        throw UsageError("expected -c<level>, -n<level> or -d, got \"" + mode + "\"");
    Job job = ProgramJob("jmac", args[0], args[1]);
    job.needs = kJmacNeeds;
    job.verifyChecksums = true;
    job.otherDecoders = {JmacDecoder()};
    const std::string level = JmacLevel(mode);
    job.args = {"c" + level, kInputArg, kOutputArg};
    job.marker = {"Progress: ", ProgressMarker::Number::After};
    job.failureText = "Exception"; // jmac exits 0 after a Java exception
    // Players built on FFmpeg must read what is written: where FFmpeg misreads a level (24-bit
    // audio at 5000), the next lower level it reads is written instead.
    job.checkOutput = true;
    for (int lower = std::stoi(level) - 1; lower >= 1; --lower)
        job.lowerSettings.push_back("c" + std::to_string(lower));
    return job;
}

// --- mppenc: [MpcSwitches] I O;  mppdec: S O ---------------------------------------------

constexpr Switch kMppencSwitches[] = {
    {"--thumb", V::None, "--thumb"},
    {"--radio", V::None, "--radio"},
    {"--standard", V::None, "--standard"},
    {"--xtreme", V::None, "--xtreme"},
};

// Measured: mpcenc reads 8, 16 and 24-bit PCM under a plain header, at these rates only, and
// of more than two channels encodes the first two only.
constexpr int kMpcencBits[] = {8, 16, 24};
constexpr int kMpcencRates[] = {32000, 37800, 44100, 48000};

Job Mppenc(Args args) {
    ExpectAtLeast(args, 2);
    // mpcenc asks before overwriting, and spins when standard input is closed.
    Job job = EncoderJob("mpcenc", args[args.size() - 2], args.back(), {"--overwrite"},
                         Translated(args.first(args.size() - 2), kMppencSwitches),
                         {kInputArg, kOutputArg}, {" kbps ", ProgressMarker::Number::AtStart},
                         ProgressForm::Mpc);
    job.needs = {kMpcencBits, false, kMpcencRates, true, 2};
    return job;
}

Job Mppdec(Args args) {
    ExpectCount(args, 2);
    Job job = DecoderJob("mpcdec", args[0], args[1], {kInputArg, kOutputArg});
    job.writesStraight = true;
    return job;
}

// --- speexenc: [SpxSwitches] I O;  speexdec: S O -----------------------------------------

constexpr Switch kSpeexencSwitches[] = {
    {"--quality", V::Next, "--quality", V::Next, K::Integer, {}, 0, 10},
    {"--comp", V::Next, "--comp", V::Next, K::Integer, {}, 0, 10},
    {"--nframes", V::Next, "--nframes", V::Next, K::Integer, {}, 1, 10},
    // kbit/s in the options, bit/s for speexenc; 0 is "not set".
    {"-bitrate", V::Glued, "--bitrate", V::Next, K::Integer, {}, 0, 0, 1000, true},
    {"-vbr", V::None, "--vbr"},
    {"-vad", V::None, "--vad"},
    {"-dtx", V::None, "--dtx"},
    {"-denoise", V::None, {}}, // speexenc has no denoiser
    {"-agc", V::None, {}},     // nor gain control
};

// Measured: speexenc reads 8 and 16-bit PCM under a plain header, at these rates only.
constexpr int kSpeexencBits[] = {8, 16};
constexpr int kSpeexencRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

Job Speexenc(Args args) {
    ExpectAtLeast(args, 2);
    Job job = EncoderJob("speexenc", args[args.size() - 2], args.back(), {},
                         Translated(args.first(args.size() - 2), kSpeexencSwitches),
                         {kInputArg, kOutputArg});
    job.needs = {kSpeexencBits, false, kSpeexencRates, true};
    job.writesStraight = true;
    return job;
}

// speexdec writes WAV only to a name ending in ".wav".
Job Speexdec(Args args) {
    ExpectCount(args, 2);
    return DecoderJob("speexdec", args[0], args[1], {kInputArg, kOutputArg});
}

// --- ttaenc: -e -o O I | -d S -o O (FFmpeg) ----------------------------------------------

// TTA stores no speakers. Measured: FFmpeg 5.1, which players use, names those of 4 and 6
// channels as FLAC and Vorbis do, but takes the third of three for an LFE, 7.1 for 7.1 (wide),
// 6.1 for 6.1 (back), and decodes no file of 5 channels. TTA is written in those layouts only.
constexpr uint64_t kTtaLayouts[] = {Speakers::kMono, Speakers::kStereo, Speakers::kQuad,
                                    Speakers::k51};
constexpr int kChannelsFfmpegDecodesNot = 5;

Job Ttaenc(Args args) {
    ExpectCount(args, 4);
    Job job;
    if (args[0] == "-e") {
        Expect(args[1], "-o");
        job.kind = Job::Kind::Encode;
        job.output = args[2];
        job.input = args[3];
        job.settings.codec = "tta";
        job.settings.container = "tta";
        job.settings.layouts.assign(std::begin(kTtaLayouts), std::end(kTtaLayouts));
        job.form = ProgressForm::Tta;
    } else {
        Expect(args[0], "-d");
        Expect(args[2], "-o");
        job.kind = Job::Kind::DecodeWav;
        job.input = args[1];
        job.output = args[3];
        job.wavOutput = true;
        // Unchecked, FFmpeg turns a damaged frame into noise and goes on.
        job.verifyChecksums = true;
        job.ownTtaDecoder = ReadTtaChannels(job.input) == kChannelsFfmpegDecodesNot;
    }
    return job;
}

// --- wavpack: [WvSwitches] I O;  wvunpack: S O --------------------------------------------

constexpr Switch kWavpackSwitches[] = {
    {"-f", V::None, "-f"},
    {"-h", V::None, "-h"},
    {"-b", V::Glued, "-b", V::Glued, K::Number},
    // -cc means a correction file beside the output, and the tool writes only its output.
    {"-cc", V::None, {}},
    // WavPack 5 takes -n only in hybrid mode, and has no -p.
    {"-n", V::None, "-n", V::None, K::Number, {}, 0, 0, 1, false, "-b"},
    {"-p", V::None, {}},
    {"-r", V::None, "-r"},
    {"-m", V::None, "-m"},
};

// Measured: wavpack reads integer PCM of 8 to 32 bits and 32-bit float, no 64-bit float and no
// compressed WAV (mu-law, A-law, ADPCM, GSM).
constexpr int kWavpackBits[] = {8, 16, 24, 32};

// wavpack's names of the speakers of a WAV channel mask, bit by bit.
constexpr std::string_view kWavpackSpeakers[] = {"FL",  "FR",  "FC", "LFE", "BL", "BR",
                                                 "FLC", "FRC", "BC", "SL",  "SR"};

// Measured: wavpack takes the channels of a WAV without a channel mask for the first speakers
// of WAV order (3.1 for four channels, an LFE for the fourth of five): they are named as FLAC
// and Vorbis name them.
std::optional<std::string> WavpackChannelOrder(const WavFormat& format) {
    const uint64_t mask = Speakers::Standard(format.channels);
    if (format.extensible || format.channels <= 2 || mask == 0)
        return std::nullopt;
    std::string order = "--channel-order=";
    for (size_t bit = 0; bit < std::size(kWavpackSpeakers); ++bit)
        if (mask & (uint64_t(1) << bit))
            order += std::string(kWavpackSpeakers[bit]) + ",";
    order.pop_back();
    return order;
}

// A second file name would be another input: the output goes after -o; -y answers the
// overwrite question; -z1 puts the progress into the terminal title sequence.
Job Wavpack(Args args) {
    ExpectAtLeast(args, 2);
    std::vector<std::string> fixed = {"-y", "-q", "-z1"};
    // Measured: wavpack refuses a WAV that holds other than its header states; with -i it takes
    // what there is, float kept, where a decoded copy would hold integers.
    const std::string& input = args[args.size() - 2];
    const auto format = ReadWavFormat(input);
    if (format && format->cut)
        fixed.push_back("-i");
    if (const auto order = format ? WavpackChannelOrder(*format) : std::nullopt)
        fixed.push_back(*order);
    Job job = EncoderJob("wavpack", input, args.back(), fixed,
                         Translated(args.first(args.size() - 2), kWavpackSwitches),
                         {"-o", kOutputArg, kInputArg},
                         {"% (WavPack)", ProgressMarker::Number::Before}, ProgressForm::Wv);
    job.needs = {kWavpackBits, true, {}, false, 0, true};
    return job;
}

Job Wvunpack(Args args) {
    ExpectCount(args, 2);
    return DecoderJob("wvunpack", args[0], args[1], {"-y", "-q", "-o", kOutputArg, kInputArg});
}

// --- faac: [AacSwitches] -o O I (FFmpeg);  faad: -o O S ----------------------------------

constexpr Switch kFaacSwitches[] = {
    {"-q", V::Next, "-q", V::Next, K::Integer},
    {"-b", V::Next, "-b", V::Next, K::Integer},
    {"-c", V::Next, "-c", V::Next, K::Integer},
};

// The layouts FFmpeg's AAC encoder writes that its decoder, which players use, names again
// (measured on FFmpeg 5.1: 5.0 (side), 6.1 and 7.1 (wide) read back as no layout).
constexpr uint64_t kAacLayouts[] = {
    Speakers::kMono,
    Speakers::kStereo,
    Speakers::kStereo | Speakers::LFE,
    Speakers::kStandard[2],
    Speakers::kStereo | Speakers::FC | Speakers::BC,
    Speakers::kQuad,
    Speakers::kStandard[4],
    Speakers::k51,
    Speakers::kStandard[7],
};

// faac's quality 100 gives about 64 kbit/s a channel; its -b is kbit/s a channel.
constexpr int64_t kAacBitsPerQuality = 640;
constexpr int64_t kAacMinPerChannel = 16000;
constexpr int64_t kAacMaxPerChannel = 256000;

Job Faac(Args args) {
    ExpectAtLeast(args, 3);
    Expect(args[args.size() - 3], "-o");
    Job job;
    job.kind = Job::Kind::Encode;
    job.output = args[args.size() - 2];
    job.input = args.back();
    const auto given = ReadSwitches(args.first(args.size() - 3), kFaacSwitches);
    int64_t perChannel = 100 * kAacBitsPerQuality;
    if (const GivenSwitch* q = FindGiven(given, "-q"))
        perChannel = std::stoll(q->value) * kAacBitsPerQuality;
    if (const GivenSwitch* b = FindGiven(given, "-b"))
        perChannel = std::stoll(b->value) * 1000;
    job.settings.bitRatePerChannel = std::clamp(perChannel, kAacMinPerChannel, kAacMaxPerChannel);
    if (const GivenSwitch* c = FindGiven(given, "-c"))
        job.settings.cutoffHz = static_cast<int>(std::stoll(c->value));
    job.settings.codec = "aac";
    job.settings.layouts.assign(std::begin(kAacLayouts), std::end(kAacLayouts));
    const bool mp4 = EndsWithNoCase(job.output, ".mp4") || EndsWithNoCase(job.output, ".m4a");
    job.settings.container = mp4 ? "mp4" : "adts";
    job.form = ProgressForm::Aac;
    return job;
}

// Measured: faad writes 5.1 in WAV order under a header naming the speakers, but 3, 5, 7 and 8
// channels in AAC order (centre first) under a plain header.
Job Faad(Args args) {
    ExpectCount(args, 3);
    Expect(args[0], "-o");
    // Not quiet: faad says why it failed only then.
    Job job = DecoderJob("faad", args[2], args[1], {"-o", kOutputArg, kInputArg});
    job.ffmpegForSurround = true;
    return job;
}

constexpr std::array kTools = {
    Tool{"lame", Lame},     Tool{"oggenc", Oggenc},     Tool{"oggdec", Oggdec},
    Tool{"flac", Flac},     Tool{"MAC", Mac},           Tool{"mppenc", Mppenc},
    Tool{"mppdec", Mppdec}, Tool{"speexenc", Speexenc}, Tool{"speexdec", Speexdec},
    Tool{"ttaenc", Ttaenc}, Tool{"wavpack", Wavpack},   Tool{"wvunpack", Wvunpack},
    Tool{"faac", Faac},     Tool{"faad", Faad},
};

} // namespace

std::span<const Tool> AllTools() {
    return kTools;
}

const Tool* FindTool(std::string_view name) {
    for (const Tool& tool : kTools)
        if (tool.name == name)
            return &tool;
    return nullptr;
}
