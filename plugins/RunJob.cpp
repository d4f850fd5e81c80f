#include "plugins/RunJob.h"

#include "audioinfo/AudioContent.h"
#include "platform/spawn/OwnedFile.h"
#include "platform/spawn/Spawn.h"
#include "plugins/Output.h"
#include "plugins/SampleCheck.h"
#include "plugins/StopWatch.h"
#include "plugins/ToolAgreement.h"
#include "plugins/TtaDecoder.h"
#include "plugins/VorbisOrder.h"
#include "plugins/WavHeader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Chatter of the Debian tool kept for the end of the run (its progress goes out as it comes).
constexpr size_t kMaxChatter = 64 * 1024;
constexpr auto kTermGrace = std::chrono::seconds(2);

struct Failure {
    int code;
    std::string message;
    // Found while what failed to be written still filled the disk: the output's has no room.
    bool diskFull = false;
};

// A path an option parser would take for a switch.
std::string PathArg(const std::string& path) {
    return path.starts_with("-") ? "./" + path : path;
}

// A tool told to stop makes no new file and starts no program: its stop may come while the
// program that started it removes what it left, or while it is frozen, and what it would make
// then would outlive that.
std::optional<Failure> Stopped(StopWatch& stop) {
    if (stop.Check())
        return Failure{kExitStopped, "stopped"};
    return std::nullopt;
}

// Why `path` could not be made or written: the stop, or the system's reason.
Failure CannotWrite(const std::string& path, const StopWatch& stop) {
    if (stop.Requested())
        return Failure{kExitStopped, "stopped"};
    return Failure{kExitFailed, "cannot write \"" + path + "\": " + std::strerror(errno)};
}

fs::path OutputFolder(const Job& job) {
    const fs::path folder = fs::path(job.output).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// A new file under a hidden name in `folder` (beside the output unless given), `tail` appended;
// not Valid (errno set) when none can be made or the tool has been told to stop.
OwnedFile MakeTemporary(const Job& job, std::string_view tail, StopWatch& stop,
                        const fs::path& in = {}) {
    if (stop.Check()) {
        errno = ECANCELED;
        return {};
    }
    const fs::path output(job.output);
    const fs::path folder = in.empty() ? OutputFolder(job) : in;
    for (int number = 1;; ++number) {
        const std::string name = HiddenFileName(::getpid(), output.filename().string(),
                                                output.extension().string(), tail, number);
        OwnedFile made = OwnedFile::Create(PathArg((folder / name).string()));
        if (made.Valid() || errno != EEXIST || number == 100)
            return made;
    }
}

OwnedFile MakeTemporaryOutput(const Job& job, StopWatch& stop) {
    const bool addWav = job.wavOutput && !job.output.ends_with(".wav");
    return MakeTemporary(job, addWav ? ".wav" : "", stop);
}

// Empties `file` for a writer that may not truncate what it writes over: what is there goes,
// and the name is made anew, unless the tool has been told to stop.
bool MakeEmpty(OwnedFile& file, StopWatch& stop) {
    const std::string path = file.Path();
    file.Adopt();
    if (!file.Remove())
        return false;
    if (stop.Check())
        return false;
    file = OwnedFile::Create(path);
    return file.Valid();
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsNonEmptyFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool HoldsSamples(const std::string& wav) {
    const auto format = ReadWavFormat(wav);
    return format && format->dataBytes >= uint64_t(format->channels) * ((format->bits + 7) / 8);
}

// The Debian tool of that name on PATH, never a tool of the Plugins folder (this program).
std::string FindProgram(const std::string& name) {
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty() || dir[0] != '/' || fs::equivalent(dir, self.parent_path(), ec))
            continue;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0 && IsRegularFile(candidate) &&
            !fs::equivalent(candidate, self, ec))
            return candidate.string();
    }
    return {};
}

