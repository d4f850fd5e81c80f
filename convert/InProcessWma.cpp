/*
 * Converts between WMA and WAV inside the program through the audio library, reporting to a
 * WmaPassWindow whose callbacks and flag pointers may each be absent and are checked before each
 * use. DecodeWmaToWav streams decoded blocks into a WAV whose header is written with zero lengths
 * first and patched by FinishWavHeader at the end. EncodeWavToWma builds a SampleFeed, either the
 * raw data chunk of a PCM or float WAV or samples the library decodes, and EncodeFeed pushes it
 * block by block into the WMA encoder. Each pass opens its own LibrarySession and pumps events
 * after every block, so stop and skip flags set through the window are seen between blocks. A
 * failure shows a message box, writes its reason to the window's failure string and marks the file
 * failed.
 */
#include "convert/InProcessWma.h"

#include "convert/WavLayout.h"

#include "platform/AudioLibrary.h"
#include "platform/MessageBox.h"
#include "plugins/WavHeader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace {

// Bytes asked for per block, both from the decoder and from a SampleFeed.
constexpr int kBlockBytes = 20000;
constexpr uint32_t kNoSoundDevice = 0;
constexpr uint32_t kInitRate = 44100;
// The largest value a 32-bit WAV length field holds; Field clamps to 0 through this, so a file
// past it gets a capped field instead of a wrapped one.
constexpr int64_t kMaxField = 0xFFFFFFFF;

const QString kErrorCaption = QStringLiteral("Error");

using Messages = std::map<int, const char*>;

// Looked up by the library's exact error code: a code with no entry here shows no box and gives no
// message.
const Messages kInitMessages = {
    {1, "There is insufficient memory"},
    {3, "There is no available device driver. The device may already be in use"},
    {6, "The specified format is not supported by the device"},
    {21, "Could not initialize 3D support"},
    {23, "Can't convert: device is invalid"},
    {-1, "Can't convert: unknown error"},
};

const Messages kDecodeMessages = {
    {1, "There is insufficient memory"},
    {2, "The input file could not be opened"},
    {6, "The sample format is not supported by the device/drivers"},
    {8, "Init has not been successfully called"},
    {20, "One or more of the parameters are invalid"},
    {41, "The file's format is not recognised/supported"},
    {44, "There is no appropriate codec installed to decode the file.\n"
         "Try installing the latest Windows Media codecs"},
    {1000, "The WMA file can not be converted because it is protected"},
    {1001, "The Windows Media modules (v9 or above) are not installed"},
    {-1, "Cannot convert file to WAV"},
};

const Messages kEncodeMessages = {
    {33, "Could not create the file to write the WMA stream"},
    {37, "No codec could be found to support the requested sample format and bitrate"},
    {1001, "The Windows Media modules (v9 or above) are not installed"},
    {-1, "Cannot convert file to WMA"},
};

// Shows the message of the library's last error code, followed by `detail` when given; codes
// without a message show nothing. Returns the message.
QString ShowLibraryError(QWidget* parent, const Messages& messages, int code,
                         const QString& detail = {}) {
    // An unknown code returns an empty message, so Fail then records only the reason or the
    // detail.
    const auto found = messages.find(code);
    if (found == messages.end())
        return {};
    const QString message = QString::fromUtf8(found->second);
    QString text = message;
    if (!detail.isEmpty())
        text += '\n' + detail;
    ShowMessageBox(parent, text, kErrorCaption, MsgIcon::Error, MsgOk);
    return message;
}

// A null flag counts as not asked, so a window without stop or skip pointers runs a pass to its
// end.
bool Requested(const bool* flag) {
    return flag && *flag;
}

bool StopOrSkip(const WmaPassWindow& window) {
    return Requested(window.stopRequested) || Requested(window.skipRequested);
}

// The window's own pump lets a caller handle events its way; otherwise the global event loop is
// run.
void Pump(const WmaPassWindow& window) {
    if (window.pumpEvents)
        window.pumpEvents();
    else
        QCoreApplication::processEvents();
}

void MarkFailed(WmaPassWindow& window) {
    if (window.currentFileFailed)
        *window.currentFileFailed = true;
}

// Shows the library's message and fails the file with it, followed in the run's report by
// `reason`, or else by the last line of `detail` (its first may name the file): the row says
// why, not only the box.
void Fail(WmaPassWindow& window, const Messages& messages, int code, const QString& detail = {},
          const QString& reason = {}) {
    // Only the message's first line goes to the report, since one message spans two lines. For
    // example, message "Cannot convert file to WAV" with detail "x.wav\nAccess denied" and no
    // reason gives "Cannot convert file to WAV: Access denied".
    const QString message = ShowLibraryError(window.parent, messages, code, detail);
    QStringList said;
    if (!message.isEmpty())
        said << message.section('\n', 0, 0);
    // A detail with no line break is taken whole.
    if (const QString why = reason.isEmpty() ? detail.section('\n', -1) : reason; !why.isEmpty())
        said << why;
    if (window.failure)
        *window.failure = said.join(QStringLiteral(": "));
    MarkFailed(window);
}

