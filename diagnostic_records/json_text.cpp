/*
 * Writes JSON values as text by recursion, each step appending to one output string passed by
 * reference. The compact and the indented writer walk objects and arrays themselves and hand any
 * other value to a shared scalar writer, with a flag that settles whether text beyond ASCII is
 * escaped. Rounding reuses the fixed-decimal printer and parses its text back into a double.
 */
#include "diagnostic_records/json_text.h"

#include "base/number_text.h"
#include "base/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace diagnostic {
namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
    out += "\\u";
    out += HEX[(unit >> 12) & 0xF];
    out += HEX[(unit >> 8) & 0xF];
    out += HEX[(unit >> 4) & 0xF];
    out += HEX[unit & 0xF];
}

void append_string(std::string& out, std::string_view s, bool ascii_only) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // An invalid byte reads as U+FFFD and is consumed alone, so text from outside (a
        // device label in argv) can never stop the encoder.
        const char32_t cp = base::next_code_point(s, i).value_or(U'\uFFFD');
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
            base::append_utf8(out, cp);
        } else if (cp < 0x10000) {
            append_u_escape(out, static_cast<unsigned>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            append_u_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            append_u_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
}

// Both writers take objects and arrays before they call this, so it never recurses.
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
    // Kept apart from the signed case because a value above the int64 maximum would turn negative
    // there.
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

// The first line gets no indent of its own, because the value follows its key or an indent the
// caller has already written. `level` is the depth of the container itself: at level 1 its members
// stand four blanks in and its closing bracket two.
void append_pretty(std::string& out, const Json& v, int level) {
    const std::string inner(static_cast<std::size_t>(level + 1) * 2, ' ');
    const std::string outer(static_cast<std::size_t>(level) * 2, ' ');
    if (v.is_object()) {
        // Without this early return an empty object would spread over several lines with a blank
        // one between the braces.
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
    // JSON has no number for these, and a reader refuses the whole text around any spelling
    // of them; null keeps the line readable and gives that member its fallback.
    if (!std::isfinite(value))
        return "null";
    return base::shortest_text(value);
}

std::string format_fixed(double value, int decimals) {
    auto text = base::fixed_text(value, decimals);
    if (!text)
        throw std::runtime_error("number too large to print");
    // Dereferencing the optional gives an lvalue, which a plain return would copy.
    return std::move(*text);
}

// Goes through decimal text because scaling rounds too: 2.675 * 100 is exactly 267.5 as a double
// and would round up to 2.68. A finite value that format_fixed cannot print throws from there.
double round_to(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    const std::string text = format_fixed(value, decimals);
    double result = 0.0;
    // from_chars ignores the locale, so the point is read as the decimal sign everywhere.
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

} // namespace diagnostic
