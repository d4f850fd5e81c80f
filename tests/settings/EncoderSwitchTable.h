#pragma once

#include "settings/switches/EncoderSwitches.h"

// The encoders of the switch tables, and each one's switch string from the values.
enum Encoder { Mp3, Ogg, Flac, Ape, Mpc, Spx, Wv, Aac };

// APE's string without a compression level stays "previous".
inline QString Build(Encoder e, const SwitchValues& v) {
    switch (e) {
    case Mp3:
        return BuildMp3Switches(v.mp3);
    case Ogg:
        return BuildOggSwitches(v.ogg);
    case Flac:
        return BuildFlacSwitches(v.flac);
    case Ape:
        return BuildApeSwitches(v.ape, "previous");
    case Mpc:
        return BuildMpcSwitches(v.mpc);
    case Spx:
        return BuildSpxSwitches(v.spx);
    case Wv:
        return BuildWvSwitches(v.wv);
    case Aac:
        return BuildAacSwitches(v.aac);
    }
    return {};
}