// The library, started for one pass and freed at its end.
class LibrarySession {
public:
    // InitBass shows its own error box; Free runs only after a successful start, and copying is
    // deleted so it runs at most once.
    explicit LibrarySession(QWidget* parent) : started_(InitBass(library_, parent)) {}
    ~LibrarySession() {
        if (started_)
            library_.Free();
    }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    bool Started() const { return started_; }
    AudioLibrary& operator*() { return library_; }
    AudioLibrary* operator->() { return &library_; }

private:
    AudioLibrary library_;
    bool started_;
};

void PutLe32(QByteArray& data, int at, uint32_t value) {
    qToLittleEndian(value, data.data() + at);
}

// A negative length becomes 0 and one past the 32-bit range becomes kMaxField.
uint32_t Field(int64_t value) {
    return uint32_t(std::clamp<int64_t>(value, 0, kMaxField));
}

// Fills in the two length fields of a WAV file written with a header of `headerBytes`.
bool FinishWavHeader(QFile& wav, qint64 headerBytes) {
    // Flushed first so that size() counts every byte written.
    if (!wav.flush())
        return false;
    const int64_t length = wav.size();
    QByteArray field(4, '\0');
    // The RIFF size at offset 4 is the file length less 8; the data size sits in the header's last
    // four bytes. For a 44-byte header and a 1,000,044-byte file: 1,000,036 at offset 4 and
    // 1,000,000 at offset 40.
    PutLe32(field, 0, Field(length - 8));
    if (!wav.seek(4) || wav.write(field) != 4)
        return false;
    PutLe32(field, 0, Field(length - headerBytes));
    return wav.seek(headerBytes - 4) && wav.write(field) == 4 && wav.flush();
}

void ShowOutputSize(WmaPassWindow& window, uint64_t position) {
    if (window.setOutputSize)
        window.setOutputSize(OutputSizeText(int64_t(position)));
}

// The refresh interval of the size display, in blocks: 500 to 660.
int SizeRefreshBlocks() {
    // r1 % 2 + 5 is 5 or 6 and r2 % 11 + 100 is 100 to 110, so the product lies between 500 and
    // 660; the two calls are separate statements so their order is fixed.
    const int r1 = std::rand();
    const int r2 = std::rand();
    return (r1 % 2 + 5) * (r2 % 11 + 100);
}

// Moves the file bar to `percent` and counts the step into the run's total.
void MoveFileBar(WmaPassWindow& window, int percent) {
    // phasePercent holds the percent already counted for this pass, so moving from 30 to 45 adds
    // 15 units; the total is then doneUnits * 100 / totalUnits, skipped while totalUnits is 0.
    if (window.setFileBar)
        window.setFileBar(percent);
    if (!window.doneUnits || !window.phasePercent)
        return;
    *window.doneUnits += percent - *window.phasePercent;
    *window.phasePercent = percent;
    if (window.setTotalBar && window.totalUnits && *window.totalUnits > 0)
        window.setTotalBar(*window.doneUnits * 100 / *window.totalUnits);
}

} // namespace

// Index 0 to 7 maps to kilobits per second; any other index gives 0, which EncodeFeed hands to the
// encoder as the rate.
int WmaBitRate(int attributesIndex) {
    constexpr std::array<int, 8> kBitRates = {48, 64, 80, 96, 128, 192, 256, 320};
    if (attributesIndex < 0 || attributesIndex >= int(kBitRates.size()))
        return 0;
    return kBitRates[size_t(attributesIndex)];
}

// Mebibytes with two decimals, the locale's decimal sign and no grouping: 5,242,880 bytes gives
// "5.00 MB".
QString OutputSizeText(int64_t bytes) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QByteArray WavHeader(int channels, int sampleRate, bool eightBit, int64_t dataBytes,
                     uint32_t channelMask) {
    // With dataBytes 0, as DecodeWmaToWav writes it, both length fields are placeholders that
    // FinishWavHeader overwrites.
    QByteArray h = QByteArray::fromStdString(
        PcmWavHeader(channels, sampleRate, eightBit ? 8 : 16, channelMask, Field(dataBytes)));
    // The file's length less 8, with no pad byte: what FinishWavHeader writes.
    PutLe32(h, 4, Field(dataBytes + h.size() - 8));
    return h;
}

bool InitBass(AudioLibrary& library, QWidget* parent) {
    // On failure the box shows here; callers only mark the file failed.
    if (library.Init(kNoSoundDevice, kInitRate, 0))
        return true;
    ShowLibraryError(parent, kInitMessages, library.ErrorGetCode());
    return false;
}

