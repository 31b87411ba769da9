// The shared text helpers: number text, decimal integers, UTF-8 and trimming. Number text is
// written into the progress log, the reports and the command lines, so every byte counts.

#include "base/integer_text.h"
#include "base/join_text.h"
#include "base/number_text.h"
#include "base/trim.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// from_chars rather than stod: stod refuses subnormal values as out of range.
double read_back(const std::string& text) {
    // from_chars leaves the value alone when it fails, so unreadable text comes back as 0.0 and
    // misses the expected number.
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The table fixes where the layout changes: decimal exponents from -4 to 15 are written
// positionally, with \".0\" after a whole number, and those outside get an exponent of at least
// two digits. So 0.0001 stays as it is while 0.00001 becomes 1e-05.
TEST(NumberText, ShortestTextReadsBackAndFollowsTheLayoutRule) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {500.0, "500.0"},
        {-2.5, "-2.5"},
        {1000.002, "1000.002"},
        {1000.0005, "1000.0005"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},                               // the smallest positional exponent
        {9.999999999999999e-05, "9.999999999999999e-05"}, // just below it
        {0.00001, "1e-05"},
        {-1.5e-7, "-1.5e-07"},
        {123456789012345.0, "123456789012345.0"},
        {9007199254740992.0, "9007199254740992.0"}, // 2^53, the last positional exponent
        {1e16, "1e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"}, // the smallest subnormal
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "nan"},
        {INF, "inf"},
        {-INF, "-inf"},
    };
    for (const auto& c : cases) {
        const std::string text = base::shortest_text(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        // NaN compares unequal even to itself, so it and the infinities are checked by their text
        // alone.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(read_back(text), c.value) << c.text;
            // 0.0 == -0.0 holds, so the comparison above would miss a lost minus sign.
            EXPECT_EQ(std::signbit(read_back(text)), std::signbit(c.value)) << c.text;
        }
    }
}

// The rounding looks at the binary value, not at the decimal literal. 15.25 is stored exactly,
// lies halfway between 15.2 and 15.3, and goes to the even digit 2; 15.35 is stored slightly low
// and so is no tie. A negative value that rounds to zero keeps its sign, as -0.5 gives \"-0\".
TEST(NumberText, FixedTextRoundsTheExactValueTiesToEven) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {15.25, 1, "15.2"},     // an exact tie goes to even
        {0.125, 2, "0.12"},     // exact tie
        {15.35, 1, "15.3"},     // really 15.3499...
        {2.675, 2, "2.67"},     // really 2.67499...
        {0.3975, 3, "0.398"},   // really 0.39750000000000002
        {-0.0005, 3, "-0.001"}, // really -0.00050000000000000001
        {72.5, 1, "72.5"},      {-0.5, 0, "-0"}, {1e30, 0, "1000000000000000019884624838656"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::fixed_text(c.value, c.decimals), std::optional<std::string>(c.text))
            << c.value;
    }
    // 1e300 has 301 digits before the point, so with the point and 200 decimals the text would
    // need 502 characters.
    EXPECT_EQ(base::fixed_text(1e300, 200), std::nullopt) << "does not fit the buffer";
}

