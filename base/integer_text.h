#pragma once
// Decimal integers as the command language and the preference files write them: an
// optional sign and decimal digits, of any length.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace base {

struct DecimalInteger {
    bool negative = false;
    std::uint64_t wrapped = 0;   // the magnitude modulo 2^64
    std::uint64_t saturated = 0; // the magnitude, or the cap when it is larger
};

// `text` as [+-] digits and nothing else (no blanks); nothing when it is not of that form.
std::optional<DecimalInteger>
parse_decimal_integer(std::string_view text,
                      std::uint64_t cap = std::numeric_limits<std::uint64_t>::max());

} // namespace base
