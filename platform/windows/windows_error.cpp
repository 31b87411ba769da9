/*
 * Turns a Windows error code into readable text, which throw_error puts behind the caller's
 * description in an exception.
 */
#include "platform/windows/windows_error.h"

#include "base/trim.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <iterator>
#include <stdexcept>

namespace platform::win {

std::string error_text(unsigned long code) {
    wchar_t buffer[512] = {};
    // Inserts such as %1 stay in the text as they are, because no arguments are passed to fill
    // them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    // The system's messages end with a line break.
    std::string message = length > 0 ? base::trim_white(to_utf8({buffer, length})) : std::string{};
    // A code without a system message still gives a full line, such as "[WinError 99999] Unknown
    // error".
    if (message.empty()) {
        message = "Unknown error";
    }
    return "[WinError " + std::to_string(code) + "] " + message;
}

void throw_error(const std::string& what, unsigned long code) {
    throw std::runtime_error(what + ": " + error_text(code));
}

} // namespace platform::win
