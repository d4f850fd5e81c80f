/*
 * Turns the tables of outside tools into runnable commands and plans how each source file becomes
 * its output. Encoder rows, indexed by output format, and source rows, found by extension,
 * describe a command as a list of parts. MakeCommand walks those parts in order through
 * CommandWriter, which builds the argument vector and the quoted one-line text side by side.
 * PlanPasses picks one of three plans: a single encode or decode, a one-pass re-encode to the
 * source's own format, or a decode into the intermediate WAV followed by an encode from it.
 * ProgressUnitsOf derives a file's progress units from the same plan.
 */
#include "convert/Commands.h"

#include "audioinfo/AudioContent.h"
#include "common/Shared.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

// Everything the program knows about the outside tools' arguments and progress texts is in the
// tables of this file.

namespace {

// One piece of a command after the tool's name.
enum class Tok {
    Text,        // literal switches, as they stand in the one-line text
    Switches,    // the switch string of the format
    Source,      // S
    Input,       // I: S for a WAV source, T otherwise
    Output,      // O
    Temp,        // T
    OutputNamed, // the text directly followed by the quoted O, as one argument
    ApeLevel,    // the text directly followed by the re-encode level of cmbApeConvert
};

// `text` is read only by Text, OutputNamed and ApeLevel parts; the file parts take their paths
// from Files.
struct Part {
    Tok tok;
    const char* text = "";
};

// MakeCommand returns an empty command for a line with a null tool, which is how the WAV and WMA
// rows say that no outside tool runs.
struct ToolLine {
    const char* tool = nullptr; // none: no outside tool
    std::vector<Part> parts;
};

// Shorthands for the parts that carry no text, used to keep the tables short.
const Part S{Tok::Source}, I{Tok::Input}, O{Tok::Output}, T{Tok::Temp}, Sw{Tok::Switches};
Part Lit(const char* text) {
    return {Tok::Text, text};
}

struct EncoderRow {
    const char* extension;
    QString CommandOptions::*switches; // null: the tool takes none
    ToolLine line;
};

// By output-format index.
const EncoderRow& Encoder(int outFormat) {
    // The row order must follow the output-format indices, since the array is indexed by them
    // directly; the WAV and WMA rows have no tool.
    static const EncoderRow rows[kOutputFormatCount] = {
        {".mp3", &CommandOptions::mp3Switches, {"lame", {Sw, I, O}}},
        {".wav", nullptr, {}},
        {".wma", nullptr, {}},
        {".ogg", &CommandOptions::oggSwitches, {"oggenc", {Sw, I, Lit(" -o"), O}}},
        {".flac",
         &CommandOptions::flacSwitches,
         {"flac", {{Tok::OutputNamed, " --output-name="}, Sw, I}}},
        {".ape", &CommandOptions::apeSwitches, {"MAC", {I, O, Sw}}},
        {".mpc", &CommandOptions::mpcSwitches, {"mppenc", {Sw, I, O}}},
        {".spx", &CommandOptions::spxSwitches, {"speexenc", {Sw, I, O}}},
        {".tta", nullptr, {"ttaenc", {Lit(" -e -o"), O, I}}},
        {".wv", &CommandOptions::wvSwitches, {"wavpack", {Sw, I, O}}},
        {".aac", &CommandOptions::aacSwitches, {"faac", {Lit(" "), Sw, Lit(" -o "), O, I}}},
    };
    // There is no bounds check here; every caller checks ValidFormat first.
    return rows[outFormat];
}

// A Wav source is given to the encoder as it stands, a Wma source is decoded in-process, and a
// Tool source uses the row's command lines.
enum class SourceKind { Tool, Wav, Wma };

struct SourceRow {
    QStringList extensions;
    SourceKind kind = SourceKind::Tool;
    // Compared with the output format in PlanPasses; -1 never matches a valid format, so those
    // sources never take the one-pass re-encode.
    int ownFormat = -1;  // re-encoded in one pass to this format
    ToolLine toWav;      // one pass to WAV output
    ToolLine sameFormat; // one pass to its own format
    ToolLine decode;     // into the intermediate WAV
};

const std::vector<SourceRow>& SourceRows() {
    static const std::vector<SourceRow> rows = {
        {{".mp3"},
         SourceKind::Tool,
         fmtMP3,
         {"lame", {Lit(" --decode"), S, O}},
         {"lame", {Sw, S, O}},
         {"lame", {Lit(" --decode"), S, T}}},
        {{".wav"}, SourceKind::Wav, -1, {}, {}, {}},
        {{".wma"}, SourceKind::Wma, -1, {}, {}, {}},
        {{".ogg"},
         SourceKind::Tool,
         -1,
         {"oggdec", {S, Lit(" -w"), O}},
         {},
         {"oggdec", {S, Lit(" -w"), T}}},
        {{".flac", ".fla"},
         SourceKind::Tool,
         fmtFLAC,
         {"flac", {Lit(" -d"), {Tok::OutputNamed, " --output-name="}, S}},
         {"flac", {{Tok::OutputNamed, " --output-name="}, Sw, S}},
         {"flac", {Lit(" -d"), S, Lit(" -o"), T}}},
        {{".ape"},
         SourceKind::Tool,
         fmtAPE,
         {"MAC", {S, O, Lit(" -d")}},
         {"MAC", {S, O, {Tok::ApeLevel, " -n"}}},
         {"MAC", {S, T, Lit(" -d")}}},
        {{".mpc"}, SourceKind::Tool, -1, {"mppdec", {S, O}}, {}, {"mppdec", {S, T}}},
        {{".spx"}, SourceKind::Tool, -1, {"speexdec", {S, O}}, {}, {"speexdec", {S, T}}},
        {{".tta"},
         SourceKind::Tool,
         -1,
         {"ttaenc", {Lit(" -d"), S, Lit(" -o"), O}},
         {},
         {"ttaenc", {Lit(" -d"), S, Lit(" -o"), T}}},
        {{".wv"}, SourceKind::Tool, -1, {"wvunpack", {S, O}}, {}, {"wvunpack", {S, T}}},
        {{".aac", ".m4a", ".m4b"},
         SourceKind::Tool,
         -1,
         {"faad", {Lit(" -o "), O, S}},
         {},
         {"faad", {Lit(" -o "), T, S}}},
    };
    return rows;
}

// PlanPasses sets both `input` and `temp` to the intermediate WAV, and BuildEncoderCommand sets
// both `source` and `input` to the WAV it encodes.
struct Files {
    QString source, input, output, temp;
};

class CommandWriter {
public:
    // The program is the tool's name inside PluginsDir, and the text starts with that path in
    // double quotes.
    explicit CommandWriter(const char* tool) {
        command_.program = PluginsDir() + QLatin1String(tool);
        command_.text = '"' + command_.program + '"';
    }

