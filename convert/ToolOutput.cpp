#include "convert/ToolOutput.h"

#include "common/FileNames.h"
#include "plugins/ToolAgreement.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// A line longer than this is cut: the report is read, not searched.
constexpr int kMaxLineLength = 200;

// CSI (ESC [ ... final byte), OSC (ESC ] ... BEL or ESC \), character-set and other two-byte
// escapes, and the one-byte CSI of 8-bit terminals.
const QRegularExpression& EscapeCodes() {
    static const QRegularExpression re(
        QStringLiteral("\\x1b\\[[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e]?"
                       "|\\x1b\\][^\\x07\\x1b]*(?:\\x07|\\x1b\\\\)?"
                       "|\\x1b[()*+#%][\\x20-\\x7e]?"
                       "|\\x1b[\\x20-\\x7e]?"
                       "|\\x{9b}[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e]?"));
    return re;
}

const QRegularExpression& ControlCharacters() {
    static const QRegularExpression re(QStringLiteral("[\\x00-\\x08\\x0b-\\x1f\\x7f]"));
    return re;
}

// "at org.x.Y.z(Y.java:12)", "... 3 more", "Caused by: ...", "Suppressed: ...".
bool IsStackTraceLine(const QString& line) {
    static const QRegularExpression re(QStringLiteral(
        "^(?:at\\s+[\\w$.<>/]+\\(.*\\)$|\\.\\.\\.\\s*\\d+\\s+more$|Caused by:|Suppressed:)"));
    return re.match(line).hasMatch();
}

// A progress bar or percentage line says nothing once the tool has ended.
bool SaysSomething(const QString& line) {
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    return line.contains(letter);
}

// 'Exception in thread "main" java.lang.X: m' reads as 'java.lang.X: m'.
QString WithoutThreadName(const QString& line) {
    static const QRegularExpression re(QStringLiteral("^Exception in thread \"[^\"]*\"\\s+"));
    return QString(line).remove(re);
}

// Every line of the output that says something, cleaned, in order.
QStringList CleanLines(const QByteArray& output) {
    QString text = QString::fromUtf8(output);
    text.remove(EscapeCodes());
    QStringList lines;
    for (QString line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")))) {
        line = line.remove(ControlCharacters()).replace(QLatin1Char('\t'), QLatin1Char(' '));
        line = WithoutThreadName(line.trimmed());
        if (!SaysSomething(line) || IsStackTraceLine(line))
            continue;
        if (line.size() > kMaxLineLength)
            line = line.left(kMaxLineLength - 3) + QStringLiteral("...");
        lines << line;
    }
    return lines;
}

QString LastLines(const QStringList& lines, int count) {
    return lines.mid(std::max<qsizetype>(0, lines.size() - std::max(0, count)))
        .join(QLatin1Char('\n'));
}

// What a line of a tool's output tells about its failure.
enum class Says {
    DiskFull, // the disk it wrote to is full: that is the cause, whatever else it says
    Cause,    // names the cause: its first capture (or the whole match) is shown
    Nothing   // a banner, a statistic, or the Plugins tool's verdict the report gives already
};

struct LineRule {
    const char* tools; // blank-separated tool names; "*": every tool
    Says says;
    // "%TOOL%" stands for the tool's name: a Plugins tool begins its own lines with it.
    // "%ENOSPC%" for the system's words for a full disk, in English or the language in use.
    const char* pattern;
};

