#pragma once

// How the program tells a Plugins tool that its input is an intermediate file of the program's
// own (the WAV between a decode and an encode, a track read from a CD): should the program die
// while the tool reads it, nobody else is left to remove it, so the tool does. The program's
// death reaches its tools as SIGHUP (the other end has hung up); a stop is SIGTERM or "exit".

// The input's path, exactly as the tool is given it.
inline constexpr const char* kIntermediateInputVariable = "SONIVALE_INTERMEDIATE_INPUT";