    // The text is appended verbatim, and each blank-separated word becomes its own argument with
    // empty pieces dropped, so " -o " adds the single argument "-o".
    void AddText(const QString& text) {
        command_.text += text;
        command_.arguments += text.split(' ', Qt::SkipEmptyParts);
    }
    // The path stays one argument even when it contains blanks; only the text form quotes it.
    void AddFile(const QString& path) {
        command_.text += FileArg(path);
        command_.arguments << path;
    }
    // Text " --output-name=" with path "/a b.flac" gives the argument "--output-name=/a b.flac"
    // and the text ` --output-name="/a b.flac"`.
    void AddGlued(const QString& text, const QString& path) {
        command_.text += text + '"' + path + '"';
        command_.arguments << text.trimmed() + path;
    }

    // Moves the command out, so the writer must not be used after this.
    ToolCommand Done() { return std::move(command_); }

private:
    ToolCommand command_;
};

// Arguments appear in the order of the line's parts, which is the order the tool expects them in.
ToolCommand MakeCommand(const ToolLine& line, const Files& files, const QString& switches,
                        const CommandOptions& options) {
    if (!line.tool)
        return {};
    CommandWriter w(line.tool);
    for (const Part& p : line.parts) {
        switch (p.tok) {
        case Tok::Text:
            w.AddText(QLatin1String(p.text));
            break;
        case Tok::Switches:
            w.AddText(switches);
            break;
        case Tok::Source:
            w.AddFile(files.source);
            break;
        case Tok::Input:
            w.AddFile(files.input);
            break;
        case Tok::Output:
            w.AddFile(files.output);
            break;
        case Tok::Temp:
            w.AddFile(files.temp);
            break;
        case Tok::OutputNamed:
            w.AddGlued(QLatin1String(p.text), files.output);
            break;
        case Tok::ApeLevel:
            // The level is glued directly after the text, so " -n" and the level form a single
            // word.
            w.AddText(QLatin1String(p.text) + options.apeConvertLevel);
            break;
        }
    }
    return w.Done();
}

bool ValidFormat(int outFormat) {
    return outFormat >= 0 && outFormat < kOutputFormatCount;
}

const QString& SwitchesOf(int outFormat, const CommandOptions& options) {
    // Formats without a switches member get this static empty string, so the returned reference
    // stays valid after the call.
    static const QString none;
    const auto member = Encoder(outFormat).switches;
    return member ? options.*member : none;
}

// Passes whose output format shows no percentage.
bool IndeterminateFormat(int outFormat) {
    return outFormat == fmtWAV || outFormat == fmtFLAC || outFormat == fmtAPE ||
           outFormat == fmtSPX;
}

const SourceRow* FindExtension(const QString& ext) {
    for (const SourceRow& row : SourceRows())
        if (row.extensions.contains(ext))
            return &row;
    return nullptr;
}

// The tools of the source's extension; but a WAV file holding MPEG audio is an MP3 to the
// tools, which decode it as one.
const SourceRow* FindSource(const QString& source) {
    // Only the file name is searched for the dot, so a dotted folder never supplies the extension;
    // a name without a dot yields null and so an empty plan.
    const QString name = QFileInfo(source).fileName();
    const int dot = name.lastIndexOf('.');
    if (dot < 0)
        return nullptr;
    // `mid` keeps the dot, and lowering it lets "Song.FLAC" match ".flac".
    const SourceRow* row = FindExtension(name.mid(dot).toLower());
    // Only a .wav name has its bytes read; every other row is trusted by extension.
    if (row && row->kind == SourceKind::Wav &&
        RecogniseContent(QFile::encodeName(source).toStdString()) == TContentKind::WavMPEG)
        return FindExtension(QStringLiteral(".mp3"));
    return row;
}

Pass EncodePass(int outFormat, const QString& input, const QString& output,
                const CommandOptions& options) {
    Pass p;
    p.start = PassStart::Encoding;
    // For WMA output the encoder row has no tool, so the command stays empty and the pass runs
    // in-process.
    p.inProcess = outFormat == fmtWMA;
    p.command = BuildEncoderCommand(outFormat, input, output, options);
    p.input = input;
    p.output = output;
    p.parseProgress = true;
    p.indeterminate = IndeterminateFormat(outFormat);
    return p;
}

QString& PluginsDirOverride() {
    // Empty means no override, and PluginsDir then falls back to the folder beside the program.
    static QString folder;
    return folder;
}

} // namespace

