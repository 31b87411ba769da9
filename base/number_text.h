#pragma once
// Numbers as text, independent of the locale (the window runs under the user's locale,
// where printf would write a decimal comma) and of the C library's printf rounding.

#include <optional>
#include <string>

namespace base {

// The shortest text that reads back as the same double: positional with ".0" after a whole
// number for decimal exponents -4..15, exponent form otherwise with a sign and at least two
// digits ("1000.002", "500.0", "1e-05", "1e+16"); "nan", "inf" and "-inf" for the rest.
std::string shortest_text(double value);

// The exact binary value with `decimals` fixed decimals, rounded to nearest with ties to
// even (15.25 with one decimal is "15.2"); nothing when the text would not fit the buffer of
// about 400 characters.
std::optional<std::string> fixed_text(double value, int decimals);

// `value` rounded to a whole number, ties to even, as fixed_text writes it ("12" for 12.5,
// "-0" for -0.2); a value too large for fixed_text in its shortest form.
std::string whole_text(double value);

// A share in per cent as the reports word it: `value` with `decimals` fixed decimals, ties to
// even, then " %" ("12 %", "12.5 %").
std::string percent_text(double value, int decimals = 0);

// A duration in whole seconds as a clock shows it: "m:ss", or "h:mm:ss" from an hour on
// ("0:07", "12:30", "1:02:03"); a negative one as "0:00".
std::string clock_text(long long seconds);

} // namespace base
