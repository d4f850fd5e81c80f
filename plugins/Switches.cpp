/*
 * Parses a tool's arguments against a table of Switch rules, then spells the result for the Debian
 * tool. ReadSwitches first tries each argument as an exact spelling, taking the value from the
 * next argument, and otherwise as the longest glued prefix. Every value is validated by its
 * ValueKind. TranslateSwitches later drops, clamps, scales and respells what was read, in the
 * order given.
 */
#include "plugins/Switches.h"

#include "plugins/Job.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Digits, at least one, from `at`; returns where they end (npos when there are none).
size_t DigitsEnd(std::string_view text, size_t at) {
    // std::min keeps a start past the end valid. For "12,5", at 0 gives 2 and at 3 gives 4.
    const size_t end = std::find_if_not(text.begin() + std::min(at, text.size()), text.end(),
                                        [](char c) { return c >= '0' && c <= '9'; }) -
                       text.begin();
    // A start with no digit after it fails: "-" checked from 1 ends at 1, not past it.
    return end > at ? end : std::string_view::npos;
}

// "-?D+", "-?D+(.D+)?" or "D+,D+" (D a digit), by hand: a regular expression would cost more
// to build than the rest of the tool's start.
bool IsInteger(std::string_view text) {
    // An empty string or a lone "-" yields npos and so fails.
    return DigitsEnd(text, text.starts_with('-') ? 1 : 0) == text.size();
}

bool IsNumber(std::string_view text) {
    const size_t whole = DigitsEnd(text, text.starts_with('-') ? 1 : 0);
    if (whole == text.size())
        return true;
    // "3.5" passes (whole 1, '.', digits to 3); "3." fails because no digit follows the point.
    return whole != std::string_view::npos && text[whole] == '.' &&
           DigitsEnd(text, whole + 1) == text.size();
}

bool IsIntegerPair(std::string_view text) {
    const size_t first = DigitsEnd(text, 0);
    // first < size guards text[first]: "12" alone has no comma and fails.
    return first != std::string_view::npos && first < text.size() && text[first] == ',' &&
           DigitsEnd(text, first + 1) == text.size();
}

bool IsValid(const Switch& rule, const std::string& value) {
    switch (rule.kind) {
    case ValueKind::Number:
        return IsNumber(value);
    case ValueKind::Integer:
        return IsInteger(value);
    case ValueKind::IntegerPair:
        return IsIntegerPair(value);
    case ValueKind::Letter:
        // For lame's "-m" with letters "sjfm", "s" passes while "sj" fails on size.
        return value.size() == 1 && rule.letters.find(value[0]) != std::string_view::npos;
    }
    return false;
}

// "-x" or "--x", but not a negative number.
bool LooksLikeSwitch(const std::string& arg) {
    // A lone "-" or "-5" counts as a value, so a negative number can follow a Next switch.
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

const Switch* FindExact(std::span<const Switch> table, const std::string& arg) {
    // Glued rules are skipped here, so a glued spelling given bare falls to FindGlued and, having
    // no value, is an unknown switch.
    for (const Switch& rule : table)
        if (rule.inValue != ValueAt::Glued && rule.in == arg)
            return &rule;
    return nullptr;
}

const Switch* FindGlued(std::span<const Switch> table, const std::string& arg) {
    const Switch* best = nullptr;
    for (const Switch& rule : table)
        if (rule.inValue == ValueAt::Glued && arg.size() > rule.in.size() &&
            arg.compare(0, rule.in.size(), rule.in) == 0 &&
            (!best || rule.in.size() > best->in.size()))
            best = &rule;
    return best;
}

std::string Adjusted(const Switch& rule, const std::string& value) {
    // Example: speexenc's "-bitrate" (scale 1000) turns "64" into "64000"; flac's "-" (0 to 8)
    // turns "12" into "8".
    if (rule.kind != ValueKind::Integer || (rule.scale == 1 && rule.max <= rule.min))
        return value;
    long long n = std::stoll(value);
    if (rule.max > rule.min)
        n = std::clamp<long long>(n, rule.min, rule.max);
    return std::to_string(n * rule.scale);
}

} // namespace

std::vector<GivenSwitch> ReadSwitches(std::span<const std::string> args,
                                      std::span<const Switch> table) {
    std::vector<GivenSwitch> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (const Switch* rule = FindExact(table, arg)) {
            if (rule->inValue == ValueAt::None) {
                given.push_back({rule, {}});
            } else if (i + 1 < args.size() && !LooksLikeSwitch(args[i + 1])) {
                if (!IsValid(*rule, args[i + 1]))
                    throw UsageError("bad value \"" + args[i + 1] + "\" for " + arg);
                // ++i consumes the value so it is not read as a switch.
                given.push_back({rule, args[++i]});
            }
            continue;
        }
        const Switch* rule = FindGlued(table, arg);
        if (!rule)
            throw UsageError("unknown switch \"" + arg + "\"");
        // Never empty: FindGlued requires the argument to be longer than the spelling.
        std::string value = arg.substr(rule->in.size());
        if (!IsValid(*rule, value))
            throw UsageError("bad value in " + arg);
        given.push_back({rule, std::move(value)});
    }
    return given;
}

const GivenSwitch* FindGiven(const std::vector<GivenSwitch>& given, std::string_view in) {
    // Only the first of repeated switches is found, though TranslateSwitches emits every one.
    for (const GivenSwitch& g : given)
        if (g.rule->in == in)
            return &g;
    return nullptr;
}

std::vector<std::string> TranslateSwitches(const std::vector<GivenSwitch>& given) {
    std::vector<std::string> out;
    for (const GivenSwitch& g : given) {
        const Switch& rule = *g.rule;
        // A rule with no out spelling is dropped; so is one whose needs switch is absent, such as
        // wavpack's "-n" without "-b".
        if (rule.out.empty() || (!rule.needs.empty() && !FindGiven(given, rule.needs)))
            continue;
        // Tested before Adjusted, so a 0 is dropped rather than scaled or clamped.
        if (rule.zeroDrops && rule.kind == ValueKind::Integer && std::stoll(g.value) == 0)
            continue;
        const std::string value = Adjusted(rule, g.value);
        switch (rule.outValue) {
        case ValueAt::None:
            out.emplace_back(rule.out);
            break;
        case ValueAt::Glued:
            out.push_back(std::string(rule.out) + value);
            break;
        // Next yields two arguments, e.g. "--bitrate" then "64000"; Glued yields one, e.g. "-q4".
        case ValueAt::Next:
            out.emplace_back(rule.out);
            out.push_back(value);
            break;
        }
    }
    return out;
}