void DecodeWmaToWav(WmaPassWindow& window, bool quiet, const QString& wmaPath,
                    const QString& wavPath) {
    // The library is freed when this returns, on every path below.
    LibrarySession library(window.parent);
    if (!library.Started())
        return MarkFailed(window);
    const AudioLibrary::Handle channel =
        library->WmaStreamCreateFile(wmaPath.toStdString(), 0, 0, AudioLibrary::StreamDecode);
    if (!channel)
        return Fail(window, kDecodeMessages, library->ErrorGetCode());
    library->ChannelGetLength(channel, AudioLibrary::PosByte);
    AudioLibrary::ChannelInfo info;
    library->ChannelGetInfo(channel, info);

    QFile wav(wavPath);
    // The file is removed only when open, that is when this pass created or truncated it; a file
    // that could not be opened is left alone.
    const auto fail = [&](const QString& detail) {
        if (wav.isOpen())
            wav.remove(); // only a file this pass wrote
        Fail(window, kDecodeMessages, AudioLibrary::ErrorUnknown, detail);
    };
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(wavPath + '\n' + wav.errorString());
    // Only the 8-bit flag is told apart; every other sample format gets a 16-bit header.
    const bool eightBit = info.flags & AudioLibrary::Sample8Bits;
    const QByteArray header =
        WavHeader(int(info.chans), int(info.freq), eightBit, 0, info.channelMask);
    if (wav.write(header) != header.size())
        return fail(wav.errorString());
    Pump(window);

    // The size display refreshes every refreshBlocks blocks, the count starting over after each
    // refresh.
    const int refreshBlocks = SizeRefreshBlocks();
    std::vector<char> block(kBlockBytes);
    uint64_t position = 0;
    int count = 0;
    while (library->ChannelIsActive(channel)) {
        const int32_t got = library->ChannelGetData(channel, block.data(), kBlockBytes);
        // A negative count is failure; the loop ends normally once the channel is no longer
        // active.
        if (got < 0)
            return fail(QString::fromStdString(library->ErrorDetail()));
        if (wav.write(block.data(), got) != got)
            return fail(wav.errorString());
        position = library->ChannelGetPosition(channel, AudioLibrary::PosByte);
        ++count;
        // Every block, so that the window's buttons answer at once.
        Pump(window);
        if (!quiet && count % refreshBlocks == 0) {
            ShowOutputSize(window, position);
            count = 0;
        }
        // The break comes after the block is written, and the header below is still finished, so a
        // stopped pass leaves a consistent partial WAV.
        if (StopOrSkip(window))
            break;
    }
    if (!quiet)
        ShowOutputSize(window, position);
    if (!FinishWavHeader(wav, header.size()))
        return fail(wav.errorString());
    wav.close();
}

