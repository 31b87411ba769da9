#pragma once
// The two JSON text forms of the program. Records are nlohmann::ordered_json because the
// member order is part of every format (log lines, result.json, the technical report).

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace diagnostic {

using Json = nlohmann::ordered_json;

// Compact form of a progress-log line and of result.json: ", " and ": " separators, every
// character beyond ASCII as a lower-case \uXXXX escape (surrogate pairs above U+FFFF).
std::string to_log_json(const Json& value);

// Indented form of the technical report: two blanks per level, one member per line,
// characters beyond ASCII kept as they are, [] and {} for empty containers.
std::string to_pretty_json(const Json& value);

// A double in the shortest text that reads back to the same value: whole values keep ".0",
// magnitudes below 1e-4 or from 1e16 up use exponent form ("1e-05", "1e+16"). NaN and the
// infinities, which JSON cannot hold, are written as null, so both text forms stay valid JSON.
std::string format_double(double value);

// A double rounded to `decimals` places: the exact binary value goes to the nearest
// multiple of 10^-decimals, ties to even, and the result is the double nearest to that
// decimal (0.125 -> 0.12, 2.675 -> 2.67 because 2.675 is really 2.67499...).
double round_to(double value, int decimals);

// The exact value of `value` printed with a fixed count of decimals, ties to even
// (15.25 with one decimal prints as 15.2).
std::string format_fixed(double value, int decimals);

} // namespace diagnostic
