#pragma once

// A tool's switches as data: how each arrives from the converter's switch strings and how the
// Debian tool behind it spells it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ValueAt {
    None,  // no value
    Next,  // the value is the next argument
    Glued, // the value follows the switch directly ("-q4")
};

enum class ValueKind { Number, Integer, IntegerPair, Letter };

struct Switch {
    std::string_view in; // spelling received
    ValueAt inValue = ValueAt::None;
    std::string_view out; // spelling passed on; empty when the Debian tool lacks the switch
    ValueAt outValue = ValueAt::None;
    ValueKind kind = ValueKind::Number;
    std::string_view letters = {}; // the values a ValueKind::Letter switch takes
    int min = 0, max = 0;          // integers are clamped into [min, max] when max > min
    int scale = 1;                 // integers are multiplied by it (unit change)
    bool zeroDrops = false;        // a value of 0 means "not set": the switch is dropped
    std::string_view needs = {};   // passed on only when this switch was given too
};

struct GivenSwitch {
    const Switch* rule;
    std::string value;
};

// Reads the switches of `args` by `table`. A switch whose value is missing (the next argument is
// absent or another switch) is dropped; an unknown switch or a bad value is a UsageError.
std::vector<GivenSwitch> ReadSwitches(std::span<const std::string> args,
                                      std::span<const Switch> table);

// The given switch spelled `in`, or null.
const GivenSwitch* FindGiven(const std::vector<GivenSwitch>& given, std::string_view in);

// The Debian tool's arguments for the given switches.
std::vector<std::string> TranslateSwitches(const std::vector<GivenSwitch>& given);
