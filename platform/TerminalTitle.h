#pragma once

#include <QByteArray>

// Follows the terminal title sequence ESC ] 0 ; text BEL (also ESC ] 2 ;) in a tool's output,
// across reads. Titles longer than kMax bytes are dropped.
class TerminalTitleScanner {
public:
    static constexpr int kMax = 1024;

    // Scans the next piece of output; true when a title ended in it, the newest one in `title`.
    bool Scan(const char* data, qint64 size, QByteArray& title);

private:
    int state_ = 0;
    QByteArray text_;
};
