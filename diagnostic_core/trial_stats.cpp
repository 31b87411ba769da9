/*
 * Turns the raw measurements of one trial into the figures and the verdict of its record. Each
 * offline duration is divided by the time one period lasts, and each callback's duration by the
 * time its own frames last, so 1.0 means the whole budget was used. The verdict compares these
 * ratios unrounded; rounding to percents comes afterwards, so a printed percent can equal a limit
 * that the ratio itself stayed under.
 */
#include "diagnostic_core/trial_stats.h"

#include "diagnostic_records/pass_rule.h"

#include <algorithm>
#include <optional>
#include <set>

namespace diagnostic {

namespace {

// The cast comes before the division because two ints would give 0 for less than a second of
// frames.
double budget_seconds(int frames) {
    return static_cast<double>(frames) / RATE;
}

// A largest ratio as a percent member: the integer 100 when there was nothing to judge.
BudgetPercent worst_percent(const std::optional<double>& worst) {
    if (!worst) {
        return BudgetPercent::nothing_judged();
    }
    return {round_to(*worst * 100.0, 2), false};
}

} // namespace

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t last = values.size() - 1;
    // Truncation picks the lower neighbour: for 100 values and 0.99, 99 * 0.99 = 98.01 gives index
    // 98, so the single largest value is left out.
    const auto index = static_cast<std::size_t>(static_cast<double>(last) * fraction);
    return values[std::min(last, index)];
}

bool is_late_gap(const CallbackSample& s) {
    if (!s.has_previous || s.previous_frames == 0) {
        return false;
    }
    const double limit =
        std::max(MIN_LATE_GAP_SECONDS, LATE_GAP_PERIODS * s.previous_frames / RATE);
    // A gap exactly as long as the limit is still on time.
    return s.gap > limit;
}

TrialRecord build_trial_record(const TrialMeasurements& m) {
    const double block_budget = budget_seconds(m.period_size);
    std::vector<double> offline_ratios;
    offline_ratios.reserve(m.offline_durations.size());
    for (double d : m.offline_durations) {
        offline_ratios.push_back(d / block_budget);
    }
    std::optional<double> worst_offline;
    if (!offline_ratios.empty()) {
        worst_offline = *std::max_element(offline_ratios.begin(), offline_ratios.end());
    }
    // Without offline blocks this is 0.0, so the record shows 0 percent here while the worst
    // percent shows 100.
    const double p99 = percentile(offline_ratios, 0.99);

    std::optional<double> worst_callback;
    std::set<int> frame_sizes;
    int late_gaps = 0;
    for (const CallbackSample& s : m.callbacks) {
        frame_sizes.insert(s.frames);
        // A callback of zero frames has no budget to divide by. It still counts as a callback, and
        // its frame size and gap are still looked at.
        if (s.frames != 0) {
            const double ratio = s.duration / budget_seconds(s.frames);
            // The first ratio serves as its own starting value, so no made-up minimum is needed.
            worst_callback = std::max(worst_callback.value_or(ratio), ratio);
        }
        if (is_late_gap(s)) {
            ++late_gaps;
        }
    }
    const std::size_t callbacks = m.callbacks.size() + m.unsampled_callbacks;
    const bool errors = !m.callback_errors.empty() || m.untold_callback_errors > 0;

    // A missing worst ratio is judged as 1.0, a fully used budget. The voice limit matters in the
    // polyphony stage alone, where a peak equal to the limit already fails.
    const bool passed =
        m.driver_open && callbacks >= MIN_CALLBACKS &&
        m.offline_durations.size() >= MIN_TIMED_BLOCKS && !errors && late_gaps == 0 &&
        p99 < MAX_P99_RATIO && worst_offline.value_or(1.0) < MAX_WORST_RATIO &&
        worst_callback.value_or(1.0) < MAX_WORST_RATIO && m.peak_voices >= m.notes &&
        (m.stage != Stage::polyphony || m.peak_voices < ENGINE_VOICE_LIMIT);

    TrialRecord record;
    record.stage = m.stage;
    record.test_notes = m.notes;
    record.confirmation = m.stage == Stage::confirmation;
    record.period_size = m.period_size;
    record.periods = PERIODS;
    record.passed = passed;
    record.driver_open = m.driver_open;
    record.render_blocks = static_cast<std::int64_t>(m.offline_durations.size());
    record.render_p99_budget_percent = round_to(p99 * 100.0, 2);
    record.render_worst_budget_percent = worst_percent(worst_offline);
    record.callbacks = static_cast<std::int64_t>(callbacks);
    record.callback_frame_sizes.assign(frame_sizes.begin(), frame_sizes.end());
    record.callback_worst_budget_percent = worst_percent(worst_callback);
    record.late_callback_gaps = late_gaps;
    // The smaller count keeps the end iterator inside the vector: 2 errors are both copied, of 8
    // the first 5.
    record.callback_errors.assign(
        m.callback_errors.begin(),
        m.callback_errors.begin() +
            static_cast<std::ptrdiff_t>(std::min(m.callback_errors.size(), KEPT_CALLBACK_ERRORS)));
    record.peak_synth_voices = m.peak_voices;
    record.estimated_queue_ms =
        round_to(static_cast<double>(m.period_size) * PERIODS / RATE * 1000.0, 2);
    return record;
}

} // namespace diagnostic
