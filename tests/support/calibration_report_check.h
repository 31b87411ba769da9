#pragma once
// The checks a finished CalibrationReport must pass, whichever way it reached the test (the
// worker's "result" record, result.json, the console's --json file): its members in order,
// every trial with the driver open, trials in the order the rules ask for them, summary
// members that follow from the trials. Header only; link diagnostic_core.

#include "diagnostic_core/calibration.h"
#include "diagnostic_records/headroom_records.h"
#include "tests/support/calibration_rules_check.h"
#include "tests/support/platform_texts_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The "why" member of a real check: the other programs over every live phase, a usage line
// for each failed trial that reached the output (and only those), the sound server named.
inline void expect_why_of_a_real_check(const diagnostic::Json& why,
                                       const diagnostic::Json& trials) {
    ASSERT_TRUE(why.is_object()) << why.dump();
    EXPECT_EQ(keys_of(why),
              (std::vector<std::string>{"other_programs", "trial_usage", "audio_system",
                                        "audio_thread_realtime", "findings"}));
    EXPECT_GT(why["other_programs"]["seconds"].get<double>(), 0.0) << why.dump();
    std::vector<int> failed;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (trials[i]["passed"] == false && trials[i]["driver_open"] == true) {
            failed.push_back(static_cast<int>(i));
        }
    }
    std::vector<int> described;
    for (const auto& usage : why["trial_usage"]) {
        described.push_back(usage["trial"].get<int>());
    }
    EXPECT_EQ(described, failed) << why["trial_usage"].dump();
    bool server_named = false;
    for (const auto& fact : why["audio_system"]) {
        server_named = server_named || (fact["name"] == "Sound server" &&
                                        fact["source"] == "pa_context_get_server_info");
    }
    EXPECT_TRUE(server_named) << why["audio_system"].dump();
    EXPECT_LE(why["findings"].size(), 3u);
}

// The "headroom" member of a real check: null unless the check passed with 256 held notes,
// then the note counts from 256 up, ascending, each within its budget but the last, and the
// figures that follow from them.
inline void expect_headroom_of_a_real_check(const diagnostic::Json& report) {
    const diagnostic::Json& headroom = report["headroom"];
    const bool applies = !report["recommendation"].is_null() &&
                         report["tested_note_capacity"].get<int>() >= 32 &&
                         report["sustained_note_capacity"] == 256;
    if (!applies) {
        EXPECT_TRUE(headroom.is_null()) << headroom.dump();
        return;
    }
    ASSERT_TRUE(headroom.is_object()) << headroom.dump();
    EXPECT_EQ(keys_of(headroom), (std::vector<std::string>{"notes_at_half_load", "lower_bound",
                                                           "times_reference", "counts"}));
    const std::vector<int> ladder(diagnostic::HEADROOM_NOTE_COUNTS.begin(),
                                  diagnostic::HEADROOM_NOTE_COUNTS.end());
    const diagnostic::Json& counts = headroom["counts"];
    ASSERT_TRUE(counts.is_array() && !counts.empty() && counts.size() <= ladder.size())
        << counts.dump();
    // Every count below half load but the last, which crossed it unless the ladder ran out.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i]["notes"], ladder[i]) << counts.dump();
        const double percent = counts[i]["median_budget_percent"];
        EXPECT_GT(percent, 0.0) << counts.dump();
        if (i + 1 < counts.size()) {
            EXPECT_LT(percent, diagnostic::HALF_LOAD_PERCENT) << counts.dump();
        }
    }
    const bool crossed =
        counts.back()["median_budget_percent"].get<double>() >= diagnostic::HALF_LOAD_PERCENT;
    EXPECT_EQ(headroom["lower_bound"], !crossed) << counts.dump();
    EXPECT_TRUE(crossed || counts.size() == ladder.size()) << counts.dump();
    const int notes = headroom["notes_at_half_load"];
    EXPECT_GT(notes, 0);
    EXPECT_LE(notes, counts.back()["notes"].get<int>());
    EXPECT_NEAR(headroom["times_reference"].get<double>(), notes / 256.0, 0.005);
}