// What the tools say when they fail, found by running each on bad input (junk, a cut or
// damaged file, a WAV header the tool refuses) and on a full disk. Causes come first in the
// order they are preferred: the tool's own words before the Plugins tool's summary of them.
constexpr LineRule kLineRules[] = {
    // A Plugins tool that fails while its output's disk is full says so, as many tools do not.
    {"*", Says::DiskFull, R"(^%TOOL%: no space is left on the disk of )"},
    {"*", Says::DiskFull, R"(%ENOSPC%)"},
    {"flac", Says::DiskFull, R"(the most common cause is that the disk is full)"},
    {"wavpack wvunpack", Says::DiskFull, R"(disk probably full)"},
    {"flac", Says::Cause, R"((The input file is either not a FLAC file or is corrupted\.))"},
    {"flac", Says::Cause, R"(^(An error occurred while writing.*)$)"},
    {"flac", Says::Cause, R"(^(?:.*?: )?ERROR: (.+)$)"},
    {"flac", Says::Cause, R"(^(?:.*?: )?(ERROR (?:during|while) .+)$)"},
    {"lame", Says::Cause, R"(^(Unsupported .+)$)"},
    {"lame", Says::Cause, R"(^(Can't init infile.*)$)"},
    {"lame", Says::Cause, R"(^(Error writing .+)$)"},
    {"oggenc oggdec", Says::Cause, R"(^ERROR: (.+)$)"},
    {"oggenc", Says::Cause, R"(^(Mode initialisation failed.*)$)"},
    {"oggenc", Says::Cause, R"(^(Failed writing .+)$)"},
    // jmac's exceptions, without the Java class name: its own words, then what FFmpeg found
    // before jmac was tried (clearer than a Java runtime error on a damaged file).
    {"MAC", Says::Cause, R"(^(?:[A-Za-z_$][\w$]*\.)*JMACException: (.+)$)"},
    {"MAC", Says::Cause, R"(^FFmpeg cannot decode ".*" \((.+)\); decoding it with jmac$)"},
    {"MAC", Says::Cause, R"(^(?:[A-Za-z_$][\w$]*\.)*[\w$]*(?:Exception|Error): (.+)$)"},
    {"MAC", Says::Cause, R"(^(?:[A-Za-z_$][\w$]*\.)*([\w$]*(?:Exception|Error))$)"},
    {"mppenc", Says::Cause, R"(^ERROR: (.+)$)"},
    {"mppdec", Says::Cause, R"(^(An error occured while decoding.*)$)"},
    {"speexdec", Says::Cause, R"(^(This doesn't look like a Speex file.*)$)"},
    {"speexenc", Says::Cause, R"(^(Only mono and \(intensity\) stereo supported.*)$)"},
    {"speexenc speexdec", Says::Cause, R"(^(?:ERROR|Error): (.+)$)"},
    {"wavpack wvunpack", Says::Cause, R"(^(.+!)$)"},
    {"wavpack wvunpack", Says::Cause, R"(^(couldn't .+)$)"},
    {"faad", Says::Cause, R"(^Error: (.+)$)"},
    {"faad", Says::Cause, R"(^(Error opening file)\b)"},
    // The Plugins tool's own words: what FFmpeg made of the input, or what it found missing.
    {"*", Says::Cause, R"(^%TOOL%: cannot make ".*" into a WAV file for \S+: (.+)$)"},
    {"*", Says::Cause,
     R"(^%TOOL%: ((?:the input file|decoding failed|the program|cannot (?:read|write|start))\b.+)$)"},
    {"*", Says::Cause, R"(^%TOOL%: (.+ (?:wrote no output|decoded no audio))$)"},
    {"*", Says::Nothing, R"(^%TOOL%: .+ (?:failed \(exit status -?\d+\)|reported a failure)$)"},
    // lame's banner and what it says while it starts ("Encoding <long input>" and "to <output>"
    // on two lines); oggenc's start and its statistics, which it prints also after a failure.
    {"lame", Says::Nothing,
     R"(^(?:LAME \d|Using polyphase|Resampling:|Autoconverting|Encoding |to \S|Frame\s*\|)"
     R"(|Writing LAME Tag|ReplayGain:))"},
    {"oggenc", Says::Nothing,
     R"(^(?:Opening with .+ module|Encoding ".*" to|".*"$|at quality|at average bitrate)"
     R"(|Done encoding|File length:|Elapsed time:|Rate:|Average bitrate:))"},
    {"mppenc mppdec", Says::Nothing, R"(^(?:mpcdec - Musepack|MPC Encoder|Built ))"},
    {"mppdec", Says::Nothing, R"(samples decoded in )"},
    {"faad", Says::Nothing, R"(^(?:Floating point version|\*|.* file info:$|\d+% decoding ))"},
};

bool Concerns(const LineRule& rule, const QString& tool) {
    const QString tools = QLatin1String(rule.tools);
    return tools == QLatin1String("*") || tools.split(QLatin1Char(' ')).contains(tool);
}