// Splits the child's output into records at CR, LF and BEL (the end of a title sequence). Of
// the progress records in one read only the newest is offered to the printer; a message a tool
// printed at the end of one is kept with the rest of what it said.
class RecordReader {
public:
    RecordReader(const Job& job, ProgressPrinter& printer)
        : marker_(job.marker), lastField_(job.progressLastField), printer_(printer) {}

    void Feed(std::string_view bytes) {
        for (;;) {
            const size_t end = bytes.find_first_of("\r\n\a");
            const std::string_view piece = bytes.substr(0, end);
            record_.append(piece.substr(0, kMaxRecord - std::min(kMaxRecord, record_.size())));
            if (end == std::string_view::npos)
                break;
            TakeRecord();
            bytes.remove_prefix(end + 1);
        }
        OfferNewest();
    }
    void EndRecord() {
        TakeRecord();
        OfferNewest();
    }
    const std::string& Chatter() const { return chatter_; }

private:
    static constexpr size_t kMaxRecord = 4096;

    void TakeRecord() {
        std::string_view said = record_;
        if (IsProgressRecord(record_, marker_)) {
            if (auto percent = ReadProgress(record_, marker_))
                newest_ = percent;
            said = MessageAfterProgress(record_, lastField_);
        }
        if (!said.empty() && chatter_.size() < kMaxChatter)
            chatter_.append(said).append("\n");
        record_.clear();
    }
    void OfferNewest() {
        if (newest_)
            printer_.Offer(*newest_);
        newest_.reset();
    }

    const ProgressMarker& marker_;
    std::string_view lastField_;
    ProgressPrinter& printer_;
    std::string record_;
    std::string chatter_;
    std::optional<double> newest_;
};

class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Dies with this tool; never reads the converter's input; reports into one pipe. It
        // stays in this tool's process group, so that ending the group ends it too.
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        SpawnOptions options;
        options.stdinFd = null;
        options.stdoutFd = out[1];
        options.stderrFd = out[1];
        options.parentDeathSignal = SIGKILL;
        pid_ = null < 0 ? -1 : SpawnProcess(program.c_str(), argv.data(), options);
        const int err = errno;
        if (null >= 0)
            ::close(null);
        ::close(out[1]);
        if (pid_ < 0)
            ::close(out[0]);
        else
            output_ = out[0];
        errno = err;
    }
    ~Child() {
        if (output_ >= 0)
            ::close(output_);
        if (pid_ > 0 && !reaped_)
            Stop();
    }
    bool Started() const { return pid_ > 0; }
    int Output() const { return output_; }
    void CloseOutput() {
        ::close(output_);
        output_ = -1;
    }

    // The exit status, or -1 when the child was killed by a signal.
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Stop() {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
};

// What the Debian tool said, the descriptor path it wrote through (DescriptorPath) named as
// the output it stands for.
std::string Shown(std::string said, const std::string& output, const std::string& shown) {
    if (!output.starts_with("/proc/"))
        return said;
    for (size_t at = said.find(output); at != std::string::npos;
         at = said.find(output, at + shown.size()))
        said.replace(at, output.size(), shown);
    return said;
}

