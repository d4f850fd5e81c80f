#pragma once

// The disc lookup's parsers of outside text, each fed with any bytes: the robustness sweep
// (tst_cddbsweep) and the fuzz targets (fuzz/) call these. Plain C++.

#include "cd/CddbCore.h"
#include "cd/LocalCDDB.h"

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