QRegularExpression PatternFor(const LineRule& rule, const QString& tool) {
    static const QString noSpace =
        QStringLiteral("(?:No space left on device|") +
        QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOSPC))) + ')';
    return QRegularExpression(
        QString::fromUtf8(rule.pattern)
            .replace(QStringLiteral("%TOOL%"), QRegularExpression::escape(tool))
            .replace(QStringLiteral("%ENOSPC%"), noSpace));
}

// Whether any of `lines` says what a rule of the kind `says` looks for, and the first such
// rule's capture in the last line that matches it.
std::optional<QString> FirstSaid(const QString& tool, const QStringList& lines, Says says) {
    for (const LineRule& rule : kLineRules) {
        if (rule.says != says || !Concerns(rule, tool))
            continue;
        const QRegularExpression re = PatternFor(rule, tool);
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            const QRegularExpressionMatch m = re.match(*line);
            if (m.hasMatch())
                return (m.lastCapturedIndex() >= 1 ? m.captured(1) : m.captured()).trimmed();
        }
    }
    return std::nullopt;
}

// ".~<pid>~name.ext" (with the folder before it) stands for the pass's output, and
// ".~<pid>~name.ext~input.wav" for the copy of its input made for the tool.
QString WithoutHiddenNames(const QString& line, const ToolPassFiles& files) {
    static const QRegularExpression hidden(QStringLiteral("(?:[^\\s'\"]*/)?") +
                                           QLatin1String(kHiddenNamePattern) +
                                           QStringLiteral("([^\\s'\"/]+)"));
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : hidden.globalMatch(line)) {
        result += line.mid(from, m.capturedStart() - from);
        QString name = m.captured(1);
        const QLatin1String copyTail(kInputCopyTail.data(), qsizetype(kInputCopyTail.size()));
        if (name.endsWith(copyTail))
            name = files.shownInput.isEmpty() ? name.chopped(copyTail.size()) : files.shownInput;
        else if (!files.shownOutput.isEmpty())
            name = files.shownOutput;
        result += name;
        from = m.capturedEnd();
    }
    return result + line.mid(from);
}

// The pass's input and output (whole paths, then bare names) read as the names shown.
QString WithShownNames(const QString& line, const ToolPassFiles& files) {
    QHash<QString, QString> shown;
    for (const auto& [path, as] :
         {std::pair(files.input, files.shownInput), std::pair(files.output, files.shownOutput)}) {
        if (path.isEmpty() || as.isEmpty())
            continue;
        shown.insert(path, as);
        if (!shown.contains(FileNameOf(path)))
            shown.insert(FileNameOf(path), as);
    }
    if (shown.isEmpty())
        return line;
    QStringList keys = shown.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& key : keys)
        key = QRegularExpression::escape(key);
    const QRegularExpression names(QStringLiteral("(?<![\\w.-])(?:") + keys.join('|') +
                                   QStringLiteral(")(?![\\w-])"));
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : names.globalMatch(line)) {
        result += line.mid(from, m.capturedStart() - from) + shown.value(m.captured());
        from = m.capturedEnd();
    }
    return result + line.mid(from);
}

} // namespace

QString ToolOutputLines(const QByteArray& output, int count) {
    return LastLines(CleanLines(output), count);
}

QString ToolFailureCause(const QString& tool, const QByteArray& output,
                         const ToolPassFiles& files) {
    QStringList lines;
    for (const QString& line : CleanLines(output))
        lines << WithShownNames(WithoutHiddenNames(line, files), files);

    if (std::optional<QString> cause = FirstSaid(tool, lines, Says::Cause))
        return *cause;
    // No line is known to name the cause: the last ones that may.
    QStringList rest;
    for (const QString& line : lines) {
        const bool noise =
            std::any_of(std::begin(kLineRules), std::end(kLineRules), [&](const LineRule& rule) {
                return rule.says == Says::Nothing && Concerns(rule, tool) &&
                       PatternFor(rule, tool).match(line).hasMatch();
            });
        if (!noise)
            rest << line;
    }
    return LastLines(rest, 3);
}

bool ToolFoundDiskFull(const QString& tool, const QByteArray& output) {
    return FirstSaid(tool, CleanLines(output), Says::DiskFull).has_value();
}
