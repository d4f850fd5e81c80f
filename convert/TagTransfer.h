#pragma once

#include "common/Tags.h"

#include <QString>
#include <string>

class ScratchWatch;

// The tags of `source`, read before its encode pass.
TagSet ReadSourceTags(const QString& source);

// Writes `tags` (with their ID3v1 record for MP3 outputs) into the finished `output` with the
// writer its extension calls for; false when writing failed or no writer fits. `watch`, when
// given, is told of the copy a writer makes to replace the file.
bool WriteTargetTags(const QString& output, TagSet tags, ScratchWatch* watch = nullptr);

// The value of a field that both an ID3v2 tag and its ID3v1 copy hold. ID3v1 keeps Latin-1 only
// (other characters as "?", or spelled otherwise by some writers) and cuts values short, so its
// text is taken only where the ID3v2 value is empty or is the start of it: then the ID3v2 value
// with the rest of the ID3v1 text.
std::string FullerTagValue(const std::string& id3v2, const std::string& id3v1);
