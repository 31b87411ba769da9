/*
 * Turns a Json tree into text in two layouts and gives doubles their printed form. Both layouts
 * recurse through objects and arrays and hand each leaf to append_scalar. The compact one stays on
 * one line in pure ASCII; the pretty one indents by two spaces a level and keeps UTF-8 as it is.
 * format_fixed and round_to stand apart from that walk: they round to a number of decimals through
 * text.
 */
#include "diagnostic_core/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace diagnostic {
namespace {

constexpr char HEX[] = "0123456789abcdef";

// Writes exactly four hex digits, so `unit` must fit in 16 bits: higher bits would be dropped
// silently. Larger code points are split in two by append_string first.
void append_u_escape(std::string& out, unsigned unit) {
    out += "\\u";
    out += HEX[(unit >> 12) & 0xF];
    out += HEX[(unit >> 8) & 0xF];
    out += HEX[(unit >> 4) & 0xF];
    out += HEX[unit & 0xF];
}

// Decodes one UTF-8 sequence at `i`; an invalid byte reads as U+FFFD and is consumed alone,
// so text from outside (a device label in argv) can never stop the encoder.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last continuation byte sits at i + extra, so this check keeps the loop below inside the
    // text. With E2 82 at the very end, E2 reads as U+FFFD, and then 82, a stray continuation
    // byte, as another.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by `extra`, the smallest value that needs that many continuation bytes. C0 80
    // decodes to 0, below 0x80, and is refused as overlong; surrogates are refused too, so
    // append_string never meets half a pair.
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_string(std::string& out, std::string_view s, bool ascii_only) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t cp = next_code_point(s, i);
        // `continue` moves on to the next character of the while loop; only the default case
        // reaches the range tests below. next_code_point has already advanced `i` by at least one
        // byte.
        switch (cp) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        if (cp < 0x20) {
            append_u_escape(out, static_cast<unsigned>(cp));
        } else if (cp < 0x80 || !ascii_only) {
            append_utf8(out, cp);
        } else if (cp < 0x10000) {
            append_u_escape(out, static_cast<unsigned>(cp));
        } else {
            // Beyond 16 bits the escape is a surrogate pair: U+1F600 leaves 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            const char32_t v = cp - 0x10000;
            append_u_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            append_u_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
}

// Leaves only: both callers take objects and arrays apart before coming here. Signed and unsigned
// integers are read separately, so that values above the signed 64-bit maximum keep their digits.
void append_scalar(std::string& out, const Json& v, bool ascii_only) {
    switch (v.type()) {
    case Json::value_t::null:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        out += format_double(v.get<double>());
        break;
    case Json::value_t::string:
        append_string(out, v.get_ref<const std::string&>(), ascii_only);
        break;
    case Json::value_t::binary:
        throw std::runtime_error("A binary value has no JSON text form");
    default:
        break;
    }
}

// No line break can get in, since append_string escapes every control character below 0x20, in
// keys as in values.
void append_compact(std::string& out, const Json& v) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_string(out, key, true);
            out += ": ";
            append_compact(out, item);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first)
                out += ", ";
            first = false;
            append_compact(out, item);
        }
        out += ']';
    } else {
        append_scalar(out, v, true);
    }
}

void append_pretty(std::string& out, const Json& v, int level) {
    // `inner` indents the members and `outer` the closing bracket: four and two spaces at level 1.
    // The caller has already placed the opening bracket, so no indent is written before it.
    const std::string inner(static_cast<std::size_t>(level + 1) * 2, ' ');
    const std::string outer(static_cast<std::size_t>(level) * 2, ' ');
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            append_string(out, key, false);
            out += ": ";
            append_pretty(out, item, level + 1);
        }
        out += '\n' + outer + '}';
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& item : v) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            append_pretty(out, item, level + 1);
        }
        out += '\n' + outer + ']';
    } else {
        append_scalar(out, v, false);
    }
}

} // namespace

std::string to_log_json(const Json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

std::string to_pretty_json(const Json& value) {
    std::string out;
    append_pretty(out, value, 0);
    return out;
}

std::string format_double(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Shortest round-trip digits in scientific form, then laid out by the rule of the log:
    // positional for exponents -4..15, exponent form (sign, two digits at least) otherwise.
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    std::string sign;
    // The sign is set aside so that only digits are laid out below; negative zero keeps it and
    // prints as -0.0.
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string out = sign;
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1; // digits before the decimal point
        // 0.00012 is 1.2e-04, so point is -3: three zeros go between "0." and the digits 12.
        if (point <= 0) {
            out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            // 1500 has digits 15 and point 4: two zeros fill it up, and the ".0" keeps a whole
            // double distinct from an integer.
            out +=
                digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, point) + "." + digits.substr(point);
        }
    } else {
        // One digit goes before the point: 1e+16 has no fraction, and 0.00000015 becomes 1.5e-07.
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    }
    return out;
}

std::string format_fixed(double value, int decimals) {
    // std::to_chars with a precision prints the exact binary value correctly rounded, ties to
    // even, independently of the C library's printf.
    std::array<char, 400> buf{};
    // The largest doubles have 309 digits before the point, so the buffer runs out only with many
    // decimals as well; to_chars then reports an error, which is thrown.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, decimals);
    if (res.ec != std::errc{})
        throw std::runtime_error("number too large to print");
    return std::string(buf.data(), res.ptr);
}

// Gives the double nearest to the rounded decimal text, not the result of scaling and dividing.
// 2.675 is stored slightly below that value, so two decimals give 2.67. NaN and infinities come
// back unchanged.
double round_to(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    const std::string text = format_fixed(value, decimals);
    double result = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

} // namespace diagnostic
