#pragma once

// Speaker layouts as WAV channel masks (the bits of WAVE_FORMAT_EXTENSIBLE, which FFmpeg's native
// layouts share), and how a layout is fitted to an output that names only some. Plain C++ in a
// header, for the tools that do not link FFmpeg too.

#include <array>
#include <bit>
#include <cstdint>
#include <span>

namespace Speakers {

inline constexpr uint64_t FL = 0x1;
inline constexpr uint64_t FR = 0x2;
inline constexpr uint64_t FC = 0x4;
inline constexpr uint64_t LFE = 0x8;
inline constexpr uint64_t BL = 0x10;
inline constexpr uint64_t BR = 0x20;
inline constexpr uint64_t FLC = 0x40;
inline constexpr uint64_t FRC = 0x80;
inline constexpr uint64_t BC = 0x100;
inline constexpr uint64_t SL = 0x200;
inline constexpr uint64_t SR = 0x400;
inline constexpr uint64_t TC = 0x800;
inline constexpr uint64_t TFL = 0x1000;
inline constexpr uint64_t TFC = 0x2000;
inline constexpr uint64_t TFR = 0x4000;
inline constexpr uint64_t TBL = 0x8000;
inline constexpr uint64_t TBC = 0x10000;
inline constexpr uint64_t TBR = 0x20000;

inline constexpr uint64_t kMono = FC;
inline constexpr uint64_t kStereo = FL | FR;
inline constexpr uint64_t kQuad = FL | FR | BL | BR;
inline constexpr uint64_t k51 = FL | FR | FC | LFE | BL | BR;

// The speakers FLAC and Vorbis give 1 to 8 channels that name none (as WAV without a channel
// mask): never an LFE that may be a full-range channel, save from six channels on.
inline constexpr std::array<uint64_t, 8> kStandard = {
    kMono,
    kStereo,
    FL | FR | FC,
    kQuad,
    FL | FR | FC | BL | BR,
    k51,
    FL | FR | FC | LFE | BC | SL | SR,
    FL | FR | FC | LFE | BL | BR | SL | SR,
};

// The standard speakers of `channels` channels; 0 beyond eight, where none are set.
constexpr uint64_t Standard(int channels) {
    return channels >= 1 && channels <= int(kStandard.size()) ? kStandard[size_t(channels - 1)] : 0;
}

// True when `mask` names one speaker for each of `channels` channels.
constexpr bool Names(uint64_t mask, int channels) {
    return mask != 0 && std::popcount(mask) == channels;
}

// A lone pair of surrounds is one pair whether named side or back: 5.1 and 5.1 (side) are one
// layout to the formats that name only one of them.
constexpr uint64_t Folded(uint64_t mask) {
    if ((mask & (SL | SR)) && !(mask & (BL | BR)))
        return (mask & ~(SL | SR)) | ((mask & SL) ? BL : 0) | ((mask & SR) ? BR : 0);
    return mask;
}

// The speaker of the floor (FL to SR, the only ones FFmpeg's mixing matrix places) a speaker
// mixes as: itself, or the one below a speaker overhead; 0 for a speaker of no known place.
constexpr uint64_t FloorOf(uint64_t speaker) {
    switch (speaker) {
    case TC:
    case TFC:
        return FC;
    case TFL:
        return FL;
    case TFR:
        return FR;
    case TBL:
        return BL;
    case TBC:
        return BC;
    case TBR:
        return BR;
    default:
        return speaker <= SR ? speaker : 0;
    }
}

// True when every speaker of `mask` has a place on the floor to be mixed from.
constexpr bool Mixable(uint64_t mask) {
    for (uint64_t bit = 1; bit != 0; bit <<= 1)
        if ((mask & bit) && FloorOf(bit) == 0)
            return false;
    return true;
}

// The layout a mix from `mask` is built for, as FFmpeg's matrix takes no speaker overhead, no
// lone speaker of a pair (FL FR FC LFE BL, as WavPack names five channels) and no layout without
// a front speaker: each speaker overhead as the one below it, every pair whole, and a front
// centre where no front speaker is. Speakers it adds carry nothing.
constexpr uint64_t MixedAs(uint64_t mask) {
    uint64_t floor = 0;
    for (uint64_t bit = 1; bit != 0; bit <<= 1)
        if (mask & bit)
            floor |= FloorOf(bit);
    for (const uint64_t pair : {FL | FR, BL | BR, FLC | FRC, SL | SR})
        if (floor & pair)
            floor |= pair;
    if (!(floor & (FL | FR | FC)))
        floor |= FC;
    return floor;
}

// How a layout goes into an output that holds only some.
struct Fit {
    enum class Kind {
        Same,   // held as it is (a lone pair of surrounds perhaps renamed side or back)
        Padded, // in a larger layout with each speaker in its place, the others silent
        Mixed,  // mixed into fewer speakers
    };
    Kind kind = Kind::Same;
    uint64_t mask = 0; // the layout written
};

// The layout of the speakers `mask` in an output that holds only the layouts `held` (empty: any):
// itself where held; else the smallest held layout with each of its speakers; else the held layout
// that keeps most of them, fewest channels first, the others mixed in.
constexpr Fit FitLayout(uint64_t mask, std::span<const uint64_t> held) {
    const uint64_t folded = Folded(mask);
    if (held.empty())
        return {Fit::Kind::Same, mask};
    for (uint64_t h : held)
        if (Folded(h) == folded)
            return {Fit::Kind::Same, h};
    const uint64_t* padded = nullptr;
    for (const uint64_t& h : held)
        if ((Folded(h) & folded) == folded &&
            (!padded || std::popcount(h) < std::popcount(*padded)))
            padded = &h;
    if (padded)
        return {Fit::Kind::Padded, *padded};
    const auto kept = [&](uint64_t h) { return std::popcount(Folded(h) & folded); };
    uint64_t best = held.front();
    for (uint64_t h : held)
        if (kept(h) > kept(best) ||
            (kept(h) == kept(best) && std::popcount(h) < std::popcount(best)))
            best = h;
    return {Fit::Kind::Mixed, best};
}

} // namespace Speakers
