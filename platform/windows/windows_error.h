#pragma once
// Windows errors as text that carries the code, so a report read later still says which
// error it was even where the system's message is translated.

#include <string>

namespace platform::win {

// "[WinError 5] Access is denied." — the system's own message for `code`.
std::string error_text(unsigned long code);

// Throws std::runtime_error "<what>: [WinError N] <message>". Callers take GetLastError()
// right after the failing call and pass it here, before any other call can change it.
[[noreturn]] void throw_error(const std::string& what, unsigned long code);

} // namespace platform::win
