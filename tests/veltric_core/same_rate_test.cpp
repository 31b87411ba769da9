// The test of two rates against p-values worked out apart, in exact fractions: tails below and
// above the mode, far out where only a few digits of a tiny number are left, over many terms,
// and the counts and times that tell nothing.

#include "veltric_core/same_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace veltric {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t MOST = std::numeric_limits<std::int64_t>::max();

TEST(SameRate, ThePValueIsTwiceTheSmallerTailOfTheBinomialSplit) {
    const struct {
        const char* name;
        std::int64_t a;
        double a_seconds;
        std::int64_t b;
        double b_seconds;
        double p;
    } rows[] = {
        {"all 4 on one side of equal times", 0, 3600.0, 4, 3600.0, 0.125},
        {"far out", 0, 3600.0, 30, 3600.0, std::ldexp(1.0, -29)},
        {"below the mode", 10, 3600.0, 21, 3600.0, 0.070755545981228352},
        {"below the mode of unequal times", 4, 3600.0, 10, 1800.0, 0.0080790822604118913},
        {"above the mode of unequal times", 3, 600.0, 6, 3600.0, 0.25185708925598643},
        {"many terms", 1000, 3600.0, 1100, 3600.0, 0.030720707864242296},
        {"one rate", 6, 3600.0, 1, 600.0, 1.0},
        {"no events", 0, 3600.0, 0, 3600.0, 1.0},
        {"a count no soak reaches, far out", 0, 1.0, MOST, 1.0, 0.0},
        {"a count too large to sum near its mode", 5'000'000'000'000, 1.0, 5'000'000'000'000, 1.0,
         1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(same_rate_p_value(row.a, row.a_seconds, row.b, row.b_seconds), row.p,
                    row.p * 1e-9);
        // Which soak is A does not matter.
        EXPECT_NEAR(same_rate_p_value(row.b, row.b_seconds, row.a, row.a_seconds), row.p,
                    row.p * 1e-9);
    }
}

TEST(SameRate, CountsAndTimesThatTellNothingGiveOne) {
    for (const auto& [a, a_seconds, b, b_seconds] : {
             std::tuple<std::int64_t, double, std::int64_t, double>{-1, 3600.0, 30, 3600.0},
             {30, 3600.0, -1, 3600.0},
             {0, 0.0, 30, 3600.0},
             {0, -3600.0, 30, 3600.0},
             {0, NaN, 30, 3600.0},
             {0, 3600.0, 30, INF},
         }) {
        SCOPED_TRACE(testing::Message()
                     << a << " in " << a_seconds << " against " << b << " in " << b_seconds);
        EXPECT_EQ(same_rate_p_value(a, a_seconds, b, b_seconds), 1.0);
    }
}

} // namespace
} // namespace veltric
