#pragma once
// The text side of the command language: splitting lines into tokens, converting operands,
// and writing numbers back into lines. Pure functions, locale-independent (the window
// process runs under the user's locale, where a decimal comma would break strtod/printf).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fluid_engine {

// An operand that is not a number of the kind its command wants.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Length in bytes of the white-space character that starts at `pos` (ASCII white space,
// the separators U+001C..U+001F, and the Unicode spaces in UTF-8), 0 when there is none.
std::size_t space_length_at(std::string_view text, std::size_t pos);

// The text without white space at either end.
std::string_view trim_space(std::string_view text);

// Tokens separated by runs of white space; no quoting.
std::vector<std::string_view> split_tokens(std::string_view line);

// Integer operand: an optional sign followed by decimal digits, of any length. The value is
// returned reduced modulo 2^64, so narrowing it (to_c_int, to_c_short) gives the value
// modulo 2^32 or 2^16 exactly, as a plain C integer conversion of the whole number would.
std::uint64_t parse_integer(std::string_view token);

// Number operand: [sign] digits [. digits] | [sign] . digits, with an optional exponent
// ([eE] [sign] digits), or [sign] inf / infinity / nan in any letter case. Magnitudes
// beyond the double range read as infinity, tiny ones as zero.
double parse_number(std::string_view token);

int to_c_int(std::uint64_t wrapped);
short to_c_short(std::uint64_t wrapped);
unsigned int to_c_uint(std::uint64_t wrapped);
// A double as the library's 32-bit float; magnitudes beyond the float range become
// infinity rather than undefined behaviour.
float to_c_float(double value);

// `value` truncated toward zero and reduced modulo 2^32 to a C int. ConversionError for
// infinity and NaN.
int truncate_to_c_int(double value);

// `value` truncated toward zero, written in decimal with every digit of the exact integer
// (1e30 gives 1000000000000000019884624838656). ConversionError for infinity and NaN.
std::string integer_text(double value);

// The sequencer tick `delay_ms` after `tick`: a negative delay counts as 0, the delay is
// rounded to the nearest integer with ties to even (2.5 -> 2, 3.5 -> 4), and the sum wraps
// around like the library's 32-bit tick. std::runtime_error for an infinite or NaN delay.
unsigned int scheduled_tick(unsigned int tick, double delay_ms);

// The four "set synth.reverb.*" lines for `amount` in 0..100: room size 0.2 + 0.8 t, damp
// 0.6 - 0.45 t, width 50 + 50 t (one decimal), level 0.1 + 0.9 t, with t = amount / 100.
std::vector<std::string> reverb_value_lines(int amount);

} // namespace fluid_engine