const QString OggResampleNoteCaption = QStringLiteral("Converting to OGG");
const QString OggResampleNoteText =
    QStringLiteral("The samplerate with the current bitrate should be at least 32000 Hz. The "
                   "program automatically determines the frequency of 32000 Hz");

QString PluginsDir() {
    const QString& folder = PluginsDirOverride();
    if (!folder.isEmpty())
        return folder;
    return ProgramFolder() + QStringLiteral("/Plugins/");
}

void SetPluginsDir(const QString& folder) {
    // Appends the missing slash, so "/x" becomes "/x/" and a tool name can be concatenated
    // directly after it.
    PluginsDirOverride() = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
}

QString FileArg(const QString& path) {
    return QStringLiteral(" \"") + path + '"';
}

QString OutputExtension(int outFormat, int aacContainer) {
    if (!ValidFormat(outFormat))
        return {};
    // Only an `aacContainer` of 1 selects ".mp4"; any other value keeps the table's ".aac".
    if (outFormat == fmtAAC && aacContainer == 1)
        return QStringLiteral(".mp4");
    return QLatin1String(Encoder(outFormat).extension);
}

QString IntermediateWavStem(const QString& source) {
    // Cut at the last "." of the name only, so a dotted folder never moves the file elsewhere.
    const int slash = source.lastIndexOf('/');
    const int dot = source.lastIndexOf('.');
    // For "/a.b/song" the dot at 3 lies before the slash at 4, so the whole path is returned; for
    // "/a/song.mp3" the result is "/a/song".
    return dot > slash ? source.left(dot) : source;
}

QString IntermediateWavName(const QString& source) {
    const QString base = IntermediateWavStem(source);
    // The loop has no upper bound and ends at the first numbered name that is free.
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n) + QStringLiteral(".wav");
        const QFileInfo info(candidate);
        // A dangling link counts as taken: writing through it would land somewhere else.
        if (!info.exists() && !info.isSymLink())
            return candidate;
    }
}

ToolCommand BuildEncoderCommand(int outFormat, const QString& input, const QString& output,
                                const CommandOptions& options) {
    if (!ValidFormat(outFormat))
        return {};
    const Files files{input, input, output, {}};
    return MakeCommand(Encoder(outFormat).line, files, SwitchesOf(outFormat, options), options);
}

