// The calibration sequence driven by scripted trial outcomes: which trials run, in which
// order, and the capacity members of the report.

#include "diagnostic_core/sequence.h"
#include "tests/support/calibration_rules_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

// One expected trial. The stage is kept as its text name, which the test turns back with
// stage_named, and `passed` repeats the answer the scenario's predicate gives for that trial.
struct Ran {
    std::string stage;
    int size;
    int notes;
    bool passed;
};

// One row of the table. `passes` plays the computer: it is asked about a candidate when its trial
// runs, and its answers steer which candidates follow. `expected` therefore has to list the whole
// run in order, with outcomes that agree with `passes`.
struct Scenario {
    std::string name;
    std::function<bool(const Candidate&)> passes;
    std::vector<Ran> expected;
    Json summary; // the eight members add_capacity_summary writes, in order
};

// Stands in for a real trial: the outcome is handed in and the rest is copied from the candidate.
// The confirmation flag is derived from the stage so that the two can't disagree, and members not
// set here keep their defaults.
TrialRecord scripted_record(const Candidate& c, bool passed) {
    TrialRecord r;
    r.stage = c.stage;
    r.test_notes = c.notes;
    r.confirmation = c.stage == Stage::confirmation;
    r.period_size = c.period_size;
    r.periods = 4;
    r.passed = passed;
    return r;
}

// Builds the expected members in the order the report writes them. That order matters because the
// test compares dumped text, so a new member has to be inserted at its place in the report, not
// simply appended.
Json summary(int held, Json held_buffer, int tested, Json capacity_buffer, bool ceiling,
             Json recommended_size) {
    Json s = Json::object();
    s["sustained_note_capacity"] = held;
    s["sustained_capacity_buffer"] = held_buffer;
    // Has to equal the core count the test passes to add_capacity_summary.
    s["synthesis_cores"] = 2;
    s["engine_voice_limit"] = 4096;
    s["tested_note_capacity"] = tested;
    s["capacity_buffer"] = capacity_buffer;
    s["note_capacity_is_ceiling"] = ceiling;
    // Without a recommended size the whole member is null, not an object holding a null size. A
    // size of 128 gives period_size 128 with periods 4, the same 4 that scripted_record puts in
    // each trial.
    s["recommendation"] = recommended_size.is_null()
                              ? Json(nullptr)
                              : Json::object({{"period_size", recommended_size}, {"periods", 4}});
    return s;
}

// All three parts must match. The stage is needed because a buffer trial and a confirmation trial
// can share size and notes, as 128 frames with 32 notes do in the first row.
bool is(const Candidate& c, const std::string& stage, int size, int notes) {
    return stage_name(c.stage) == stage && c.period_size == size && c.notes == notes;
}

// Common start of the rows where each buffer size passes. Since 64 is then the smallest passing
// size, confirmation begins at 64 in those rows.
const std::vector<Ran> ALL_BUFFERS_PASS = {{"buffer", 64, 32, true},
                                           {"buffer", 128, 32, true},
                                           {"buffer", 256, 32, true},
                                           {"buffer", 512, 32, true},
                                           {"buffer", 1024, 32, true}};

