#pragma once
// The rules that a calibration's trials and summary follow whatever the outcomes were, written
// out as they read (the sizes and note counts as literal lists) rather than by running the
// trial queue: a real run's outcomes are the machine's, so only the rules can be checked.
// Header only; needs nothing but the JSON type.

#include "diagnostic_records/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> keys_of(const diagnostic::Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// A report's members in the order the writer gives them.
inline const std::vector<std::string> REPORT_MEMBERS = {"context",
                                                        "started_at",
                                                        "system_info",
                                                        "trials",
                                                        "notes",
                                                        "effects",
                                                        "scope",
                                                        "test_profile",
                                                        "sustained_note_capacity",
                                                        "sustained_capacity_buffer",
                                                        "synthesis_cores",
                                                        "engine_voice_limit",
                                                        "tested_note_capacity",
                                                        "capacity_buffer",
                                                        "note_capacity_is_ceiling",
                                                        "recommendation",
                                                        "observed_cpu_core_percent",
                                                        "worker_rss_bytes",
                                                        "sample_rate_note",
                                                        "reference_soundfont_bytes",
                                                        "finished_at",
                                                        "actual_latency_measured",
                                                        "dropouts_measured",
                                                        "limitations"};

// A trial's members, in the order the log and the report write them.
inline const std::vector<std::string> TRIAL_MEMBERS = {"stage",
                                                       "test_notes",
                                                       "confirmation",
                                                       "period_size",
                                                       "periods",
                                                       "passed",
                                                       "driver_open",
                                                       "render_blocks",
                                                       "render_p99_budget_percent",
                                                       "render_worst_budget_percent",
                                                       "callbacks",
                                                       "callback_frame_sizes",
                                                       "callback_worst_budget_percent",
                                                       "late_callback_gaps",
                                                       "callback_errors",
                                                       "peak_synth_voices",
                                                       "estimated_queue_ms"};

struct TrialStep {
    std::string stage;
    int size = 0;
    int notes = 0;
    bool passed = false;
};

// The trials of `report` in order:
// - five "buffer" trials with 32 notes at 64, 128, 256, 512 and 1024 frames;
// - "sustain" trials at 1024 frames with 256, 128, 64 and 32 notes, ending at the first pass;
// - "confirmation" trials with 32 notes at the passed buffer sizes, smallest first, ending at
//   the first pass;
// - after a passed confirmation, "polyphony" trials from 64 notes at the confirmed size: a
//   pass goes on to the next note count at the same size; a failure retries the note count
//   at the next larger size, or at 1024 frames goes on to the next note count; they end with
//   a pass at 256 notes or a failure at 1024 frames with 256 notes.
// And the summary members that follow from them.
inline void expect_calibration_follows_the_rules(const diagnostic::Json& report) {
    const std::vector<int> sizes{64, 128, 256, 512, 1024};
    const std::vector<int> held_notes{256, 128, 64, 32};
    const std::vector<int> ladder{64, 96, 128, 192, 256};

    const diagnostic::Json& trials = report["trials"];
    ASSERT_TRUE(trials.is_array());
    std::vector<TrialStep> steps;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        SCOPED_TRACE("trial " + std::to_string(i + 1) + ": " + trials[i].dump());
        const diagnostic::Json& t = trials[i];
        EXPECT_EQ(keys_of(t), TRIAL_MEMBERS);
        ASSERT_TRUE(t["stage"].is_string() && t["period_size"].is_number_integer() &&
                    t["test_notes"].is_number_integer() && t["passed"].is_boolean());
        EXPECT_EQ(t["periods"], 4);
        EXPECT_EQ(t["confirmation"], t["stage"] == "confirmation");
        steps.push_back({t["stage"].get<std::string>(), t["period_size"].get<int>(),
                         t["test_notes"].get<int>(), t["passed"].get<bool>()});
    }

    std::size_t i = 0;
    // Checks the next trial and moves past it; false when the trials ended early.
    auto next_is = [&](const char* stage, int size, int notes) {
        if (i >= steps.size()) {
            ADD_FAILURE() << "the trials end before " << stage << " at " << size << " frames with "
                          << notes << " notes";
            return false;
        }
        const TrialStep& s = steps[i++];
        EXPECT_TRUE(s.stage == stage && s.size == size && s.notes == notes)
            << "trial " << i << " is " << s.stage << " at " << s.size << " frames with " << s.notes
            << " notes; expected " << stage << " at " << size << " frames with " << notes
            << " notes";
        return true;
    };

    std::vector<int> passed_buffers;
    for (int size : sizes) {
        ASSERT_TRUE(next_is("buffer", size, 32));
        if (steps[i - 1].passed) {
            passed_buffers.push_back(size);
        }
    }
    for (int notes : held_notes) {
        ASSERT_TRUE(next_is("sustain", 1024, notes));
        if (steps[i - 1].passed) {
            break;
        }
    }
    std::optional<int> confirmed;
    for (int size : passed_buffers) {
        ASSERT_TRUE(next_is("confirmation", size, 32));
        if (steps[i - 1].passed) {
            confirmed = size;
            break;
        }
    }
    if (confirmed) {
        int size = *confirmed;
        auto notes = ladder.begin();
        while (true) {
            ASSERT_TRUE(next_is("polyphony", size, *notes));
            if (!steps[i - 1].passed && size != sizes.back()) {
                size = *std::upper_bound(sizes.begin(), sizes.end(), size);
            } else if (++notes == ladder.end()) {
                break;
            }
        }
    }
    EXPECT_EQ(i, steps.size()) << "trials after the last one the rules ask for";

    // The summary, from the passed trials.
    int held = 0;
    int tested = 0;
    for (const TrialStep& s : steps) {
        if (s.passed && s.stage == "sustain") {
            held = std::max(held, s.notes);
        }
        if (s.passed && (s.stage == "confirmation" || s.stage == "polyphony")) {
            tested = std::max(tested, s.notes);
        }
    }
    std::optional<int> capacity_buffer;
    for (const TrialStep& s : steps) {
        if (s.passed && s.notes == tested &&
            (s.stage == "confirmation" || s.stage == "polyphony")) {
            capacity_buffer = std::min(s.size, capacity_buffer.value_or(s.size));
        }
    }
    using diagnostic::Json;
    EXPECT_EQ(report["sustained_note_capacity"], held);
    EXPECT_EQ(report["sustained_capacity_buffer"], held > 0 ? Json(1024) : Json(nullptr));
    EXPECT_TRUE(report["synthesis_cores"].is_number_integer() &&
                report["synthesis_cores"].get<int>() >= 1)
        << report["synthesis_cores"];
    EXPECT_EQ(report["engine_voice_limit"], 4096);
    EXPECT_EQ(report["tested_note_capacity"], tested);
    EXPECT_EQ(report["capacity_buffer"], capacity_buffer ? Json(*capacity_buffer) : Json(nullptr));
    EXPECT_EQ(report["note_capacity_is_ceiling"], tested == 256);
    EXPECT_EQ(report["recommendation"].dump(),
              confirmed ? Json::object({{"period_size", *confirmed}, {"periods", 4}}).dump()
                        : "null");
}

} // namespace test_support
