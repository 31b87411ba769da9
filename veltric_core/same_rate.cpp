#include "veltric_core/same_rate.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace veltric {

namespace {

// A tail is summed until its terms no longer change it. Near the mode of a total beyond about
// 10^12 events (which no soak reaches: a day's has under 10^8 callbacks) that takes more terms
// than this, and the test gives up rather than keep a reader of an absurd report waiting.
constexpr long long MOST_TERMS = 10'000'000;

// count * log(share), 0 where count is 0 (so that a share of 0 gives no NaN).
double times_log(double count, double log_share) {
    return count == 0.0 ? 0.0 : count * log_share;
}

// The Binomial(n, p) probability of i, with p and q = 1 - p each given with its own digits.
double binomial_term(double n, double i, double p, double q) {
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) +
                    times_log(i, std::log(p)) + times_log(n - i, std::log(q)));
}

// The tail from i down to 0 (`down`) or up to n, on the side of i away from the mode, where the
// terms only fall; none past MOST_TERMS terms.
std::optional<double> tail_away_from_mode(double n, double i, double p, double q, bool down) {
    double term = binomial_term(n, i, p, q);
    double sum = 0.0;
    for (long long terms = 1; terms <= MOST_TERMS; ++terms) {
        sum += term;
        if (down ? i <= 0.0 : i >= n) {
            return sum;
        }
        term *= down ? i / (n - i + 1.0) * (q / p) : (n - i) / (i + 1.0) * (p / q);
        i += down ? -1.0 : 1.0;
        if (!(term > sum * 1e-17)) {
            return sum;
        }
    }
    return std::nullopt;
}

} // namespace

double same_rate_p_value(std::int64_t count_a, double exposure_a, std::int64_t count_b,
                         double exposure_b) {
    const auto usable = [](double exposure) { return std::isfinite(exposure) && exposure > 0.0; };
    if (count_a < 0 || count_b < 0 || !usable(exposure_a) || !usable(exposure_b)) {
        return 1.0;
    }
    // Scaled first, so that two long exposures do not overflow their sum.
    const double longer = std::max(exposure_a, exposure_b);
    const double a = exposure_a / longer;
    const double b = exposure_b / longer;
    const double p = a / (a + b);
    const double q = b / (a + b);
    const auto n = static_cast<double>(count_a) + static_cast<double>(count_b);
    const auto i = static_cast<double>(count_a);
    // The terms rise up to the mode, floor((n + 1) p), and fall after it. Each tail holds the
    // term at i; the one that holds the mode is the rest of the whole.
    const bool below_mode = i <= std::floor((n + 1.0) * p);
    const std::optional<double> away = tail_away_from_mode(n, i, p, q, below_mode);
    if (!away) {
        return 1.0;
    }
    const double toward = 1.0 - *away + binomial_term(n, i, p, q);
    return std::clamp(2.0 * std::min(*away, toward), 0.0, 1.0);
}

} // namespace veltric
