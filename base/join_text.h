#pragma once
// Texts joined into one, for sentences and lines built from parts.

#include <string>
#include <string_view>
#include <vector>

namespace base {

// The parts with `separator` between them, and `last_separator` before the last one ("a, b and
// c"); "" for no parts.
std::string join_text(const std::vector<std::string>& parts, std::string_view separator,
                      std::string_view last_separator);

inline std::string join_text(const std::vector<std::string>& parts, std::string_view separator) {
    return join_text(parts, separator, separator);
}

} // namespace base