// Takes `a` by value, so appending changes a copy and ALL_BUFFERS_PASS stays intact for the next
// row.
std::vector<Ran> concat(std::vector<Ran> a, const std::vector<Ran>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows share one pattern. All five buffer sizes run whatever their outcome; sustain goes down
// from 256 notes at 1024 frames until one passes; confirmation goes up through the sizes that
// passed until one passes again; polyphony starts at the confirmed size. There, a pass moves on to
// the next note count and a failure retries the same count at the next larger buffer.
std::vector<Scenario> scenarios() {
    // Marks a member without a value: the held buffer when no sustain trial passed, the capacity
    // buffer and recommendation when no confirmation did.
    const Json null = nullptr;
    return {
        {"first worked example",
         [](const Candidate& c) {
             // Only these four trials fail. 128 notes fail at 128 frames and pass at 256, then 192
             // fail at 256 and pass at 512, where 256 pass too. The capacity is thus 256 notes at
             // 512 frames, while the recommendation stays at the confirmed 128.
             return !(is(c, "buffer", 64, 32) || is(c, "sustain", 1024, 256) ||
                      is(c, "polyphony", 128, 128) || is(c, "polyphony", 256, 192));
         },
         {{"buffer", 64, 32, false},
          {"buffer", 128, 32, true},
          {"buffer", 256, 32, true},
          {"buffer", 512, 32, true},
          {"buffer", 1024, 32, true},
          {"sustain", 1024, 256, false},
          {"sustain", 1024, 128, true},
          {"confirmation", 128, 32, true},
          {"polyphony", 128, 64, true},
          {"polyphony", 128, 96, true},
          {"polyphony", 128, 128, false},
          {"polyphony", 256, 128, true},
          {"polyphony", 256, 192, false},
          {"polyphony", 512, 192, true},
          {"polyphony", 512, 256, true}},
         summary(128, 1024, 256, 512, true, 128)},
        {"second worked example",
         [](const Candidate& c) {
             if (c.stage == Stage::buffer || c.stage == Stage::confirmation) {
                 // Confirmation is stricter than the buffer stage: 256 frames pass at first but
                 // fail when confirmed, so 512 is confirmed and recommended.
                 return c.period_size >= (c.stage == Stage::buffer ? 256 : 512);
             }
             if (c.stage == Stage::sustain) {
                 return c.notes <= 64;
             }
             // Independent of the size, so 128 notes fail at 512 and again at 1024. With no larger
             // buffer left, 192 and 256 are still tried there, and the tested capacity remains 96
             // notes at 512.
             return c.notes <= 96;
         },
         {{"buffer", 64, 32, false},
          {"buffer", 128, 32, false},
          {"buffer", 256, 32, true},
          {"buffer", 512, 32, true},
          {"buffer", 1024, 32, true},
          {"sustain", 1024, 256, false},
          {"sustain", 1024, 128, false},
          {"sustain", 1024, 64, true},
          {"confirmation", 256, 32, false},
          {"confirmation", 512, 32, true},
          {"polyphony", 512, 64, true},
          {"polyphony", 512, 96, true},
          {"polyphony", 512, 128, false},
          {"polyphony", 1024, 128, false},
          {"polyphony", 1024, 192, false},
          {"polyphony", 1024, 256, false}},
         summary(64, 1024, 96, 512, false, 512)},
        {"no passing buffer: no confirmation, no ladder",
         [](const Candidate& c) { return is(c, "sustain", 1024, 32); },
         {{"buffer", 64, 32, false},
          {"buffer", 128, 32, false},
          {"buffer", 256, 32, false},
          {"buffer", 512, 32, false},
          {"buffer", 1024, 32, false},
          {"sustain", 1024, 256, false},
          {"sustain", 1024, 128, false},
          {"sustain", 1024, 64, false},
          {"sustain", 1024, 32, true}},
         summary(32, 1024, 0, null, false, null)},
        {"every sustain fails, ladder climbs at 64 frames to the ceiling",
         [](const Candidate& c) { return c.stage != Stage::sustain; },
         concat(ALL_BUFFERS_PASS, {{"sustain", 1024, 256, false},
                                   {"sustain", 1024, 128, false},
                                   {"sustain", 1024, 64, false},
                                   {"sustain", 1024, 32, false},
                                   {"confirmation", 64, 32, true},
                                   {"polyphony", 64, 64, true},
                                   {"polyphony", 64, 96, true},
                                   {"polyphony", 64, 128, true},
                                   {"polyphony", 64, 192, true},
                                   {"polyphony", 64, 256, true}}),
         summary(0, null, 256, 64, true, 64)},
        {"256 held notes pass first: the other sustain candidates are skipped",
         [](const Candidate& c) { return c.stage != Stage::polyphony; },
         concat(ALL_BUFFERS_PASS, {{"sustain", 1024, 256, true},
                                   {"confirmation", 64, 32, true},
                                   {"polyphony", 64, 64, false},
                                   {"polyphony", 128, 64, false},
                                   {"polyphony", 256, 64, false},
                                   {"polyphony", 512, 64, false},
                                   {"polyphony", 1024, 64, false},
                                   {"polyphony", 1024, 96, false},
                                   {"polyphony", 1024, 128, false},
                                   {"polyphony", 1024, 192, false},
                                   {"polyphony", 1024, 256, false}}),
         summary(256, 1024, 32, 64, false, 64)},
        {"confirmation fails at every passing buffer size",
         [](const Candidate& c) {
             // Confirmation never passes here. Only 128 and 512 are retried, since 256 failed its
             // buffer trial, and without a confirmed size no polyphony trial runs. The sustain
             // result of 128 notes is still reported.
             return (c.stage == Stage::buffer && (c.period_size == 128 || c.period_size == 512)) ||
                    is(c, "sustain", 1024, 128);
         },
         {{"buffer", 64, 32, false},
          {"buffer", 128, 32, true},
          {"buffer", 256, 32, false},
          {"buffer", 512, 32, true},
          {"buffer", 1024, 32, false},
          {"sustain", 1024, 256, false},
          {"sustain", 1024, 128, true},
          {"confirmation", 128, 32, false},
          {"confirmation", 512, 32, false}},
         summary(128, 1024, 0, null, false, null)},
        {"the 1024-frame ladder: confirmed at 1024, every note count fails there",
         [](const Candidate& c) {
             // No polyphony trial passes, so the tested capacity falls back to the 32 notes of the
             // passed confirmation, at its 1024 frames.
             return (c.stage == Stage::buffer || c.stage == Stage::confirmation) &&
                    c.period_size == 1024;
         },
         {{"buffer", 64, 32, false},
          {"buffer", 128, 32, false},
          {"buffer", 256, 32, false},
          {"buffer", 512, 32, false},
          {"buffer", 1024, 32, true},
          {"sustain", 1024, 256, false},
          {"sustain", 1024, 128, false},
          {"sustain", 1024, 64, false},
          {"sustain", 1024, 32, false},
          {"confirmation", 1024, 32, true},
          {"polyphony", 1024, 64, false},
          {"polyphony", 1024, 96, false},
          {"polyphony", 1024, 128, false},
          {"polyphony", 1024, 192, false},
          {"polyphony", 1024, 256, false}},
         summary(0, null, 32, 1024, false, 1024)},
    };
}

TEST(TrialQueue, RunsTheTrialsTheGrowthRulesAskForAndSummarisesThem) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        CalibrationReport report;
        std::vector<Candidate> announced;
        std::vector<TrialRecord> reported;
        // The queue fills report.trials and calls back three times per trial: to announce the
        // candidate, to run it, and to report its record. The callbacks write to locals by
        // reference, which is fine as they are used only during this call.
        run_trial_queue(report.trials,
                        {[&](const Candidate& c) { announced.push_back(c); },
                         [&](const Candidate& c) { return scripted_record(c, s.passes(c)); },
                         [&](const TrialRecord& r) { reported.push_back(r); }});

        const std::vector<TrialRecord>& trials = report.trials;
        // The loop below indexes all three lists by the expected length, so a wrong length has to
        // stop the test here. That also leaves the remaining scenarios unrun.
        ASSERT_EQ(trials.size(), s.expected.size());
        ASSERT_EQ(announced.size(), s.expected.size());
        ASSERT_EQ(reported.size(), s.expected.size());
        for (std::size_t i = 0; i < s.expected.size(); ++i) {
            SCOPED_TRACE("trial " + std::to_string(i + 1));
            const Ran& e = s.expected[i];
            EXPECT_EQ(trials[i].stage, stage_named(e.stage));
            EXPECT_EQ(trials[i].period_size, e.size);
            EXPECT_EQ(trials[i].test_notes, e.notes);
            EXPECT_EQ(trials[i].passed, e.passed);
            // The announcement at the same index must name the same trial, which ties the
            // announced order to the order run.
            EXPECT_EQ(announced[i], (Candidate{e.size, e.notes, *stage_named(e.stage)}));
            // Compared as JSON to cover the members that the checks above don't look at.
            EXPECT_EQ(reported[i].to_json(), trials[i].to_json());
        }

        // Belongs after the queue has finished, because the summary is drawn from the trials, and
        // before to_json, which has to contain it.
        add_capacity_summary(report, 2);
        // The summary members as the report writes them, in its order.
        Json got = Json::object();
        const Json written = report.to_json();
        for (const auto& item : written.items()) {
            // Drops members outside the summary, such as the trials. A summary member absent from
            // the report is simply not copied, and the comparison below then fails.
            if (s.summary.contains(item.key())) {
                got[item.key()] = item.value();
            }
        }
        EXPECT_EQ(got.dump(), s.summary.dump()); // dump compares member order too
        // The rules that the check of real runs' reports states hold for every table here.
        test_support::expect_calibration_follows_the_rules(written);
    }
}

