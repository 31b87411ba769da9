#include "fluid_sequencer_engine/command_text.h"

#include "base/integer_text.h"
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace fluid_engine {

namespace {

constexpr double TWO_TO_32 = 4294967296.0;

std::string quoted(std::string_view token) {
    // A token from a huge line is shown in part only, so the message stays readable.
    constexpr std::size_t shown = 40;
    if (token.size() > shown) {
        return "\"" + std::string(token.substr(0, shown)) + "...\"";
    }
    return "\"" + std::string(token) + "\"";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower_ascii(text[i]) != lower_word[i]) {
            return false;
        }
    }
    return true;
}

// Skips a run of digits from `pos`; returns how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& pos) {
    const std::size_t begin = pos;
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
    }
    return pos - begin;
}

// Decimal exponent of the first non-zero digit of a valid decimal text (mantissa digits with
// an optional point, then an optional exponent), saturated far beyond the double range.
// Only used to tell overflow from underflow when the conversion reports a range error.
long long leading_magnitude(std::string_view body) {
    long long digits_before_point = 0;
    long long leading_zeros_after_point = 0;
    bool seen_point = false;
    bool seen_nonzero = false;
    std::size_t pos = 0;
    for (; pos < body.size() && body[pos] != 'e' && body[pos] != 'E'; ++pos) {
        const char c = body[pos];
        if (c == '.') {
            seen_point = true;
        } else if (!seen_nonzero && c == '0') {
            if (seen_point) {
                ++leading_zeros_after_point;
            }
        } else {
            seen_nonzero = true;
            if (!seen_point) {
                ++digits_before_point;
            }
        }
    }
    long long exponent = 0;
    if (pos < body.size()) {
        ++pos;
        bool negative = false;
        if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
            negative = body[pos] == '-';
            ++pos;
        }
        for (; pos < body.size(); ++pos) {
            exponent = std::min<long long>(exponent * 10 + (body[pos] - '0'), 1'000'000'000);
        }
        exponent = negative ? -exponent : exponent;
    }
    const long long point_shift =
        digits_before_point > 0 ? digits_before_point - 1 : -(leading_zeros_after_point + 1);
    return exponent + point_shift;
}

// Product rounded to double on its own: keeps a multiply-add from being fused, whatever
// the compiler flags, so the printed reverb values match the table (47 -> damp 0.388).
double separately_rounded_product(double a, double b) {
    volatile double product = a * b;
    return product;
}

} // namespace

std::size_t space_length_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) -> unsigned char {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0;
    };
    const unsigned char b0 = byte(0);
    if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r') || (b0 >= 0x1c && b0 <= 0x1f)) {
        return 1;
    }
    if (b0 == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) {
        return 2; // U+0085, U+00A0
    }
    if (b0 == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) {
        return 3; // U+1680
    }
    if (b0 == 0xe2 && byte(1) == 0x80) {
        const unsigned char b2 = byte(2);
        if ((b2 >= 0x80 && b2 <= 0x8a) || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf) {
            return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
        }
    }
    if (b0 == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) {
        return 3; // U+205F
    }
    if (b0 == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) {
        return 3; // U+3000
    }
    return 0;
}

std::string_view trim_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = space_length_at(text, begin);
        if (n == 0) {
            break;
        }
        begin += n;
    }
    // Scan forward for the end of the last non-space character: UTF-8 cannot be walked
    // backwards by character without decoding.
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const std::size_t n = space_length_at(text, pos);
        if (n == 0) {
            ++pos;
            end = pos;
        } else {
            pos += n;
        }
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    std::size_t token_begin = std::string_view::npos;
    while (pos < line.size()) {
        const std::size_t n = space_length_at(line, pos);
        if (n == 0) {
            if (token_begin == std::string_view::npos) {
                token_begin = pos;
            }
            ++pos;
            continue;
        }
        if (token_begin != std::string_view::npos) {
            tokens.push_back(line.substr(token_begin, pos - token_begin));
            token_begin = std::string_view::npos;
        }
        pos += n;
    }
    if (token_begin != std::string_view::npos) {
        tokens.push_back(line.substr(token_begin));
    }
    return tokens;
}

std::uint64_t parse_integer(std::string_view token) {
    const auto integer = base::parse_decimal_integer(token);
    if (!integer) {
        throw ConversionError("Not an integer: " + quoted(token));
    }
    return integer->negative ? 0u - integer->wrapped : integer->wrapped;
}

