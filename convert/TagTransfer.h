#pragma once

#include "common/Tags.h"

#include <QString>

// The tags of `source`, read before its encode pass.
TagSet ReadSourceTags(const QString& source);

// Writes `tags` (with their ID3v1 record for MP3 outputs) into the finished `output` with the
// writer its extension calls for; false when writing failed or no writer fits.
bool WriteTargetTags(const QString& output, TagSet tags);
