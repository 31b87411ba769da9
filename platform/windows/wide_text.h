#pragma once
// Windows speaks UTF-16; the rest of the program speaks UTF-8.

#include <string>
#include <string_view>

namespace platform::win {

// Invalid sequences become U+FFFD rather than failing: these texts are names and messages.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

} // namespace platform::win