bool OggResampleNoteNeeded(const CommandOptions& options) {
    if (!options.oggResample)
        return false;
    // A bitrate that is not a whole number gives no value, and the note is then not needed.
    const std::optional<int> bitrate = ReadWholeNumber(options.oggBitrate);
    return bitrate && *bitrate >= 181 && options.oggResampleIndex <= 5;
}

bool ShowOggResampleNote(QWidget* parent, const CommandOptions& options) {
    if (!OggResampleNoteNeeded(options))
        return false;
    ShowMessageBox(parent, OggResampleNoteText, OggResampleNoteCaption, MsgIcon::Information);
    return true;
}

PassPlan PlanPasses(const QString& source, int outFormat, const QString& output,
                    const QString& intermediate, const CommandOptions& options) {
    PassPlan plan;
    const SourceRow* row = FindSource(source);
    if (!ValidFormat(outFormat) || !row)
        return plan;

    // A WAV source is encoded straight from the source in one pass, and WAV to WAV does nothing.
    if (row->kind == SourceKind::Wav) {
        if (outFormat == fmtWAV) {
            plan.kind = PassPlan::Kind::PassedOver;
            return plan;
        }
        plan.kind = PassPlan::Kind::Passes;
        plan.passes.push_back(EncodePass(outFormat, source, output, options));
        return plan;
    }

    plan.kind = PassPlan::Kind::Passes;
    const Files files{source, intermediate, output, intermediate};
    const bool wma = row->kind == SourceKind::Wma;

    // WAV output is always a single pass through the row's toWav line; for WMA that pass runs
    // in-process and has no command.
    if (outFormat == fmtWAV) {
        Pass p;
        // An Ogg or WMA source is shown as decoding; the other decoders run as encode passes.
        const bool ogg = row->extensions.contains(QStringLiteral(".ogg"));
        p.start = ogg || wma ? PassStart::Decoding : PassStart::Encoding;
        p.inProcess = wma;
        if (!wma)
            p.command = MakeCommand(row->toWav, files, {}, options);
        p.input = source;
        p.output = output;
        // Decoders report no percentage, so the bar stays indeterminate and the tool's output is
        // not parsed.
        p.parseProgress = false;
        p.indeterminate = true;
        plan.passes.push_back(p);
        return plan;
    }

    // Reached for MP3, FLAC and APE sources only, since the other rows' ownFormat is -1.
    if (outFormat == row->ownFormat) {
        Pass p;
        p.start = PassStart::Encoding;
        p.command = MakeCommand(row->sameFormat, files, SwitchesOf(outFormat, options), options);
        p.input = source;
        p.output = output;
        p.parseProgress = true;
        p.indeterminate = IndeterminateFormat(outFormat);
        plan.passes.push_back(p);
        return plan;
    }

    // Otherwise two passes run: a decode into the intermediate WAV, marked encodePending, then an
    // encode from that WAV into the output.
    Pass decode;
    decode.start = PassStart::Decoding;
    decode.inProcess = wma;
    if (!wma)
        decode.command = MakeCommand(row->decode, files, {}, options);
    decode.input = source;
    decode.output = intermediate;
    decode.parseProgress = false;
    decode.indeterminate = true;
    decode.encodePending = true;
    plan.passes.push_back(decode);
    plan.passes.push_back(EncodePass(outFormat, intermediate, output, options));
    return plan;
}

// Gives the same answer as a PassedOver plan without building any commands.
bool PassedOverFor(const QString& source, int outFormat) {
    const SourceRow* row = FindSource(source);
    return outFormat == fmtWAV && row && row->kind == SourceKind::Wav;
}

int ProgressUnitsOf(const QString& source, int outFormat, const CommandOptions& options) {
    // Only the number of passes is used, so the empty output and intermediate paths do not matter.
    const PassPlan plan = PlanPasses(source, outFormat, QString(), QString(), options);
    // A plan of None counts as one pass only for WAV output, so an unknown extension converted to
    // MP3 counts 200 units.
    const bool onePass = plan.kind == PassPlan::Kind::PassedOver ||
                         (plan.kind == PassPlan::Kind::Passes && plan.passes.size() == 1) ||
                         (plan.kind == PassPlan::Kind::None && outFormat == fmtWAV);
    return onePass ? kUnitsPerPass : 2 * kUnitsPerPass;
}
