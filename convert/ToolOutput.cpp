#include "convert/ToolOutput.h"

#include <QRegularExpression>
#include <QStringList>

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

} // namespace

QString ToolOutputLines(const QByteArray& output, int count) {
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
    return lines.mid(std::max<qsizetype>(0, lines.size() - std::max(0, count)))
        .join(QLatin1Char('\n'));
}
