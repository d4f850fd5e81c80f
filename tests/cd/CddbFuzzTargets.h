#pragma once

// The disc lookup's parsers of outside text, each fed with any bytes: the robustness sweep
// (tst_cddbsweep) and the fuzz targets (fuzz/) call these. Plain C++. The targets of the local
// disc database write their files into a folder of the process (LocalDbFuzzFolder).

#include "cd/CddbCore.h"
#include "cd/LocalCDDB.h"
#include "cd/TBlockFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <string_view>

// The bytes as the lines of an xmcd entry; what is read is written again and read back.
inline void FuzzXmcdEntry(std::string_view data) {
    TEntryArray lines;
    std::size_t count = 0;
    for (std::string& line : SplitStreamLines(data)) {
        if (count == lines.size())
            break;
        lines[count++] = std::move(line);
    }
    TCDInfo info;
    TLocalCDDB database;
    database.ParseCDDBString(info, lines);
    TEntryArray written;
    if (database.CreateCDDBString(info, written) == kEntryValid)
        database.ParseCDDBString(info, written);
}

// The first byte picks the request (even: a query, odd: a read) and the match the handler
// chooses; the rest is the reply body. A query that chose a match is followed by a read whose
// reply is the same body.
inline void FuzzCddbReply(std::string_view data) {
    if (data.empty())
        return;
    const auto control = static_cast<unsigned char>(data.front());
    const std::string_view body = data.substr(1);
    TCddbCore cddb;
    cddb.OnStatusMessage = [](const std::string&) {};
    cddb.OnDataExchange = [](const std::string&) {};
    cddb.OnMatch = [control](const TMatchArray&, int& rightOne) {
        rightOne = static_cast<int>(control >> 1) - 2; // -2 .. 125
    };
    cddb.CDInfo.TOC.Tracks = 2;
    cddb.CDInfo.TOC.Entries[0] = {0, 2, 0, true};
    cddb.CDInfo.TOC.Entries[1] = {2, 44, 45, true};
    cddb.CDInfo.TOC.LeadOut = {45, 33, 0, false};
    cddb.ServerType = HTTP;
    if (control % 2 == 0) {
        cddb.BeginRequest(kQuerySent);
        cddb.HandleReply(body);
        if (cddb.ReadParameters().empty())
            return;
    }
    cddb.BeginRequest(kReadSent);
    cddb.HandleReply(body);
    cddb.FormEntry();
}

// The local disc database's files, each fed with any bytes, in a folder of this process.
inline std::string LocalDbFuzzFolder() {
    static const std::string folder = [] {
        // In memory where there is such a folder: every write of the database syncs its file.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        const auto path = base / ("sonivale-localdb-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "rock");
        std::ofstream(path / "cat.idx", std::ios::binary) << "rock\r\n";
        return path.string() + "/";
    }();
    return folder;
}

// A disc of three tracks that the track index and range file targets look for.
inline TCDInfo LocalDbFuzzDisc() {
    TCDInfo info;
    info.TOC.Tracks = 3;
    info.TOC.Entries[0] = {0, 2, 0, true};
    info.TOC.Entries[1] = {4, 30, 0, true};
    info.TOC.Entries[2] = {9, 1, 12, true};
    info.TOC.LeadOut = {13, 40, 0, false};
    info.DiscID = DiscIDText(CalcDiscID(info.TOC));
    info.Category = "rock";
    return info;
}

// The bytes as a block file: searched, read by lines and in pieces, then edited.
inline void FuzzBlockFile(std::string_view data) {
    const std::string path = LocalDbFuzzFolder() + "block";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    TSearchFile file;
    file.SetFileName(path);
    if (!file.Open())
        return;
    for (const char* text : {"#FILENAME=", "\n", "L0", "xx"}) {
        file.SetFilePos(0);
        for (int i = 0; i < 64 && file.FindNext(text); ++i)
            file.SetFilePos(file.GetFilePos() + 1);
    }
    file.SetFilePos(0);
    for (int i = 0; i < 4096 && !file.Eof(); ++i)
        file.ReadLn();
    file.SetFilePos(static_cast<std::int64_t>(data.size() / 3));
    file.Read(static_cast<std::uint16_t>(data.size() % 20000));
    file.Insert(static_cast<std::int64_t>(data.size() / 2), "inserted\n");
    file.Delete(static_cast<std::int64_t>(data.size() / 4), static_cast<std::int64_t>(data.size()));
}

// The bytes as the track index of three-track discs: searched, then extended.
inline void FuzzTrackIndex(std::string_view data) {
    const std::string folder = LocalDbFuzzFolder();
    std::ofstream(folder + "03.idx", std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    TLocalCDDB database(folder);
    database.SetTolerance(0.65, 2.05, 0.85);
    const TCDInfo disc = LocalDbFuzzDisc();
    database.WriteCDData(disc);
    TMatches matches;
    database.FindMatches(disc, matches);
    database.InsertIntoIndex(folder, disc.DiscID, 'a');
    database.FindMatches(disc, matches);
}

// The bytes as a range file: an entry read from it, then one written into it.
inline void FuzzRangeFile(std::string_view data) {
    const std::string folder = LocalDbFuzzFolder();
    std::ofstream(folder + "rock/00toFF", std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    std::ofstream(folder + "03.idx", std::ios::binary | std::ios::trunc) << "L0300aab\nL033215a\n";
    TLocalCDDB database(folder);
    database.DBType = true;
    database.SetTolerance(0.65, 2.05, 0.85);
    TCDInfo disc = LocalDbFuzzDisc();
    database.ReadCDData(disc);
    TMatches matches;
    database.FindMatches(LocalDbFuzzDisc(), matches);
    database.WriteCDData(LocalDbFuzzDisc());
    database.ReadCDData(disc);
}
