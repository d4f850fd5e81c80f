#include "convert/Commands.h"

// The percentage rules of the encode passes: what the engine reads from a tool's console output
// or title. Kept apart from the command lines, which need the options dialog.

namespace {

// A percentage rule: keep what precedes `keepBefore` (nothing when it is missing), less its last
// `dropLast` characters, or only its last `keepLast` ones; then drop everything up to and
// including `dropThrough` (nothing when it is missing); read the rest as v. The bar becomes
// v + `offset`, when `belowHundredOnly` only if that is below 100.
struct PercentRule {
    int format;
    ProgressSource source;
    const char* keepBefore;
    int dropLast;
    int keepLast; // -1: all
    const char* dropThrough;
    int offset;
    bool belowHundredOnly;
};

constexpr PercentRule kPercentRules[] = {
    {fmtMP3, ProgressSource::ConsoleOutput, "%)|", 0, 2, nullptr, 0, false},
    {fmtOGG, ProgressSource::ConsoleOutput, "%", 2, -1, "[", 15, true},
    {fmtMPC, ProgressSource::ConsoleOutput, ".", 0, -1, " ", 0, false},
    {fmtTTA, ProgressSource::ConsoleOutput, "%", 0, -1, ", ", 10, true},
    {fmtWV, ProgressSource::ConsoleTitle, "%", 0, -1, nullptr, 0, false},
    {fmtAAC, ProgressSource::ConsoleOutput, "%", 0, -1, "(", 0, false},
};

const PercentRule* RuleOf(int outFormat) {
    for (const PercentRule& r : kPercentRules)
        if (r.format == outFormat)
            return &r;
    return nullptr;
}

// The number reader's answer to a text that is no whole number.
constexpr int kNotANumber = -2;

} // namespace

ProgressSource ProgressSourceOf(int outFormat) {
    const PercentRule* rule = RuleOf(outFormat);
    return rule ? rule->source : ProgressSource::None;
}

std::optional<int> ProgressFromText(int outFormat, const QString& text) {
    const PercentRule* rule = RuleOf(outFormat);
    if (!rule)
        return std::nullopt;
    const int marker = text.indexOf(QLatin1String(rule->keepBefore));
    if (marker < 0)
        return std::nullopt;
    QString kept = text.left(marker);
    kept.chop(rule->dropLast);
    if (rule->keepLast >= 0)
        kept = kept.right(rule->keepLast);
    if (rule->dropThrough) {
        const QLatin1String drop(rule->dropThrough);
        const int at = kept.indexOf(drop);
        if (at >= 0)
            kept = kept.mid(at + drop.size());
    }
    const int v = ReadWholeNumber(kept).value_or(kNotANumber);
    if (v == kNotANumber)
        return std::nullopt;
    const int bar = v + rule->offset;
    if (rule->belowHundredOnly && bar >= 100)
        return std::nullopt;
    return bar;
}

std::optional<int> ReadWholeNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const QString rest = text.mid(i);
    if (rest.isEmpty() || rest == QLatin1String("+") || rest == QLatin1String("-"))
        return std::nullopt;
    for (int k = 0; k < rest.size(); ++k) {
        const QChar c = rest[k];
        const bool sign = k == 0 && (c == '+' || c == '-');
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
    }
    bool ok = false;
    const int v = rest.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}
