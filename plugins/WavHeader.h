#pragma once

#include <atomic>
#include <string>

// Some tools (jmac) read only WAV files whose format chunk is plain PCM (format tag 1), while the
// decoders write WAVE_FORMAT_EXTENSIBLE for more than 16 bits or 2 channels.

// True when the file is a WAV of integer PCM samples under a WAVE_FORMAT_EXTENSIBLE header.
bool IsExtensiblePcmWav(const std::string& path);

// Writes a copy of such a file with a plain 16-byte PCM format chunk and only its data chunk.
// False when it cannot, or when `stop` was raised.
bool WritePlainPcmWav(const std::string& from, const std::string& to,
                      const std::atomic<bool>& stop);
