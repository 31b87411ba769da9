#include "veltric_core/shell_quote.h"

#include <string_view>

namespace veltric {

std::string shell_quoted(const std::string& text) {
    constexpr std::string_view PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789_-+./:=@%,";
    if (!text.empty() && text.find_first_not_of(PLAIN) == std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        // A quote ends the quoted part, is escaped, and a new quoted part begins.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace veltric
