#pragma once

// Progress as the tools print it: read from the Debian tool's records, printed in the form the
// converter's percentage rule of the output format reads.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

enum class ProgressForm { None, Mp3, Ogg, Mpc, Tta, Wv, Aac };

// A record of the Debian tool's output holding `text` is a progress record; its percentage is the
// number just before the text, just after it, or at the record's start.
struct ProgressMarker {
    enum class Number { Before, After, AtStart };
    std::string_view text;
    Number where = Number::Before;
};

bool IsProgressRecord(std::string_view record, const ProgressMarker& marker);
std::optional<double> ReadProgress(std::string_view record, const ProgressMarker& marker);
// A tool that ends its progress record with a field of figures may print a message right after
// it, on the same line (lame: "...|    0:00 Error writing mp3 output"). That field follows the
// last `lastField` of the record: the message, or an empty text when there is none.
std::string_view MessageAfterProgress(std::string_view record, std::string_view lastField);

// One whole record of the given form, terminator included.
std::string FormatProgress(ProgressForm form, double percent);

// Prints the newest percentage offered, at most a few records a second, each in one write.
class ProgressPrinter {
public:
    explicit ProgressPrinter(ProgressForm form) : form_(form) {}
    void Offer(double percent);
    // Prints a percentage held back by the rate limit once its turn has come.
    void PrintDue();
    // Milliseconds until a held-back percentage is due; -1 when none is waiting.
    int MillisUntilDue() const;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{250};
    void Print(double percent);

    ProgressForm form_;
    std::optional<Clock::time_point> last_;
    std::optional<double> pending_;
};
