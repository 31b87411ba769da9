#include "base/integer_text.h"

namespace base {

std::optional<DecimalInteger> parse_decimal_integer(std::string_view text, std::uint64_t cap) {
    DecimalInteger result;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        result.negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size()) {
        return std::nullopt;
    }
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Unsigned arithmetic wraps modulo 2^64, which keeps the exact value modulo 2^64 for
        // a text of any length.
        result.wrapped = result.wrapped * 10u + digit;
        const bool over = digit > cap || result.saturated > (cap - digit) / 10u;
        result.saturated = over ? cap : result.saturated * 10u + digit;
    }
    return result;
}

} // namespace base
