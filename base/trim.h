#pragma once
// ASCII white space trimming for system text: /proc lines, registry and device names.

#include <string>
#include <string_view>

namespace base {

// `text` without leading and trailing " \t\n\r\f\v".
std::string trim_white(std::string_view text);

} // namespace base