// Whole numbers and shares round like fixed_text, under any locale, and never fail: a value
// past fixed_text's buffer is written in its shortest form.
TEST(NumberText, WholeAndPercentRoundTiesToEven) {
    // 12.5 and 13.5 are both ties and go to 12 and 14, the even neighbours. The value is already a
    // percentage: 12.5 becomes \"12 %\", not \"1250 %\".
    const struct {
        double value;
        const char* whole;
        const char* percent;
        const char* percent_one_decimal;
    } cases[] = {
        {12.5, "12", "12 %", "12.5 %"},
        {13.5, "14", "14 %", "13.5 %"},
        {0.25, "0", "0 %", "0.2 %"},
        {99.96, "100", "100 %", "100.0 %"},
        {16376, "16376", "16376 %", "16376.0 %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::whole_text(c.value), c.whole) << c.value;
        EXPECT_EQ(base::percent_text(c.value), c.percent) << c.value;
        EXPECT_EQ(base::percent_text(c.value, 1), c.percent_one_decimal) << c.value;
    }
    // The fallback to the shortest form drops the requested decimals but keeps the percent sign.
    EXPECT_EQ(base::percent_text(1e300, 200), "1e+300 %");
}

// Minutes are padded to two digits only behind an hour field: 750 s is 12:30, while 3723 s is 1 h,
// 2 min and 3 s, so 1:02:03. Hours do not roll over into days, and a negative time reads as zero.
TEST(NumberText, ClockTextGrowsAnHourField) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {{-5, "0:00"},      {7, "0:07"},       {750, "12:30"},       {3599, "59:59"},
                 {3600, "1:00:00"}, {3723, "1:02:03"}, {360000, "100:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base::clock_text(c.seconds), c.text) << c.seconds;
    }
}

// Terminal columns of the program's texts: one per code point, whatever its length in bytes.
TEST(Utf8, CodePointCountAndPrefix) {
    const std::string text = "a\u00b7\u2014\U0001F3B5z"; // 1, 2, 3, 4 and 1 bytes
    // The text is 11 bytes long, so a count of bytes would show here.
    EXPECT_EQ(base::code_point_count(text), 5u);
    EXPECT_EQ(base::code_point_count(""), 0u);
    EXPECT_EQ(base::code_point_prefix(text, 0), "");
    // Three code points are 1 + 2 + 3 = 6 bytes; the cut has to fall between characters.
    EXPECT_EQ(base::code_point_prefix(text, 3), "a\u00b7\u2014");
    EXPECT_EQ(base::code_point_prefix(text, 4), "a\u00b7\u2014\U0001F3B5");
    EXPECT_EQ(base::code_point_prefix(text, 5), text);
    // Asking for more than there is gives the whole text.
    EXPECT_EQ(base::code_point_prefix(text, 9), text);
}

// The parser gives the magnitude in two ways, with the sign kept apart: wrapped is the value
// modulo 2^64 and ignores the cap, saturated stops at the cap. For 99999999999999999999 and a cap
// of 1000, five times 2^64 is taken off to leave 7766279631452241919, while saturated is 1000. A
// value equal to the cap is unchanged, and leading zeros do not count towards an overflow.
TEST(IntegerText, SignAndDigitsOnlyWrappedAndSaturated) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* text;
        std::uint64_t cap;
        bool negative;
        std::uint64_t wrapped;
        std::uint64_t saturated;
    } cases[] = {
        {"0", max, false, 0, 0},
        {"-0", max, true, 0, 0},
        {"+42", max, false, 42, 42},
        {"-42", max, true, 42, 42},
        {"18446744073709551615", max, false, max, max},
        {"18446744073709551616", max, false, 0, max},
        {"-18446744073709551617", max, true, 1, max},
        {"000000000000000000000000000123", max, false, 123, 123},
        {"1000000000000000", 1000000000000000, false, 1000000000000000, 1000000000000000},
        {"1000000000000001", 1000000000000000, false, 1000000000000001, 1000000000000000},
        {"99999999999999999999", 1000, false, 7766279631452241919u, 1000},
    };
    for (const auto& c : cases) {
        const auto parsed = base::parse_decimal_integer(c.text, c.cap);
        EXPECT_TRUE(parsed) << c.text;
        // A refused row is already recorded as a failure; going on keeps the empty result from
        // being read and lets the other rows run.
        if (!parsed) {
            continue;
        }
        EXPECT_EQ(parsed->negative, c.negative) << c.text;
        EXPECT_EQ(parsed->wrapped, c.wrapped) << c.text;
        EXPECT_EQ(parsed->saturated, c.saturated) << c.text;
    }
    // No white space, fraction, exponent, base prefix or second sign is accepted, and a sign needs
    // at least one digit after it.
    for (const char* bad : {"", "+", "-", " 1", "1 ", "1.0", "0x10", "1e3", "--1", "+-1",
                            "\xd9\xa3" /* an Arabic-Indic digit */}) {
        EXPECT_FALSE(base::parse_decimal_integer(bad)) << bad;
    }
}

