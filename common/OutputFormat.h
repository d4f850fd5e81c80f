#pragma once

// Output-format indexes: the item order of every output-format selector.
enum OutputFormat : int {
    fmtMP3 = 0,
    fmtWAV = 1,
    fmtWMA = 2,
    fmtOGG = 3,
    fmtFLAC = 4,
    fmtAPE = 5,
    fmtMPC = 6,
    fmtSPX = 7,
    fmtTTA = 8,
    fmtWV = 9,
    fmtAAC = 10,
};
inline constexpr int kOutputFormatCount = 11;
