/*
 * Turns doubles and second counts into text through std::to_chars and std::to_string, so the
 * user's locale never enters. One path takes the shortest round-trip digits apart and lays them
 * out itself; the other asks for a fixed number of decimals. The whole-number and percent texts
 * take the fixed path and name the shortest form as their fallback. The functions share no state.
 */
#include "base/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace base {

std::string shortest_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest round-trip digits in scientific form ("[-]d[.ddd]e[+-]xx"), then laid out by
    // the rule above.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string sci(buffer.data(), result.ptr);
    // NaN and the infinities have returned above, so the scientific form is certain to hold an
    // 'e'.
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = 0;
    const char* exponent_begin = sci.data() + e + 1;
    // std::from_chars accepts a minus sign but no plus, so the '+' is stepped over: "e+16" is read
    // from "16", "e-05" from "-05".
    std::from_chars(exponent_begin + (*exponent_begin == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }

    if (exponent >= -4 && exponent < 16) {
        const auto point = static_cast<std::size_t>(exponent + 1); // digits before the point
        if (exponent < 0) {
            // 0.00012 has the digits "12" and exponent -4, so three zeros go between the point and
            // the digits.
            return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
        if (digits.size() <= point) {
            // 500 has the digit "5" and exponent 2, so point is 3 and two zeros fill the places up
            // to it.
            return sign + digits + std::string(point - digits.size(), '0') + ".0";
        }
        return sign + digits.substr(0, point) + "." + digits.substr(point);
    }
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) {
        text += "." + digits.substr(1);
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    return sign + text + (exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") +
           std::to_string(magnitude);
}

std::optional<std::string> fixed_text(double value, int decimals) {
    // std::to_chars with a precision prints the exact binary value correctly rounded, ties to
    // even, independently of the C library's printf.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // The only failure is a text longer than the buffer, for example a huge value with many
    // decimals.
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), result.ptr);
}

std::string whole_text(double value) {
    return fixed_text(value, 0).value_or(shortest_text(value));
}

std::string clock_text(long long seconds) {
    const long long total = seconds < 0 ? 0 : seconds;
    const auto two = [](long long value) {
        return (value < 10 ? "0" : "") + std::to_string(value);
    };
    if (total >= 3600) {
        // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds: "1:02:05".
        return std::to_string(total / 3600) + ":" + two(total % 3600 / 60) + ":" + two(total % 60);
    }
    return std::to_string(total / 60) + ":" + two(total % 60);
}

std::string percent_text(double value, int decimals) {
    return fixed_text(value, decimals).value_or(shortest_text(value)) + " %";
}

} // namespace base
