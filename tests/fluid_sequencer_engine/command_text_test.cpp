// Tokens, operand conversion and number formatting of the command language.

#include "fluid_sequencer_engine/command_text.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace fluid_engine {
namespace {

// split_tokens yields views, which are copied into strings here so that the result doesn't depend
// on the line staying alive.
std::vector<std::string> tokens_of(const std::string& line) {
    std::vector<std::string> out;
    for (std::string_view token : split_tokens(line)) {
        out.emplace_back(token);
    }
    return out;
}

TEST(CommandTokens, SplitAtRunsOfWhiteSpaceIncludingUnicodeSpaces) {
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(tokens_of(""), Tokens{});
    // Nothing but white space gives no tokens at all, not one empty token.
    EXPECT_EQ(tokens_of(" \t\r\n "), Tokens{});
    EXPECT_EQ(tokens_of("  noteon\t0  60\n96 "), (Tokens{"noteon", "0", "60", "96"}));
    // U+00A0 and U+3000 separate tokens; an accented letter does not.
    EXPECT_EQ(tokens_of("a\u00a0b\u3000c"), (Tokens{"a", "b", "c"}));
    EXPECT_EQ(tokens_of("caf\u00e9 x"), (Tokens{"caf\u00e9", "x"}));
    // Trimming knows the Unicode spaces as well but touches just the two ends; the space between x
    // and y stays.
    EXPECT_EQ(trim_space("\u2003 x y \u00a0"), "x y");

    std::string thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand += "noteon ";
    }
    // The text ends in a space, and that must not count as one more token.
    EXPECT_EQ(split_tokens(thousand).size(), 1000u);
}

