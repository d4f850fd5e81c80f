#pragma once

#include "audioinfo/VorbisComment.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class ScratchWatch;

// Channel modes by channel count 0, 1, 2.
extern const std::array<const char*, 3> VORBIS_MODE;

// Stream information of an Ogg Speex file (an Ogg Vorbis stream is read as well) and its
// comment list.
class TSpeex {
public:
    TSpeex() { FResetData(); }

    void FResetData();
    // Raises std::system_error when the file cannot be opened.
    bool ReadFromFile(const std::filesystem::path& fileName);
    // Rewrites the comment header of a Speex stream (the packet on the second page) from
    // `VorbisComment`, keeping every other byte of the file. False, with the file unchanged,
    // when the file is not Speex or the header cannot be rewritten there. Raises
    // std::system_error when the file cannot be opened.
    bool SaveTag(const std::filesystem::path& fileName, ScratchWatch* watch = nullptr);

    std::int64_t FileSize() const { return FFileSize; }
    std::uint32_t SampleRate() const { return FSampleRate; }
    std::uint8_t Channels() const { return FChannels; }
    std::int64_t Samples() const { return FSamples; }
    std::string ChannelMode() const;
    double Duration() const;
    std::uint16_t BitRate() const;
    bool FIsValid() const;
    double FGetRatio() const;
    std::string EncoderType() const { return FIsSpeex ? "Speex" : "Ogg Vorbis"; }
    std::string EncoderVendor() const { return VorbisComment.Vendor; }
    std::string GetVendor() const { return VorbisComment.Vendor; }
    std::string EncoderVersion() const { return FIsSpeex ? FVersion : "NA"; }
    bool isEncVBR() const { return true; }

    TVorbisComment VorbisComment;

private:
    std::int64_t FFileSize = 0;
    std::uint8_t FChannels = 0;
    std::uint32_t FSampleRate = 0;
    std::uint16_t FBitRateNominal = 0;
    std::int64_t FSamples = 0;
    std::string FVersion;
    bool FIsSpeex = false;
};
