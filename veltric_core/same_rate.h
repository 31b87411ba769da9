#pragma once
// Whether two counts of events, each over its own exposure (a soak's glitches over the seconds
// it played), could come from one and the same rate.

#include <cstdint>

namespace veltric {

// Below this p-value two rates count as different: the conventional 5 % (Fisher, Statistical
// Methods for Research Workers, 1925), so about one pair in twenty of equal rates is still
// called different.
inline constexpr double SAME_RATE_LEVEL = 0.05;

// The exact test of two Poisson rates conditional on their total (Przyborowski & Wilenski,
// "Homogeneity of results in testing samples from Poisson series", Biometrika 31, 1940; also
// Lehmann & Romano, Testing Statistical Hypotheses): under one rate, of the k = count_a +
// count_b events count_a is Binomial(k, exposure_a / (exposure_a + exposure_b)), whatever that
// rate is. The two-sided p-value is twice the smaller tail at count_a, at most 1. A count below
// 0, an exposure that is not a positive finite number, or a total too large to sum (beyond
// about 10^12 events) tells nothing: 1.
double same_rate_p_value(std::int64_t count_a, double exposure_a, std::int64_t count_b,
                         double exposure_b);

} // namespace veltric