TEST(CommandOperands, IntegersAreSignAndDigitsReducedLikeACConversion) {
    struct Case {
        const char* token;
        int as_int;
        short as_short;
    };
    // The text may be of any length; the value is reduced modulo 2^32 for an int and 2^16 for a
    // short. So 2147483648 becomes the lowest int, while its low 16 bits are zero and give 0. The
    // lowest int is spelled as a difference because 2147483648 doesn't fit an int literal.
    const Case cases[] = {
        {"0", 0, 0},
        {"-0", 0, 0},
        {"+60", 60, 60},
        {"-1", -1, -1},
        {"2147483647", 2147483647, -1},
        {"2147483648", -2147483647 - 1, 0},
        {"4294967296", 0, 0},
        {"4294967297", 1, 1},
        {"65536", 65536, 0},
        {"32768", 32768, -32768},
        // 10^30 = 2^30 * 5^30; modulo 2^32 that is 2^30 * (5^30 mod 4) = 2^30.
        {"1000000000000000000000000000000", 1 << 30, 0},
        {"-1000000000000000000000000000000", -(1 << 30), 0},
        {"000000000000000000000000000000000000000000007", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(to_c_int(parse_integer(c.token)), c.as_int);
        EXPECT_EQ(to_c_short(parse_integer(c.token)), c.as_short);
    }
    // -1 modulo 2^32 is 4294967295.
    EXPECT_EQ(to_c_uint(parse_integer("-1")), 4294967295u);

    // A sign needs at least one digit after it, blanks around the number are not skipped, and
    // digits outside ASCII, as in the last entry, are refused.
    for (const char* bad : {"", "+", "-", "1.0", "60.0", "0x10", "1e3", " 1", "1 ", "--1", "١"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_integer(bad), ConversionError);
    }
    // A huge bad token gives a short message, not the whole token.
    try {
        // The bad character comes last, after 100000 valid digits.
        std::string huge(100000, '9');
        huge.append(1, 'x'); // not `+ "x"`: GCC 12 warns falsely (-Warray-bounds) on that
        parse_integer(huge);
        FAIL();
    } catch (const ConversionError& error) {
        EXPECT_LT(std::string(error.what()).size(), 100u);
    }
}

TEST(CommandOperands, NumbersFollowTheDecimalGrammarAndTheThreeWords) {
    // Values out of range are not errors: too large gives infinity with the sign kept, too small
    // gives zero. In the last row 1e-300 alone would still fit a double; the zeros of the fraction
    // push it below the smallest one.
    const struct {
        const char* token;
        double value;
    } cases[] = {
        {"0.25", 0.25},
        {"-0.25", -0.25},
        {"+1", 1.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"1e3", 1e3},
        {"1E-2", 1e-2},
        {"2.5e+1", 25.0},
        {"1e-400", 0.0},
        {"007", 7.0},
        {"inf", std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e99999999999999999999999", std::numeric_limits<double>::infinity()},
        {"0.0000000000000000000000000000000000000000000000000000000000000001e-300", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_number(c.token), c.value);
    }
    // Checked apart from the table because == can't do it: -0 equals 0, and NaN doesn't equal
    // itself.
    EXPECT_TRUE(std::signbit(parse_number("-0")));
    EXPECT_TRUE(std::isnan(parse_number("NaN")));
    EXPECT_EQ(parse_number(std::string(400, '9')), std::numeric_limits<double>::infinity());

    // The words must match in full, so both a cut-off "infinit" and a longer "nanx" fail.
    for (const char* bad : {"", ".", "-", "e5", "1e", "1e+", "0x10", "1,5", "1_000", "infinit",
                            "nanx", "1.2.3", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_number(bad), ConversionError);
    }
}

TEST(CommandOperands, IntegerSettingsTruncateAndRefuseInfinityAndNan) {
    EXPECT_EQ(truncate_to_c_int(1.9), 1);
    EXPECT_EQ(truncate_to_c_int(0.5), 0);
    EXPECT_EQ(truncate_to_c_int(-1.9), -1);
    EXPECT_EQ(truncate_to_c_int(4294967296.0 + 5), 5);
    // The fraction is dropped first and the whole multiples of 2^32 after it, which leaves -7 and
    // not -8.
    EXPECT_EQ(truncate_to_c_int(-4294967296.0 * 1000 - 7.5), -7);
    // The double 1e30 is a multiple of 2^47, so nothing is left modulo 2^32.
    EXPECT_EQ(truncate_to_c_int(1e30), 0);
    EXPECT_THROW(truncate_to_c_int(std::numeric_limits<double>::infinity()), ConversionError);
    EXPECT_THROW(truncate_to_c_int(std::nan("")), ConversionError);
}

TEST(CommandOperands, FloatGainSaturatesToInfinityBeyondTheFloatRange) {
    EXPECT_EQ(to_c_float(0.25), 0.25f);
    EXPECT_EQ(to_c_float(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_c_float(-1e300), -std::numeric_limits<float>::infinity());
    // The decimal lies slightly above the largest float but rounds to it, so it must not turn into
    // infinity.
    EXPECT_EQ(to_c_float(3.4028235e38), std::numeric_limits<float>::max());
}

TEST(CommandNumbers, IntegerTextTruncatesAndKeepsEveryDigit) {
    EXPECT_EQ(integer_text(5.0), "5");
    EXPECT_EQ(integer_text(5.9), "5");
    EXPECT_EQ(integer_text(-5.9), "-5");
    // The minus sign goes away together with the fraction: "0", not "-0".
    EXPECT_EQ(integer_text(-0.5), "0");
    // These are the exact digits of the double nearest to 10^30, not the power of ten itself.
    EXPECT_EQ(integer_text(1e30), "1000000000000000019884624838656");
    EXPECT_THROW(integer_text(std::numeric_limits<double>::infinity()), ConversionError);
    EXPECT_THROW(integer_text(std::nan("")), ConversionError);
}

TEST(ReverbValues, LinesMatchTheTableWithoutFusedMultiplyAdd) {
    // For 25, 45 and 47 the damp value falls on 0.4875, 0.3975 and 0.3885, halfway between two
    // texts of three decimals. The last bit of the computed double then decides the digit, and a
    // fused multiply-add could change that bit.
    const struct {
        int amount;
        const char* room;
        const char* damp;
        const char* width;
        const char* level;
    } rows[] = {
        {0, "0.200", "0.600", "50.0", "0.100"},    {25, "0.400", "0.487", "62.5", "0.325"},
        {45, "0.560", "0.397", "72.5", "0.505"},   {47, "0.576", "0.388", "73.5", "0.523"},
        {100, "1.000", "0.150", "100.0", "1.000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.amount);
        const std::vector<std::string> expected = {
            std::string("set synth.reverb.room-size ") + row.room,
            std::string("set synth.reverb.damp ") + row.damp,
            std::string("set synth.reverb.width ") + row.width,
            std::string("set synth.reverb.level ") + row.level,
        };
        EXPECT_EQ(reverb_value_lines(row.amount), expected);
    }
}

TEST(SynthesisCores, HalfTheLogicalProcessorsBetweenOneAndFour) {
    // Indexed by the processor count. Halves are rounded down, so 7 gives 3, and the result is
    // held between 1 and 4. An unknown count is treated like the smallest and gives 1.
    const int expected[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    for (int logical = 0; logical <= 10; ++logical) {
        EXPECT_EQ(synthesis_cores_for(logical), expected[logical]) << logical;
    }
    EXPECT_EQ(synthesis_cores_for(std::nullopt), 1);
    EXPECT_EQ(synthesis_cores_for(256), 4);
}

} // namespace
} // namespace fluid_engine

namespace fluid_engine {
namespace {

TEST(ScheduledTick, DelayRoundsHalfToEvenAndTheTickWraps) {
    // A tie goes to the even number: 2.5 adds 2, but 3.5 adds 4. The sum wraps at 2^32, so
    // 4294967290 + 10 gives 4, and a delay of three full turns plus 2 moves tick 5 to 7.
    const struct {
        unsigned int tick;
        double delay_ms;
        unsigned int target;
    } cases[] = {
        {1000, 25.0, 1025},
        {1000, 2.5, 1002},
        {1000, 3.5, 1004},
        {1000, 24.4999, 1024},
        {1000, -7.0, 1000}, // an instant already past: the current tick
        {4294967290u, 10.0, 4},
        {4294967295u, 1.0, 0},
        {5, 4294967296.0 * 3 + 2, 7},
        {0, 1e300, static_cast<unsigned int>(std::fmod(1e300, 4294967296.0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay_ms);
        EXPECT_EQ(scheduled_tick(c.tick, c.delay_ms), c.target);
    }
    // NaN and infinity have no remainder modulo 2^32, so they throw instead of giving some
    // arbitrary tick.
    EXPECT_THROW(scheduled_tick(0, std::nan("")), std::runtime_error);
    EXPECT_THROW(scheduled_tick(0, std::numeric_limits<double>::infinity()), std::runtime_error);
}

} // namespace
} // namespace fluid_engine
