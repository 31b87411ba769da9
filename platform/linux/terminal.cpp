/*
 * Tells whether a stream is a terminal and how many columns it has, by asking about its file
 * descriptor.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool is_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::optional<int> terminal_columns(std::FILE* stream) {
    winsize size{};
    // A terminal whose size was never set reports 0 columns, which counts as unknown.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return size.ws_col;
}

} // namespace platform
