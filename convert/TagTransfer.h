#pragma once

#include <QString>

// Which tag the last source read gave: -1 none, 0 ID3v1 and ID3v2, 1 ID3v1 only, 2 ID3v2 only,
// 3 Ogg Vorbis comments, 4 APE tag, 5 FLAC Vorbis comments, 6 WMA attributes.
extern int TagSourceKind;

// Fills Tags, TagsV1 and TagSourceKind from `source`, before its encode pass.
void ReadSourceTags(const QString& source);

// Writes Tags (and TagsV1 for MP3 outputs) into the finished `output` with the writer its
// extension calls for; false when writing failed or no writer fits.
bool WriteTargetTags(const QString& output);