// Runs the Debian tool of `job` with `args`, `input` and `output` in place of the file
// arguments.
std::optional<Failure> RunTool(const Job& job, std::vector<std::string> args,
                               const std::string& input, const std::string& output,
                               StopWatch& stop) {
    const std::string program = FindProgram(job.program);
    if (program.empty())
        return Failure{kExitFailed, "the program \"" + job.program + "\" is not installed"};
    for (std::string& a : args)
        if (a == kOutputArg)
            a = output;
        else if (a == kInputArg)
            a = PathArg(input);
    if (auto stopped = Stopped(stop))
        return stopped;
    Child child(program, args);
    if (!child.Started())
        return Failure{kExitFailed, "cannot start " + program + ": " + std::strerror(errno)};

    ProgressPrinter printer(job.form);
    RecordReader reader(job, printer);
    while (child.Output() >= 0) {
        pollfd fds[3] = {
            {child.Output(), POLLIN, 0}, {stop.WakeFd(), POLLIN, 0}, {stop.InputFd(), POLLIN, 0}};
        if (::poll(fds, 3, printer.MillisUntilDue()) < 0 && errno != EINTR)
            break;
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
            stop.ReadInput();
        if (stop.Requested()) {
            child.Stop();
            return Failure{kExitStopped, "stopped"};
        }
        printer.PrintDue();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::read(child.Output(), buffer, sizeof buffer);
            if (n > 0)
                reader.Feed({buffer, static_cast<size_t>(n)});
            else if (n == 0 || errno != EINTR)
                child.CloseOutput();
        }
    }
    reader.EndRecord();
    const int status = child.Wait();
    if (stop.Requested())
        return Failure{kExitStopped, "stopped"};
    WriteError(Shown(reader.Chatter(), output, job.output));
    if (status != 0)
        return Failure{kExitFailed,
                       job.program + " failed (exit status " + std::to_string(status) + ")"};
    if (!job.failureText.empty() && reader.Chatter().find(job.failureText) != std::string::npos)
        return Failure{kExitFailed, job.program + " reported a failure"};
    // jmac and faad report success even when they wrote nothing; oggdec writes no raw samples
    // when it finds no audio.
    if (!IsNonEmptyFile(output))
        return Failure{kExitFailed, job.program + (job.vorbisSamples ? " decoded no audio"
                                                                     : " wrote no output")};
    // lame exits 0 with a bare header after finding no audio in its input.
    if (job.wavOutput && !job.vorbisSamples && !HoldsSamples(output))
        return Failure{kExitFailed, job.program + " decoded no audio"};
    return std::nullopt;
}

// Decodes the input of `job` into `output` with its other decoders in turn, after FFmpeg failed
// on it for `failure`.
std::optional<Failure> DecodeOtherWays(const Job& job, OwnedFile& output,
                                       std::optional<Failure> failure, StopWatch& stop) {
    for (const Job& other : job.otherDecoders) {
        if (!failure || failure->code != kExitFailed)
            break;
        WriteError("FFmpeg cannot decode \"" + job.input + "\" (" + failure->message +
                   "); decoding it with " + other.program + "\n");
        const std::string path = output.Path();
        if (!MakeEmpty(output, stop)) // what FFmpeg wrote of it
            return CannotWrite(path, stop);
        failure = RunTool(other, other.args, job.input, output.Path(), stop);
    }
    return failure;
}

// The temporary folder, as the program finds it.
fs::path TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? fs::path(dir) : fs::path("/tmp");
}

