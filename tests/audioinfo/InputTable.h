#pragma once

// The readers of outside input other than audio files: playlists, INI and language files, the
// WAV headers that the Plugins tools and the in-process WMA encoder read, and the progress the
// tools print (the engine's percentage rules, the Plugins tools' own reading, the terminal-title
// scanner). The robustness sweep (tst_inputsweep) and the fuzz targets (fuzz/) feed each entry
// damaged input; a new reader adds one line here.

#include "app/Playlists.h"
#include "convert/Commands.h"
#include "convert/WavLayout.h"
#include "platform/IniFile.h"
#include "platform/TerminalTitle.h"
#include "plugins/Progress.h"
#include "plugins/WavHeader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

struct InputEntry {
    std::string_view name;
    // A sound input of the kind, where the sweep's damage starts.
    std::string (*sample)();
    // Reads the input; must return (with any result) for every input, quickly.
    void (*take)(const std::string& bytes);
};

// A file of this process holding `bytes`, for the readers that take a path.
inline QString InputFile(const std::string& bytes, const char* suffix) {
    const QString path =
        QDir::tempPath() + QString("/sonivale-input-%1.%2").arg(getpid()).arg(suffix);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), qint64(bytes.size()));
    return path;
}

inline std::string WavSample(bool extensible) {
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string fmt = le(extensible ? 0xFFFE : 1, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) +
                      le(4, 2) + le(16, 2);
    if (extensible)
        fmt += le(22, 2) + le(16, 2) + le(3, 4) + le(1, 2) +
               std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    const std::string data(400, '\x11');
    const std::string body = "WAVEfmt " + le(std::uint32_t(fmt.size()), 4) + fmt + "LIST" +
                             le(4, 4) + "INFO" + "data" + le(std::uint32_t(data.size()), 4) + data;
    return "RIFF" + le(std::uint32_t(body.size()), 4) + body;
}

inline const InputEntry kInputs[] = {
    {"Playlist",
     [] {
         return std::string("#EXTM3U\r\n#EXTINF:12,Artist - Title\r\nmusic/a.mp3\r\n"
                            "file:///tmp/b%20c.flac\n[playlist]\nFile2=/abs/y.wav\nFile1=x.ogg\n"
                            "Title1=x\nNumberOfEntries=2\n");
     },
     [](const std::string& bytes) {
         const QString text = DecodeTextFile(QByteArray::fromStdString(bytes));
         PlaylistEntries(text, "m3u", "/music");
         PlaylistEntries(text, "PLS", "/music");
     }},
    {"IniFile",
     [] {
         return std::string("\xEF\xBB\xBFVersion=2.6\r\n[Strings]\n1=Hello\n2=%s files\n; note\n"
                            "[Options]\nMp3Bitrate=128\nflag = 1\n[ Empty ]\n");
     },
     [](const std::string& bytes) {
         const IniFile ini(InputFile(bytes, "ini"));
         ini.ReadSection("");
         for (const char* section : {"Strings", "Options"})
             for (const QString& key : ini.ReadSection(section))
                 ini.ReadInteger(section, key, 0);
         ini.ReadBool("Options", "flag", false);
     }},
    {"PluginsWavHeader", [] { return WavSample(true); },
     [](const std::string& bytes) {
         if (const auto format = ReadWavFormat(InputFile(bytes, "wav").toStdString()))
             PlainWavHeader(format->channels, format->sampleRate, format->bits,
                            uint32_t(format->dataBytes));
     }},
    {"WmaWavLayout", [] { return WavSample(false); },
     [](const std::string& bytes) {
         QFile file(InputFile(bytes, "wav"));
         if (file.open(QIODevice::ReadOnly))
             ReadWavLayout(file);
     }},
    {"PercentRules",
     [] {
         return std::string("  1234/5678  ( 24%)|  0:01/  0:05|\t[ 45.3%] [ 0m02s remaining] "
                            " 12.3  0:01.23\nEncode: 56%, 1.2x\n( 42%)|45% (WavPack)");
     },
     [](const std::string& bytes) {
         const QString text = QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
         for (int format = 0; format < kOutputFormatCount; ++format)
             ProgressFromText(format, text);
     }},
    // The first byte picks where the number stands, the text up to the first NUL is the
    // marker, and the rest is the tool's output in records.
    {"ToolProgress",
     [] { return std::string("\x00%)|\x00  1/  2 ( 24%)|  0:01\r 2/2 (50.5%)|\n", 38); },
     [](const std::string& bytes) {
         if (bytes.empty())
             return;
         const auto where = static_cast<ProgressMarker::Number>(std::uint8_t(bytes[0]) % 3);
         const std::size_t nul = bytes.find('\0', 1);
         const std::string text = bytes.substr(1, nul == std::string::npos ? 0 : nul - 1);
         const ProgressMarker marker{text, where};
         std::string_view rest(bytes);
         rest.remove_prefix(nul == std::string::npos ? bytes.size() : nul + 1);
         while (!rest.empty()) {
             const std::size_t end = rest.find_first_of("\r\n\a");
             const std::string_view record = rest.substr(0, end);
             if (IsProgressRecord(record, marker)) {
                 if (const auto percent = ReadProgress(record, marker))
                     FormatProgress(static_cast<ProgressForm>(std::uint8_t(bytes[0]) % 7),
                                    *percent);
                 MessageAfterProgress(record, "|");
             }
             rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
         }
     }},
    // The first byte gives the size of the pieces the output arrives in.
    {"TerminalTitle",
     [] {
         return std::string("\x03"
                            "abc\x1b]0;45% (WavPack)\a more \x1b]2;x\a");
     },
     [](const std::string& bytes) {
         if (bytes.empty())
             return;
         const std::size_t piece = std::uint8_t(bytes[0]) % 16 + 1;
         TerminalTitleScanner scanner;
         QByteArray title;
         for (std::size_t at = 1; at < bytes.size(); at += piece)
             scanner.Scan(bytes.data() + at, qint64(std::min(piece, bytes.size() - at)), title);
     }},
};

inline const InputEntry* FindInput(std::string_view name) {
    for (const InputEntry& entry : kInputs) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