namespace {

// Where the encoder's samples come from, block by block.
struct SampleFeed {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t flags = 0;       // the library's sample flags
    uint32_t channelMask = 0; // the speakers of the channels, in WAV order; 0: none named
    // Up to `size` bytes into `buffer`: the count, 0 at the end, -1 on failure (with error()).
    std::function<qint64(char* buffer, qint64 size)> read;
    // 0 to 100; EncodeFeed moves the bar only when this changes.
    std::function<int()> percent; // how much of the source has been read
    std::function<QString()> error;
};

// The samples of a PCM WAV as they stand in the file, which is at the start of its data.
SampleFeed PcmFeed(QFile& wav, const WavLayout& layout) {
    // At least 1 so that percent never divides by zero; the percent is of the whole file, header
    // included, so it starts above 0 and stays under 100 when chunks follow the data.
    const qint64 fileLength = std::max<qint64>(wav.size(), 1);
    SampleFeed feed;
    feed.rate = uint32_t(layout.sampleRate);
    feed.channels = uint32_t(layout.channels);
    feed.flags = layout.flags;
    feed.channelMask = layout.channelMask;
    // left confines reads to the data chunk, so trailing chunks never reach the encoder; once it
    // is 0 reads return 0 and the encode loop ends. The QFile is captured by reference and must
    // outlive the feed.
    feed.read = [&wav, left = layout.dataEnd - layout.dataStart](char* buffer,
                                                                 qint64 size) mutable {
        const qint64 got = wav.read(buffer, std::min(left, size));
        if (got > 0)
            left -= got;
        return got;
    };
    feed.percent = [&wav, fileLength] { return int(wav.pos() * 100 / fileLength); };
    feed.error = [&wav] { return wav.errorString(); };
    return feed;
}

// The samples of a WAV the encoder cannot take as they stand, decoded by the library.
SampleFeed DecodedFeed(AudioLibrary& library, AudioLibrary::Handle channel) {
    AudioLibrary::ChannelInfo info;
    library.ChannelGetInfo(channel, info);
    const uint64_t length = library.ChannelGetLength(channel, AudioLibrary::PosByte);
    SampleFeed feed;
    feed.rate = info.freq;
    feed.channels = info.chans;
    feed.flags = info.flags;
    feed.channelMask = info.channelMask;
    // An inactive channel ends the feed with 0; a negative result from ChannelGetData passes
    // through as failure.
    feed.read = [&library, channel](char* buffer, qint64 size) -> qint64 {
        if (!library.ChannelIsActive(channel))
            return 0;
        return library.ChannelGetData(channel, buffer, uint32_t(size));
    };
    feed.percent = [&library, channel, length] {
        // An unknown or zero length shows 0; the result is capped at 100.
        if (length == AudioLibrary::NoLength || length == 0)
            return 0;
        const uint64_t position = library.ChannelGetPosition(channel, AudioLibrary::PosByte);
        return int(std::min<uint64_t>(position * 100 / length, 100));
    };
    feed.error = [&library] { return QString::fromStdString(library.ErrorDetail()); };
    return feed;
}

void EncodeFeed(WmaPassWindow& window, AudioLibrary& library, const SampleFeed& feed,
                const QString& wmaPath, int attributesIndex) {
    const auto fail = [&](int code, const QString& detail) {
        Fail(window, kEncodeMessages, code, detail);
    };
    // The rate is in bits per second: index 4 gives 128 and so 128,000.
    const AudioLibrary::Handle encoder = library.WmaEncodeOpenFile(
        feed.rate, feed.channels, feed.flags, uint32_t(WmaBitRate(attributesIndex)) * 1000,
        wmaPath.toStdString(), feed.channelMask);
    if (!encoder)
        return fail(library.ErrorGetCode(), {});

    std::vector<char> block(kBlockBytes);
    // Starts at -1 so the first block always moves the bar.
    int fileBar = -1;
    for (;;) {
        const qint64 got = feed.read(block.data(), kBlockBytes);
        if (got < 0)
            return fail(AudioLibrary::ErrorUnknown, feed.error());
        if (got == 0)
            break;
        if (!library.WmaEncodeWrite(encoder, block.data(), uint32_t(got)))
            return fail(library.ErrorGetCode(), QString::fromStdString(library.ErrorDetail()));
        const int percent = feed.percent();
        if (percent != fileBar) {
            fileBar = percent;
            MoveFileBar(window, percent);
            // The encoder writes as it goes, so the file shows how far the output has grown.
            ShowOutputSize(window, uint64_t(QFileInfo(wmaPath).size()));
        }
        Pump(window);
        // A stop or skip still closes the encoder below, so the file written so far is closed by
        // the library.
        if (StopOrSkip(window))
            break;
    }
    // Reached after a stop or skip as well, and the final size shows after closing.
    if (!library.WmaEncodeClose(encoder))
        return fail(library.ErrorGetCode(), QString::fromStdString(library.ErrorDetail()));
    ShowOutputSize(window, uint64_t(QFileInfo(wmaPath).size()));
}

} // namespace

void EncodeWavToWma(WmaPassWindow& window, const QString& wavPath, const QString& wmaPath,
                    int attributesIndex) {
    LibrarySession library(window.parent);
    if (!library.Started())
        return MarkFailed(window);
    QFile wav(wavPath);
    if (!wav.open(QIODevice::ReadOnly))
        return Fail(window, kEncodeMessages, AudioLibrary::ErrorUnknown,
                    wavPath + '\n' + wav.errorString());
    // PCM and float samples go to the encoder as they stand.
    if (const std::optional<WavLayout> layout = ReadWavLayout(wav);
        layout && wav.seek(layout->dataStart))
        return EncodeFeed(window, *library, PcmFeed(wav, *layout), wmaPath, attributesIndex);
    // Closed before the library opens the same path again.
    wav.close();
    // Others (mu-law, A-law, ADPCM, GSM...) are decoded first, as every other output's tools do.
    const AudioLibrary::Handle channel = library->WavStreamCreateFile(wavPath.toStdString(), 0);
    // A codec error is told apart from an unreadable file; reason goes both into the box's detail
    // and into the report.
    if (!channel) {
        const QString what = library->ErrorGetCode() == AudioLibrary::ErrorCodec
                                 ? QStringLiteral("the WAV file's samples cannot be decoded")
                                 : QStringLiteral("the WAV file cannot be read");
        const QString detail = QString::fromStdString(library->ErrorDetail());
        const QString reason = detail.isEmpty() ? what : what + ": " + detail;
        return Fail(window, kEncodeMessages, AudioLibrary::ErrorUnknown, wavPath + '\n' + reason,
                    reason);
    }
    // DecodedFeed holds the library by reference; the session lives until this call returns.
    EncodeFeed(window, *library, DecodedFeed(*library, channel), wmaPath, attributesIndex);
}
