#include "plugins/Switches.h"

#include "plugins/Job.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

bool IsValid(const Switch& rule, const std::string& value) {
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    static const std::regex integer(R"(-?[0-9]+)");
    static const std::regex pair(R"([0-9]+,[0-9]+)");
    switch (rule.kind) {
    case ValueKind::Number:
        return std::regex_match(value, number);
    case ValueKind::Integer:
        return std::regex_match(value, integer);
    case ValueKind::IntegerPair:
        return std::regex_match(value, pair);
    case ValueKind::Letter:
        return value.size() == 1 && rule.letters.find(value[0]) != std::string_view::npos;
    }
    return false;
}

// "-x" or "--x", but not a negative number.
bool LooksLikeSwitch(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

const Switch* FindExact(std::span<const Switch> table, const std::string& arg) {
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
                given.push_back({rule, args[++i]});
            }
            continue;
        }
        const Switch* rule = FindGlued(table, arg);
        if (!rule)
            throw UsageError("unknown switch \"" + arg + "\"");
        std::string value = arg.substr(rule->in.size());
        if (!IsValid(*rule, value))
            throw UsageError("bad value in " + arg);
        given.push_back({rule, std::move(value)});
    }
    return given;
}

const GivenSwitch* FindGiven(const std::vector<GivenSwitch>& given, std::string_view in) {
    for (const GivenSwitch& g : given)
        if (g.rule->in == in)
            return &g;
    return nullptr;
}

std::vector<std::string> TranslateSwitches(const std::vector<GivenSwitch>& given) {
    std::vector<std::string> out;
    for (const GivenSwitch& g : given) {
        const Switch& rule = *g.rule;
        if (rule.out.empty() || (!rule.needs.empty() && !FindGiven(given, rule.needs)))
            continue;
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
        case ValueAt::Next:
            out.emplace_back(rule.out);
            out.push_back(value);
            break;
        }
    }
    return out;
}