// Free bytes on the disk of `path` for this process, and its device; nothing when unknown.
std::optional<std::pair<std::uint64_t, dev_t>> DiskOf(const fs::path& path) {
    struct statvfs disk {};
    struct stat st {};
    if (::statvfs(path.c_str(), &disk) != 0 || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const auto blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    return std::pair(std::uint64_t(blocks) * disk.f_frsize, st.st_dev);
}

// About how large the WAV made from the input for the Debian tool becomes (rounded up), from
// the length its header states; 32 times the input where that is not known.
std::uint64_t CopyBytes(const Job& job) {
    std::error_code ec;
    const std::uint64_t inputBytes = fs::file_size(job.input, ec);
    const std::optional<TStreamLength> stream =
        MeasureStream(job.input, RecogniseContent(job.input));
    const std::int64_t samples = !stream ? -1 : std::max(stream->Stated, stream->Present);
    if (samples < 0 || stream->SampleRate == 0)
        return (ec ? 0 : inputBytes) * 32;
    const ToolWav wav = ToolWavFor(job.needs, {16, false, int(stream->SampleRate)});
    const std::uint64_t frames =
        std::uint64_t(samples) * std::max(1, wav.sampleRate) / stream->SampleRate + 1;
    const std::uint64_t channels = stream->Channels ? stream->Channels : 8;
    return frames * channels * 4 + 4096;
}

// The input the Debian tool gets: a WAV it reads made from the input where it cannot read that
// (removed with the object). It goes into the temporary folder where that is on another disk with
// room for it, so that it takes none of the output's; else beside the output.
class ToolInput {
public:
    ToolInput(const Job& job, StopWatch& stop) : path_(job.input) {
        // A decoder, and lame re-encoding an MP3, read their own format as it stands: an MP3 in
        // a WAV wrapper is lame's MP3, not a WAV of compressed samples.
        if (job.wavOutput || job.readsInput)
            return;
        const WavInput input = ReadWavInput(job.input);
        if (TakesAsIs(job.needs, input))
            return;
        const fs::path temp = TemporaryFolder();
        const auto tempDisk = DiskOf(temp);
        const auto outputDisk = DiskOf(OutputFolder(job));
        if (tempDisk && (!outputDisk || tempDisk->second != outputDisk->second)) {
            const std::uint64_t bytes = CopyBytes(job);
            const bool room = tempDisk->first >= bytes + bytes / 8 + (std::uint64_t(8) << 20);
            if (room && Write(job, input, temp, stop))
                return;
            // A decoding that failed fails the job; a temporary folder where no file can be made,
            // or whose disk filled meanwhile, leaves the copy to the output's folder.
            if (room && copy_.Valid() && !diskFull_)
                return;
            Discard();
        }
        Write(job, input, OutputFolder(job), stop);
    }
    ~ToolInput() { Discard(); }
    ToolInput(const ToolInput&) = delete;
    ToolInput& operator=(const ToolInput&) = delete;
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }
    // The copy failed for want of room on its disk, the output's.
    bool DiskFull() const { return diskFull_; }

private:
    // Makes the copy in `folder`; false, with the error, when it fails.
    bool Write(const Job& job, const WavInput& input, const fs::path& folder, StopWatch& stop) {
        copy_ = MakeTemporary(job, kInputCopyTail, stop, folder);
        if (!copy_.Valid()) {
            error_ = std::strerror(errno);
            diskFull_ = errno == ENOSPC;
            return false;
        }
        stop.WatchInputInBackground();
        std::optional<Failure> failure;
        // A WAV has no checksums, and a sample cut in half at its end is no error.
        const bool verify = job.verifyChecksums && !input.isWav;
        if (!WriteToolWav(job.input, copy_.Path(), job.needs, verify, stop.Flag(), error_))
            failure = Failure{stop.Requested() ? kExitStopped : kExitFailed,
                              error_.empty() ? "cannot convert the input" : error_};
        // The other decoders read their own formats (jmac APE), never a WAV.
        if (!input.isWav)
            failure = DecodeOtherWays(job, copy_, failure, stop);
        error_ = failure ? failure->message : std::string();
        // While what was written of it still fills the disk.
        diskFull_ = failure && failure->code == kExitFailed && copy_.Folder().NoSpaceLeft();
        path_ = copy_.Path();
        return !failure;
    }
    void Discard() {
        copy_.Adopt(); // what the last writer left under its name
        copy_.Remove();
    }

    std::string path_;
    OwnedFile copy_;
    std::string error_;
    bool diskFull_ = false;
};

// Encodes again with the next lower setting while FFmpeg does not decode the output to the
// input's samples.
std::optional<Failure> CheckOutput(const Job& job, const std::string& input,
                                   const std::string& output, StopWatch& stop) {
    stop.WatchInputInBackground(); // the decoding polls nothing
    std::vector<std::string> args = job.args;
    for (size_t next = 0;; ++next) {
        const std::string mismatch = SampleMismatch(input, output, stop.Flag());
        if (stop.Requested())
            return Failure{kExitStopped, "stopped"};
        if (mismatch.empty())
            return std::nullopt;
        const std::string wrote = "FFmpeg does not read what " + job.program + " " + args[0] +
                                  " wrote (" + mismatch + ")";
        if (next == job.lowerSettings.size())
            return Failure{kExitFailed, wrote};
        args[0] = job.lowerSettings[next];
        WriteError(wrote + "; encoding again with " + args[0] + "\n");
        if (auto failure = RunTool(job, args, input, output, stop))
            return failure;
    }
}

