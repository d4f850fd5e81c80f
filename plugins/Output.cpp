/*
 * Writes text to standard error, retrying interrupted writes and continuing after partial ones
 * until all is written or a write fails.
 */
#include "plugins/Output.h"

#include <cerrno>
#include <unistd.h>

void WriteError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}
