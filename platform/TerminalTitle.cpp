/*
 * A byte-at-a-time state machine whose state and partial title stay in the scanner between calls,
 * so a sequence split across two reads is still found.
 */
#include "platform/TerminalTitle.h"

bool TerminalTitleScanner::Scan(const char* data, qint64 size, QByteArray& title) {
    enum { Text, Esc, Osc, OscKind, Title };
    bool found = false;
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        switch (state_) {
        case Text:
            state_ = c == '\x1b' ? Esc : Text;
            break;
        case Esc:
            // A second ESC keeps the escape pending, so ESC ESC ] still opens a sequence.
            state_ = c == ']' ? Osc : (c == '\x1b' ? Esc : Text);
            break;
        case Osc:
            state_ = (c == '0' || c == '2') ? OscKind : Text;
            break;
        case OscKind:
            state_ = c == ';' ? Title : Text;
            // Cleared on every way out of OscKind, so a sequence that fails to start never keeps
            // an old partial title.
            text_.clear();
            break;
        case Title:
            if (c == '\a') {
                // Each finished title overwrites `title`, so the last one in a piece wins.
                title = text_;
                found = true;
                state_ = Text;
            } else if (c == '\x1b' || text_.size() >= kMax) {
                state_ = c == '\x1b' ? Esc : Text;
            } else {
                text_.append(c);
            }
            break;
        }
    }
    return found;
}