// Runs a decoder that writes raw samples in Vorbis channel order, and puts them into the WAV
// `output` in WAV order.
std::optional<Failure> DecodeVorbis(const Job& job, const std::string& input,
                                    const std::string& output, StopWatch& stop) {
    // oggdec stops where a chained file changes its form, and says so only in a message.
    if (const std::string leftOut = ChainsOggdecLeavesOut(input); !leftOut.empty())
        return Failure{kExitFailed, leftOut};
    OwnedFile raw = MakeTemporary(job, "~samples.raw", stop);
    if (!raw.Valid())
        return CannotWrite(job.output, stop);
    std::optional<Failure> failure = RunTool(job, job.args, input, raw.Path(), stop);
    const std::optional<VorbisStream> stream = ReadVorbisStream(input);
    if (!failure && !stream)
        failure = Failure{kExitFailed, "\"" + job.input + "\" holds no Ogg Vorbis stream"};
    if (!failure)
        failure = Stopped(stop);
    if (!failure) {
        stop.WatchInputInBackground();
        std::string error;
        if (!WavFromVorbisSamples(raw.Path(), *stream, output, stop.Flag(), error))
            failure = Failure{stop.Requested() ? kExitStopped : kExitFailed, error};
    }
    raw.Adopt(); // what the decoder left under its name
    raw.Remove();
    return failure;
}

std::optional<Failure> RunFfmpeg(const Job& job, const OwnedFile& temp, StopWatch& stop);
bool FfmpegReadsSurround(const std::string& input);

// True when the decoder's WAV holds more than two channels under a plain header.
bool SurroundUnnamed(const std::string& wav) {
    const std::optional<WavFormat> format = ReadWavFormat(wav);
    return format && format->channels > 2 && !format->extensible;
}

// Decodes the input of `job` into `temp` with FFmpeg instead of the Debian tool, saying why.
std::optional<Failure> DecodeWithFfmpeg(const Job& job, OwnedFile& temp, StopWatch& stop,
                                        const std::string& why) {
    WriteError(job.program + " " + why + "; decoding \"" + job.input + "\" with FFmpeg\n");
    if (!MakeEmpty(temp, stop))
        return CannotWrite(job.output, stop);
    Job decode = job;
    decode.kind = Job::Kind::DecodeWav;
    return RunFfmpeg(decode, temp, stop);
}

// Runs the Debian tool of `job` writing `output`, on input it reads.
std::optional<Failure> RunProgramInto(const Job& job, const std::string& output, StopWatch& stop) {
    if (FindProgram(job.program).empty())
        return Failure{kExitFailed, "the program \"" + job.program + "\" is not installed"};
    const ToolInput input(job, stop);
    if (stop.Requested())
        return Failure{kExitStopped, "stopped"};
    if (!input.Error().empty())
        return Failure{kExitFailed,
                       "cannot make \"" + job.input + "\" into a WAV file for " + job.program +
                           ": " + input.Error(),
                       input.DiskFull()};
    std::optional<Failure> failure = job.vorbisSamples
                                         ? DecodeVorbis(job, input.Path(), output, stop)
                                         : RunTool(job, job.args, input.Path(), output, stop);
    if (!failure && job.checkOutput)
        failure = CheckOutput(job, input.Path(), output, stop);
    return failure;
}

