#pragma once

#include "common/JobOptions.h"
#include "convert/OutputCheck.h"

#include <QString>

// What a finished output that holds all of its source's audio says about itself where it is not
// quite what was asked: a Monkey's Audio file written at a lower compression level than asked,
// because FFmpeg (which players use) misreads that audio at the level asked; a FLAC file of 24-bit
// samples from a source that uses more, because FFmpeg reads no FLAC of more; fewer channels than
// the source's, mixed down for an encoder that takes no more; other speakers than the source's,
// where the output format names only some layouts (the source's speakers in a larger one, or
// mixed into another). Empty when there is nothing to say.
// `check` holds what the output check measured of both.
QString FormatNote(const QString& source, const QString& output, const OutputCheck& check,
                   const CommandOptions& options);
