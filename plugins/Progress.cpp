/*
 * Reads percentages from a Debian tool's progress records and prints them in the form the output
 * format's rule expects. ReadProgress finds the marker and parses the run of digits and dots
 * beside it, clamped to 0 to 100. MessageAfterProgress separates a message printed after the last
 * field. FormatProgress renders one record. ProgressPrinter keeps only the newest offered
 * percentage and prints at most one every 250 ms; its caller waits for MillisUntilDue and then
 * calls PrintDue.
 */
#include "plugins/Progress.h"

#include "plugins/Output.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

bool IsProgressRecord(std::string_view record, const ProgressMarker& marker) {
    // An empty marker never matches, so a tool without one has no progress records.
    return !marker.text.empty() && record.find(marker.text) != std::string_view::npos;
}

namespace {

bool IsNumberChar(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
}

std::optional<double> ParseNumber(std::string_view text) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // A leading digit is required, so ".5" is rejected; strtod stops at a second dot, so "1.2.3"
    // reads as 1.2.
    return std::strtod(std::string(text).c_str(), nullptr);
}

} // namespace

std::optional<double> ReadProgress(std::string_view record, const ProgressMarker& marker) {
    const size_t at = record.find(marker.text);
    if (marker.text.empty() || at == std::string_view::npos)
        return std::nullopt;
    size_t begin = 0;
    size_t end = 0;
    switch (marker.where) {
    case ProgressMarker::Number::Before:
        end = at;
        begin = end;
        // Before: walks back from the marker over digits and dots. With marker "%", "( 5%)|"
        // yields "5", because the blank stops the walk.
        while (begin > 0 && IsNumberChar(record[begin - 1]))
            --begin;
        break;
    case ProgressMarker::Number::After:
    case ProgressMarker::Number::AtStart:
        // After skips blanks that follow the marker; AtStart reads from the start of the record.
        begin = marker.where == ProgressMarker::Number::After ? at + marker.text.size() : 0;
        while (begin < record.size() && record[begin] == ' ')
            ++begin;
        end = begin;
        while (end < record.size() && IsNumberChar(record[end]))
            ++end;
        break;
    }
    auto value = ParseNumber(record.substr(begin, end - begin));
    // Out-of-range values are clamped, for example 120 becomes 100.
    if (value)
        value = std::clamp(*value, 0.0, 100.0);
    return value;
}

std::string_view MessageAfterProgress(std::string_view record, std::string_view lastField) {
    const size_t at = lastField.empty() ? std::string_view::npos : record.rfind(lastField);
    if (at == std::string_view::npos)
        return {};
    // The field: figures, blanks and the separators of a time ("0:00", "1.5").
    const size_t message = record.find_first_not_of(" 0123456789:.", at + lastField.size());
    if (message == std::string_view::npos)
        return {};
    std::string_view rest = record.substr(message);
    // Trailing blanks are trimmed from the message.
    rest.remove_suffix(rest.size() - (rest.find_last_not_of(' ') + 1));
    return rest;
}

std::string FormatProgress(ProgressForm form, double percent) {
    // Truncated toward zero, so 45.9 prints as 45 in the integer forms.
    const int whole = static_cast<int>(percent);
    char text[64] = {};
    switch (form) {
    case ProgressForm::None:
        return {};
    case ProgressForm::Mp3: // lame: "( 5%)|", "(24%)|"
        std::snprintf(text, sizeof text, "(%2d%%)|\r", whole);
        break;
    case ProgressForm::Ogg: // oggenc: "[ 45.3%]"
        std::snprintf(text, sizeof text, "\t[%5.1f%%]\r", percent);
        break;
    case ProgressForm::Mpc: // mppenc: the percentage leads the record, one decimal
        std::snprintf(text, sizeof text, " %5.1f%%\r", percent);
        break;
    case ProgressForm::Tta: // ttaenc: ", 42%"
        std::snprintf(text, sizeof text, "Encode, %d%%\r", whole);
        break;
    case ProgressForm::Wv: // WavPack: its console title
        std::snprintf(text, sizeof text, "\x1b]0;%d%% (WavPack)\a", whole);
        break;
    case ProgressForm::Aac: // faac: "( 42%)"
        std::snprintf(text, sizeof text, "(%3d%%)|\r", whole);
        break;
    }
    return text;
}

void ProgressPrinter::Offer(double percent) {
    if (form_ == ProgressForm::None)
        return;
    // A newer offer replaces one still held back, so only the latest value is ever printed.
    pending_ = percent;
    if (MillisUntilDue() == 0)
        PrintDue();
}

void ProgressPrinter::PrintDue() {
    if (pending_ && MillisUntilDue() == 0) {
        Print(*pending_);
        pending_.reset();
    }
}

int ProgressPrinter::MillisUntilDue() const {
    if (!pending_)
        return -1;
    // Nothing has been printed yet, so the first percentage is due at once.
    if (!last_)
        return 0;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*last_ + kInterval - Clock::now());
    // A time already past is reported as 0, never as a negative number.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void ProgressPrinter::Print(double percent) {
    WriteError(FormatProgress(form_, percent));
    // The time of this print starts the next 250 ms interval.
    last_ = Clock::now();
}