std::optional<Failure> RunProgram(const Job& job, OwnedFile& temp, StopWatch& stop) {
    std::optional<Failure> failure = RunProgramInto(job, temp.Path(), stop);
    if (!job.ffmpegForSurround)
        return failure;
    if (!failure && SurroundUnnamed(temp.Path()))
        return DecodeWithFfmpeg(job, temp, stop, "put the channels in an order of its own");
    // faad opens no AAC file of four or seven channels as FFmpeg writes them. Only surround is
    // given to FFmpeg: a stereo file faad refuses is damaged, and stays refused.
    if (failure && failure->code == kExitFailed && FfmpegReadsSurround(job.input) &&
        !DecodeWithFfmpeg(job, temp, stop, "could not decode this surround file"))
        return std::nullopt;
    return failure;
}

#ifdef SONIVALE_PLUGINS_LIGHT
// This build runs only the Debian tools: FFmpeg jobs go to the program that links FFmpeg.
std::optional<Failure> RunFfmpeg(const Job&, const OwnedFile&, StopWatch&) {
    return Failure{kExitFailed, "FFmpeg work needs " + std::string(kFfmpegProgram)};
}
bool FfmpegReadsSurround(const std::string&) {
    return false;
}
#else
bool FfmpegReadsSurround(const std::string& input) {
    AudioCodec::PcmFormat format;
    return AudioCodec::ProbeFormat(input, format) && format.channels > 2;
}

std::optional<Failure> RunFfmpeg(const Job& job, const OwnedFile& temp, StopWatch& stop) {
    if (auto stopped = Stopped(stop))
        return stopped;
    stop.WatchInputInBackground();
    ProgressPrinter printer(job.form);
    AudioCodec::Control control;
    control.cancel = &stop.Flag();
    control.verifyChecksums = job.verifyChecksums;
    control.onProgress = [&](const AudioCodec::Progress& p) { printer.Offer(p.fraction * 100); };
    const AudioCodec::Result result =
        job.kind == Job::Kind::DecodeWav
            ? AudioCodec::DecodeToWav(job.input, temp.Path(), control)
            : AudioCodec::Encode(job.input, temp.Path(), job.settings, control);
    if (result)
        return std::nullopt;
    if (result.status == AudioCodec::Status::Cancelled)
        return Failure{kExitStopped, "stopped"};
    return Failure{kExitFailed, DecodeFailure(job.input, result)};
}
#endif

// Decodes the TTA input of `job` into `temp` with the tool's own decoder.
std::optional<Failure> DecodeTta(const Job& job, const OwnedFile& temp, StopWatch& stop) {
    stop.WatchInputInBackground();
    const std::string error = DecodeTtaToWav(job.input, temp.Path(), stop.Flag());
    if (error.empty())
        return std::nullopt;
    if (stop.Requested())
        return Failure{kExitStopped, "stopped"};
    return Failure{kExitFailed, "decoding failed (" + error + ")"}; // as FFmpeg's decoding says it
}

// No room is left on the disk of the output: looked at while what was written of it still fills
// the disk, since the tools' words for that vary and some say nothing of it.
bool NoSpaceLeftFor(const Job& job, const OwnedFile& temp) {
    if (temp.Valid())
        return temp.Folder().NoSpaceLeft();
    const fs::path folder = fs::path(job.output).parent_path();
    return HeldFolder(folder.empty() ? "." : folder.string()).NoSpaceLeft();
}