// Several rows sit on either side of a limit: F4 8F BF BF is the last code point and F4 90 80 80
// the first value above it. ED A0 80 and ED BF BF are the two ends of the surrogate range.
TEST(Utf8, AcceptsValidTextAndRefusesEveryInvalidForm) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"Realtek\xC2\xAE", true},       // U+00AE
        {"\xE2\x80\xA6", true},          // U+2026
        {"\xF0\x9F\x8E\xB9", true},      // U+1F3B9
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xEF\xBF\xBD", true},          // U+FFFD itself
        {"\xC0\xAF", false},             // overlong '/'
        {"\xC1\xBF", false},             // overlong
        {"\xE0\x80\xAF", false},         // overlong
        {"\xF0\x8F\xBF\xBF", false},     // overlong U+FFFF
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xED\xBF\xBF", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xF5\x80\x80\x80", false},     // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false}, // five-byte form
        {"\xFF", false},
        {"\x80", false},         // stray continuation byte
        {"ab\xC2", false},       // cut at the end
        {"\xE2\x80", false},     // cut at the end
        {"\xE2\x28\xA1", false}, // continuation expected
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
    }
    // A sequence cut by the end of the view, where the bytes behind the view would complete
    // it: nothing past the end may be read.
    const std::string whole = "x\xF0\x9F\x8E\xB9";
    // The cuts 2, 3 and 4 leave one, two and three bytes of the four-byte sequence. A cut of 1
    // would leave a plain \"x\", which is valid.
    for (std::size_t cut = 2; cut < whole.size(); ++cut) {
        EXPECT_FALSE(base::is_valid_utf8(std::string_view(whole).substr(0, cut))) << cut;
    }
}

TEST(Utf8, DecodingAndEncodingGiveTheTextBackAndPassOverAnInvalidByteAlone) {
    const std::string text = "a\xC2\xAE\xE2\x80\xA6\xF0\x9F\x8E\xB9";
    std::string again;
    // The loop has no step of its own: next_code_point moves pos past what it read.
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = base::next_code_point(text, pos);
        // ASSERT rather than EXPECT, because the next line reads the value.
        ASSERT_TRUE(cp);
        base::append_utf8(again, *cp);
    }
    EXPECT_EQ(again, text);

    // E2 announces three bytes, but x cannot continue the sequence. Each failed call moves on by
    // one byte, so the x is still found at position 2; skipping the announced length would swallow
    // it.
    const std::string broken = "\xE2\x80x";
    std::size_t pos = 0;
    EXPECT_FALSE(base::next_code_point(broken, pos));
    EXPECT_EQ(pos, 1u);
    EXPECT_FALSE(base::next_code_point(broken, pos));
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(base::next_code_point(broken, pos), std::optional<char32_t>(U'x'));
}

// White space inside the text stays. The no-break space is the bytes C2 A0, and taking off A0
// alone would leave half a character.
TEST(Trim, AsciiWhiteSpaceAtBothEndsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\n\r\f\v", ""},
        {"x", "x"},
        {"  Intel(R) Core(TM)\t\n", "Intel(R) Core(TM)"},
        {"a  b", "a  b"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // no-break spaces are not ASCII white
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(base::trim_white(text), trimmed) << ::testing::PrintToString(text);
    }
}

// The pair of empty strings shows that empty parts count: they still get their separator.
TEST(JoinText, SeparatorsGoBetweenThePartsTheLastOneBeforeTheLastPart) {
    const struct {
        std::vector<std::string> parts;
        std::string joined;
    } cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a, b and c"},
        {{"", ""}, " and "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::join_text(c.parts, ", ", " and "), c.joined) << c.parts.size() << " parts";
    }
    // Without a third argument the ordinary separator also stands before the last part.
    EXPECT_EQ(base::join_text({"x", "y", "z"}, "\n"), "x\ny\nz");
}

} // namespace
