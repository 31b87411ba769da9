/*
 * Cuts white space off both ends of a text, copying what remains.
 */
#include "base/trim.h"

namespace base {

std::string trim_white(std::string_view text) {
    constexpr std::string_view white = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(white);
    // For " ab ", first 1 and last 2 give length 2.
    return std::string(text.substr(first, last - first + 1));
}

} // namespace base
