#pragma once
// UTF-8 as the program reads it from outside (device labels in argv, preference files) and
// writes it into its own formats.

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The code point of the UTF-8 sequence at `pos`, which moves past it. Nothing for an
// invalid sequence (an overlong form, a surrogate, a value above U+10FFFF, a stray or cut
// byte); `pos` then moves past the first byte alone, so a reader always makes progress.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Strict UTF-8: every sequence valid in the sense of next_code_point.
bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// How many code points `text` holds, counted by their first bytes: the columns the program's
// own texts ("—", "·", "…", no wide or combining characters) take on a terminal.
std::size_t code_point_count(std::string_view text);

// The first `count` code points of `text` (all of it when it holds fewer).
std::string_view code_point_prefix(std::string_view text, std::size_t count);

} // namespace base