TEST(Recommend, PicksTheSmallestPassedBufferAndTheEarliestAmongEquals) {
    // The voice count tells the records apart.
    std::vector<TrialRecord> trials;
    // Size, outcome and tag are all that vary; each record is a 32-note buffer trial.
    auto add = [&](int size, bool passed, int tag) {
        TrialRecord r = scripted_record({size, 32, Stage::buffer}, passed);
        r.peak_synth_voices = tag;
        trials.push_back(r);
    };
    EXPECT_FALSE(recommend(trials).has_value());
    add(64, false, 1);
    // Added ahead of the smaller passing sizes, so that taking the first passed record would give
    // the wrong answer.
    add(512, true, 2);
    // The list holds only the failed 64-frame record: being smallest doesn't count without a pass.
    EXPECT_FALSE(recommend({trials[0]}).has_value());
    add(256, true, 3);
    add(256, true, 4);
    add(1024, true, 5);
    ASSERT_TRUE(recommend(trials).has_value());
    // Tags 3 and 4 both passed at 256 frames, and the earlier one wins. The failed 64 is passed
    // over, and 512 and 1024 are larger.
    EXPECT_EQ(recommend(trials)->peak_synth_voices, 3);
}

TEST(ProgressText, NamesTheStageAsTheWindowExpects) {
    // Buffer and confirmation texts name the size, while polyphony and sustain texts name the
    // notes, so each row's other number must not show up in its text.
    const std::vector<std::pair<Candidate, std::string>> cases = {
        {{64, 32, Stage::buffer}, "Testing 64 samples / 4 buffers..."},
        {{512, 32, Stage::confirmation}, "Confirming 512 samples / 4 buffers..."},
        {{256, 192, Stage::polyphony}, "Testing 192 simultaneous notes..."},
        {{1024, 128, Stage::sustain}, "Holding 128 simultaneous notes under load..."},
    };
    for (const auto& [candidate, text] : cases) {
        EXPECT_EQ(progress_text(candidate), text);
        // Pins the exact log line, including member order and spacing. The first row, for
        // instance, ends with "notes": 32 although its text never mentions notes.
        EXPECT_EQ(to_log_json(progress_record(candidate).to_json()),
                  R"({"kind": "progress", "text": ")" + text + R"(", "stage": ")" +
                      stage_name(candidate.stage) + R"(", "notes": )" +
                      std::to_string(candidate.notes) + "}");
    }
    // A value that is none of the stages has to throw instead of yielding some text.
    EXPECT_THROW(progress_text({64, 32, static_cast<Stage>(9)}), std::invalid_argument);
}

} // namespace
} // namespace diagnostic
