#pragma once
// What console mode needs to know about the stream it draws its status line on.

#include <cstdio>
#include <optional>

namespace platform {

// True when `stream` is a terminal (a status line can then be redrawn in place).
bool is_terminal(std::FILE* stream);

// The terminal's width in columns, when it reports one.
std::optional<int> terminal_columns(std::FILE* stream);

} // namespace platform
