#pragma once

#include <string>

namespace veltric {

// `text` as one word of a POSIX shell command the user can copy: unchanged when it holds
// only characters no shell treats specially, else in single quotes.
std::string shell_quoted(const std::string& text);

} // namespace veltric