// The "latency" member of a real check, after the headroom: null unless the check passed, then
// the figures at the recommended buffer read back from the output's monitor, or null with the
// reason after it.
inline void expect_latency_of_a_real_check(const diagnostic::Json& report) {
    const diagnostic::Json& latency = report["latency"];
    const bool passed =
        report["recommendation"].is_object() && report["tested_note_capacity"].get<int>() >= 32;
    if (!passed || latency.is_null()) {
        EXPECT_TRUE(latency.is_null()) << latency.dump();
        EXPECT_EQ(report.contains("latency_not_measured"), passed) << report.dump();
        return;
    }
    EXPECT_EQ(keys_of(latency), (std::vector<std::string>{
                                    "buffer", "periods", "median_ms", "min_ms", "max_ms", "ours_ms",
                                    "server_ms", "device_reported_ms", "through", "notes"}));
    EXPECT_EQ(latency["buffer"], report["recommendation"]["period_size"]);
    EXPECT_EQ(latency["periods"], 2);
    EXPECT_EQ(latency["through"], "monitor");
    EXPECT_EQ(latency["notes"], 20);
    EXPECT_GT(latency["median_ms"].get<double>(), 0.0);
}

// `soundfont`: the file the run loaded, whose size the report carries.
inline void expect_consistent_report(const diagnostic::Json& report,
                                     const std::filesystem::path& soundfont) {
    using diagnostic::Json;
    // The worker adds why the check went as it did after every other member, then the headroom.
    std::vector<std::string> members = REPORT_MEMBERS;
    members.emplace_back("why");
    members.emplace_back("headroom");
    members.emplace_back("latency");
    if (report.contains("latency_not_measured")) {
        members.emplace_back("latency_not_measured");
    }
    EXPECT_EQ(keys_of(report), members);
    expect_why_of_a_real_check(report["why"], report["trials"]);
    expect_headroom_of_a_real_check(report);
    expect_latency_of_a_real_check(report);
    const platform::PlatformTexts& texts = expected_platform_texts();
    EXPECT_EQ(report["sample_rate_note"], texts.sample_rate_note);
    const Json& limitations = report["limitations"];
    ASSERT_TRUE(limitations.is_array());
    ASSERT_GE(limitations.size(), 4U);
    EXPECT_EQ(limitations[1], texts.buffer_limitation);
    // What the system did not grant follows the four, in this order, each at most once.
    const std::vector<std::string> extra(limitations.begin() + 4, limitations.end());
    const std::vector<std::vector<std::string>> allowed = {
        {},
        {diagnostic::PRIORITY_NOT_RAISED},
        {diagnostic::AUDIO_NOT_REALTIME},
        {diagnostic::PRIORITY_NOT_RAISED, diagnostic::AUDIO_NOT_REALTIME}};
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), extra), allowed.end())
        << limitations.dump();

    const Json& trials = report["trials"];
    ASSERT_TRUE(trials.is_array());
    ASSERT_FALSE(trials.empty());
    for (std::size_t i = 0; i < trials.size(); ++i) {
        EXPECT_EQ(trials[i]["driver_open"], true) << "trial " << i + 1;
    }

    // The typed report reads every member and writes it again as it was.
    const diagnostic::CalibrationReport typed = diagnostic::CalibrationReport::from_json(report);
    EXPECT_EQ(typed.to_json(), report) << "the report does not read back as it was written";
    expect_calibration_follows_the_rules(report);
    EXPECT_EQ(report["reference_soundfont_bytes"], std::filesystem::file_size(soundfont));
    EXPECT_EQ(report["test_profile"]["mode"], "normal");
    EXPECT_LE(report["started_at"].get<double>(), report["finished_at"].get<double>());
}

} // namespace test_support
