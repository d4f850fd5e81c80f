#pragma once

#include "common/JobOptions.h"
#include "common/OutputFormat.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

// An outside tool's command: run as an argument vector, never through a shell. `text` is its
// one-line quoted form, the one messages show.
struct ToolCommand {
    QString program;       // full path of the tool
    QStringList arguments; // without the program
    QString text;

    bool IsEmpty() const { return program.isEmpty(); }
};

// The folder of the outside tools, ending in "/": "Plugins" beside the program.
QString PluginsDir();
// Points PluginsDir elsewhere (tests); an empty folder restores the default.
void SetPluginsDir(const QString& folder);

// A file argument as it stands in a command's text: a blank and the path in double quotes.
QString FileArg(const QString& path);

// The extension of outputs of `outFormat` (".aac" or ".mp4" for AAC by `aacContainer`); empty for
// an unknown format.
QString OutputExtension(int outFormat, int aacContainer);

// The intermediate WAV of `source`: beside it, the source's name without its extension followed
// by the first number 1, 2, ... for which no such ".wav" file exists. The run makes the file
// itself from the stem (OwnedFile::CreateNumbered), so that two programs never share one.
QString IntermediateWavName(const QString& source);
// The source's path up to the last "." of its name.
QString IntermediateWavStem(const QString& source);

// The encoder command writing `output` from the WAV file `input`; empty for WAV and WMA output
// (no outside encoder) and for an unknown format.
ToolCommand BuildEncoderCommand(int outFormat, const QString& input, const QString& output,
                                const CommandOptions& options);

// The note shown before each OGG file whose switches resample to 32000 Hz instead of the rate
// chosen.
bool OggResampleNoteNeeded(const CommandOptions& options);
extern const QString OggResampleNoteCaption;
extern const QString OggResampleNoteText;
// Shows the note (information icon) when it is needed; true when it was shown.
bool ShowOggResampleNote(QWidget* parent, const CommandOptions& options);

// How the engine starts a pass: showing DecodingText or EncodingText.
enum class PassStart { Decoding, Encoding };

struct Pass {
    PassStart start = PassStart::Encoding;
    bool inProcess = false; // WMA through the audio library; `command` is empty
    ToolCommand command;
    QString input, output;
    bool parseProgress = false; // the tool's output is read for a percentage
    bool indeterminate = true;  // the file bar shows no percentage
    bool encodePending = false; // an encode pass follows this one
};

struct PassPlan {
    enum class Kind {
        None,       // unknown source extension or output format: nothing to run
        PassedOver, // a WAV source with WAV output
        Passes,     // one or two passes below
    };
    Kind kind = Kind::None;
    std::vector<Pass> passes;
};

// The passes converting `source` into `output` (named already) with `outFormat`, through the
// intermediate WAV `intermediate` where two passes are needed. The tools are chosen by the
// source's extension, but a WAV file holding MPEG audio is decoded as the MP3 it is.
PassPlan PlanPasses(const QString& source, int outFormat, const QString& output,
                    const QString& intermediate, const CommandOptions& options);

// A WAV source (of samples, not MPEG audio) to WAV output: nothing to do.
bool PassedOverFor(const QString& source, int outFormat);

// Progress units of one pass; a run's total counts the passes of its files.
inline constexpr int kUnitsPerPass = 100;
// The progress units of converting `source` to `outFormat`, from its pass plan: one pass when the
// plan has exactly one or passes the file over, or (no plan) when the output is WAV; else two.
int ProgressUnitsOf(const QString& source, int outFormat, const CommandOptions& options);

// Where the percentage of an encode pass is read from.
enum class ProgressSource { None, ConsoleOutput, ConsoleTitle };
ProgressSource ProgressSourceOf(int outFormat);

// The file bar position the percentage rule of `outFormat` reads from `text` (the newest console
// output, or the console title for WV); empty when the bar stays as it is.
std::optional<int> ProgressFromText(int outFormat, const QString& text);

// Reads a whole number as the program's number reader does: leading blanks, an optional sign,
// decimal digits and nothing else.
std::optional<int> ReadWholeNumber(const QString& text);
