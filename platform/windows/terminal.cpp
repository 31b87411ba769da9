/*
 * Answers questions about a stdio stream through its C runtime descriptor and, for the width, the
 * Windows handle behind it.
 */
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

namespace platform {

bool is_terminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

std::optional<int> terminal_columns(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) {
        return std::nullopt;
    }
    // Both edges belong to the window: 0 to 119 are 120 columns. The visible window counts here,
    // not the screen buffer, which may be wider.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? std::optional<int>(columns) : std::nullopt;
}

} // namespace platform