// The file `path` when the program that started this tool names it in `pathVariable` and
// `identityVariable`, taken as it was made. Not Valid when it is not named, or when the file
// named is no longer that very file in that very folder (`named` then says so).
OwnedFile HandedOver(const std::string& path, const char* pathVariable,
                     const char* identityVariable, bool& named) {
    const char* given = std::getenv(pathVariable);
    const char* identity = std::getenv(identityVariable);
    named = given && identity && path == given;
    if (!named)
        return {};
    const std::string expected = identity;
    return OwnedFile::Take(path, &expected);
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens the regular file `file` in its held folder, no link followed, only while its name holds
// that very file; -1 else.
int OpenVerified(const OwnedFile& file, int access) {
    if (!file.Valid())
        return -1;
    const int fd = ::openat(file.Folder().Fd(), file.Name().c_str(),
                            access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const FileKey key = file.Key();
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == key.dev &&
        st.st_ino == key.ino)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A path by which the Debian tool opens the file this process holds as `fd`, whatever names
// it has: it never goes through a name that could be given another file.
std::string DescriptorPath(int fd) {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
}

Failure NoLongerMadeFor(const Job& job) {
    return Failure{kExitFailed,
                   "cannot write \"" + job.output + "\": it is no longer the file made for it"};
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the next piece of `in`, from `at`, to the end of `out`: in the kernel where it can,
// else through `buffer` (made when first needed). Bytes copied, 0 at the end, -1 (errno set).
ssize_t CopyPiece(int in, int out, off_t at, std::vector<char>& buffer, bool& inKernel) {
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    if (inKernel) {
        loff_t from = at;
        ssize_t n;
        do
            n = ::copy_file_range(in, &from, out, nullptr, kPiece, 0);
        while (n < 0 && errno == EINTR);
        if (n >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return n;
        inKernel = false;
    }
    buffer.resize(kPiece);
    ssize_t n;
    do
        n = ::pread(in, buffer.data(), buffer.size(), at);
    while (n < 0 && errno == EINTR);
    return n > 0 && !WriteAll(out, buffer.data(), size_t(n)) ? -1 : n;
}

// Whether the disk of `fd` has room for `bytes` more, with some to spare.
bool RoomFor(int fd, off_t bytes) {
    constexpr std::uint64_t kSpare = std::uint64_t(64) << 20;
    struct statvfs disk {};
    return ::fstatvfs(fd, &disk) == 0 &&
           std::uint64_t(disk.f_bavail) * disk.f_frsize >= std::uint64_t(bytes) + kSpare;
}

// Puts what `from` holds into `into`, a file the program made for the output, in place: no
// other file ever takes that one's name, so what the program and its guard know of it stays
// true at every moment. A file system that shares blocks between files takes them all at once;
// elsewhere, when the disk is short of room for a second copy, each piece of `from` is given
// back once it is copied, so that the disk never needs room for the two. (Giving back makes the
// file system write the piece out first: too slow to do for every file.)
std::optional<Failure> FillReserved(const OwnedFile& into, const OwnedFile& from, const Job& job,
                                    StopWatch& stop) {
    const Descriptor out(OpenVerified(into, O_WRONLY));
    if (out.fd < 0)
        return NoLongerMadeFor(job);
    // What the tool wrote is read, and given back, only as the very file made for it.
    const Descriptor in(OpenVerified(from, O_RDWR));
    if (in.fd < 0)
        return Failure{kExitFailed, "cannot read what was written for \"" + job.output +
                                        "\": it is no longer the file made for it"};
    if (::ftruncate(out.fd, 0) != 0)
        return CannotWrite(job.output, stop);
    if (::ioctl(out.fd, FICLONE, in.fd) == 0)
        return std::nullopt;
    struct stat written {};
    const bool giveBack = ::fstat(in.fd, &written) != 0 || !RoomFor(out.fd, written.st_size);
    std::vector<char> piece;
    bool inKernel = true;
    for (off_t done = 0;;) {
        if (auto stopped = Stopped(stop))
            return stopped;
        const ssize_t n = CopyPiece(in.fd, out.fd, done, piece, inKernel);
        if (n == 0)
            return std::nullopt;
        if (n < 0)
            return CannotWrite(job.output, stop);
        if (giveBack)
            ::fallocate(in.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, done, n);
        done += n;
    }
}

// An output no file was made for: what the writers left under the hidden name takes its name.
std::optional<Failure> RenameToOutput(const Job& job, OwnedFile& temp) {
    temp.Adopt();
    if (temp.RenameTo(fs::path(job.output).filename().string()))
        return std::nullopt;
    return Failure{kExitFailed, "cannot write \"" + job.output + "\": " + std::strerror(errno)};
}

// The Debian tool writes into the file made for the output itself, through this process's
// descriptor of it; on failure what it wrote goes again, once the disk has been looked at.
std::optional<Failure> RunStraight(const Job& job, const OwnedFile& reserved, StopWatch& stop) {
    const Descriptor held(OpenVerified(reserved, O_RDWR));
    if (held.fd < 0)
        return NoLongerMadeFor(job);
    struct stat made {};
    if (::fstat(held.fd, &made) != 0)
        return CannotWrite(job.output, stop);
    std::optional<Failure> failure = RunProgramInto(job, DescriptorPath(held.fd), stop);
    // flac gives its output the permissions and times of its input: the file keeps its own
    // permissions, and the time it was written.
    if (!failure &&
        (::fchmod(held.fd, made.st_mode & 07777) != 0 || ::futimens(held.fd, nullptr) != 0))
        failure = CannotWrite(job.output, stop);
    if (failure) {
        failure->diskFull =
            failure->diskFull || (failure->code == kExitFailed && reserved.Folder().NoSpaceLeft());
        if (::ftruncate(held.fd, 0) != 0 && !failure->diskFull)
            failure->message += std::string("; ") + std::strerror(errno);
    }
    return failure;
}

} // namespace

int RunJob(const Job& job, std::string_view tool) {
    StopWatch stop;
    std::optional<Failure> failure;
    bool inputNamed = false, outputNamed = false;
    OwnedFile orphan = HandedOver(job.input, kIntermediateInputVariable,
                                  kIntermediateIdentityVariable, inputNamed);
    const OwnedFile reserved =
        HandedOver(job.output, kReservedOutputVariable, kReservedIdentityVariable, outputNamed);
    OwnedFile temp;
    const bool straight = job.writesStraight && reserved.Valid();
    if (!IsRegularFile(job.input))
        failure = Failure{kExitFailed, "cannot read \"" + job.input + "\""};
    else if (outputNamed && !reserved.Valid())
        failure = NoLongerMadeFor(job);
    else if (straight)
        failure = RunStraight(job, reserved, stop);
    else if (temp = MakeTemporaryOutput(job, stop); !temp.Valid())
        failure = CannotWrite(job.output, stop);
    else if (job.kind == Job::Kind::Program)
        failure = RunProgram(job, temp, stop);
    else if (job.ownTtaDecoder)
        failure = DecodeTta(job, temp, stop);
    else
        failure = DecodeOtherWays(job, temp, RunFfmpeg(job, temp, stop), stop);
    // Some tools say nothing of an empty input, or only their banner.
    if (failure && failure->code == kExitFailed && IsRegularFile(job.input) &&
        !IsNonEmptyFile(job.input))
        failure->message = "the input file is empty";
    // A stop that came as the work ended (the program died meanwhile) still stops it.
    if (!failure && stop.Requested())
        failure = Failure{kExitStopped, "stopped"};
    // Before the file made for the output is let go: a tool that removes what it wrote leaves
    // it filling the disk while it is held.
    const bool diskFull = failure && failure->code == kExitFailed &&
                          (failure->diskFull || (!straight && NoSpaceLeftFor(job, temp)));
    if (!failure && !straight)
        failure =
            reserved.Valid() ? FillReserved(reserved, temp, job, stop) : RenameToOutput(job, temp);
    if (stop.HungUp())
        orphan.Remove();
    temp.Adopt();  // what the writers left under its name
    temp.Remove(); // unless it became the output
    if (failure) {
        if (diskFull)
            failure->message = "no space is left on the disk of \"" + job.output + "\"";
        WriteError(std::string(tool) + ": " + failure->message + "\n");
        return failure->code;
    }
    return kExitOk;
}