double parse_number(std::string_view token) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) {
        negative = token[pos] == '-';
        ++pos;
    }
    const std::string_view body = token.substr(pos);
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) {
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    }

    // Check the grammar first: from_chars alone would also take "inf" spellings, hex-free
    // partial reads and so on.
    std::size_t p = 0;
    std::size_t mantissa_digits = skip_digits(body, p);
    if (p < body.size() && body[p] == '.') {
        ++p;
        mantissa_digits += skip_digits(body, p);
    }
    bool valid = mantissa_digits > 0;
    if (valid && p < body.size() && (body[p] == 'e' || body[p] == 'E')) {
        ++p;
        if (p < body.size() && (body[p] == '+' || body[p] == '-')) {
            ++p;
        }
        valid = skip_digits(body, p) > 0;
    }
    if (!valid || p != body.size()) {
        throw ConversionError("Not a number: " + quoted(token));
    }

    double value = 0.0;
    const auto result =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = leading_magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        throw ConversionError("Not a number: " + quoted(token));
    }
    return negative ? -value : value;
}

int to_c_int(std::uint64_t wrapped) {
    return static_cast<int>(static_cast<std::uint32_t>(wrapped));
}

short to_c_short(std::uint64_t wrapped) {
    return static_cast<short>(static_cast<std::uint16_t>(wrapped));
}

unsigned int to_c_uint(std::uint64_t wrapped) {
    return static_cast<std::uint32_t>(wrapped);
}

float to_c_float(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isfinite(value) && std::fabs(value) > largest) {
        // Round to nearest: above the float range by half a unit or more is infinity.
        constexpr double overflow_threshold = 0x1.ffffffp127;
        const float magnitude = std::fabs(value) >= overflow_threshold
                                    ? std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::max();
        return std::copysign(magnitude, static_cast<float>(value > 0 ? 1 : -1));
    }
    return static_cast<float>(value);
}

int truncate_to_c_int(double value) {
    if (!std::isfinite(value)) {
        throw ConversionError("Not a finite number for an integer setting: " +
                              base::shortest_text(value));
    }
    // fmod is exact, so this is the whole truncated value modulo 2^32.
    double reduced = std::fmod(std::trunc(value), TWO_TO_32);
    if (reduced < 0) {
        reduced += TWO_TO_32;
    }
    return static_cast<int>(static_cast<std::uint32_t>(reduced));
}

std::string integer_text(double value) {
    if (!std::isfinite(value)) {
        throw ConversionError("Cannot convert " + base::shortest_text(value) + " to an integer");
    }
    const double truncated = std::trunc(value);
    if (truncated == 0.0) {
        return "0"; // also for -0.5 and -0.0
    }
    // Every finite double has at most 309 integer digits, well within what fixed_text writes.
    return base::fixed_text(truncated, 0).value();
}

unsigned int scheduled_tick(unsigned int tick, double delay_ms) {
    if (std::isnan(delay_ms) || std::isinf(delay_ms)) {
        throw std::runtime_error("Cannot schedule at a time that is not a finite number");
    }
    if (delay_ms < 0) {
        delay_ms = 0;
    }
    // nearbyint rounds half to even in the default rounding mode; fmod keeps the exact
    // offset modulo 2^32, so the target wraps like the sequencer's own tick.
    const double offset = std::fmod(std::nearbyint(delay_ms), TWO_TO_32);
    return static_cast<unsigned int>(static_cast<std::uint64_t>(tick) +
                                     static_cast<std::uint64_t>(offset));
}

std::vector<std::string> reverb_value_lines(int amount) {
    const double t = static_cast<double>(amount) / 100.0;
    const double room_size = 0.2 + separately_rounded_product(0.8, t);
    const double damp = 0.6 - separately_rounded_product(0.45, t);
    const double width = 50.0 + separately_rounded_product(50.0, t);
    const double level = 0.1 + separately_rounded_product(0.9, t);
    return {
        "set synth.reverb.room-size " + base::fixed_text(room_size, 3).value(),
        "set synth.reverb.damp " + base::fixed_text(damp, 3).value(),
        "set synth.reverb.width " + base::fixed_text(width, 1).value(),
        "set synth.reverb.level " + base::fixed_text(level, 3).value(),
    };
}

} // namespace fluid_engine
