// The headroom stage driven by a table of medians: which counts it measures, where it stops,
// the figures it reads, and which checks get it at all.

#include "diagnostic_core/headroom.h"
#include "diagnostic_core/headroom_stage.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

struct Case {
    std::string name;
    std::map<int, double> medians; // by note count; a count missing here throws
    std::vector<int> measured;     // the counts the stage asked for, in order
    std::optional<int> notes;      // none: no headroom
    double times = 0.0;
    bool lower_bound = false;
};

TEST(Headroom, MeasuresUpToTheFirstCountPastHalfLoadAndReadsTheCrossing) {
    const std::vector<Case> cases = {
        // 50 % lies 10/20 of the way from 360 (40 %) to 512 (60 %): 436 notes.
        {"between two counts", {{256, 30.0}, {360, 40.0}, {512, 60.0}}, {256, 360, 512}, 436, 1.7},
        {"stops at the first count past half load, however far past",
         {{256, 45.0}, {360, 101.0}},
         {256, 360},
         265,
         1.04},
        // Half load below the reference: from no notes at no load to 256 at 64 %.
        {"the reference already past half load", {{256, 64.0}}, {256}, 200, 0.78},
        {"exactly half at a count", {{256, 20.0}, {360, 50.0}}, {256, 360}, 360, 1.41},
        // A strong computer: past the eight parts' 1024 keys, on their copies. 50 % lies
        // 2/10 of the way from 1440 (48 %) to 2048 (58 %): 1562 notes.
        {"past the trials' voice limit",
         {{256, 11.19},
          {360, 13.64},
          {512, 19.3},
          {720, 26.63},
          {1024, 37.07},
          {1440, 48.0},
          {2048, 58.0}},
         {256, 360, 512, 720, 1024, 1440, 2048},
         1562,
         6.1},
        {"the library's voice limit below half load",
         {{256, 1.0},
          {360, 1.5},
          {512, 2.0},
          {720, 3.0},
          {1024, 4.0},
          {1440, 5.0},
          {2048, 7.0},
          {2880, 9.0},
          {4096, 13.0},
          {5760, 18.0},
          {8192, 26.0},
          {11520, 37.0},
          {16376, 49.9}},
         {256, 360, 512, 720, 1024, 1440, 2048, 2880, 4096, 5760, 8192, 11520, 16376},
         16376,
         63.97,
         true},
        {"a count whose render fails", {{256, 20.0}, {360, 30.0}}, {256, 360, 512}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        const std::optional<HeadroomRecord> headroom = measure_headroom([&](int notes) {
            asked.push_back(notes);
            const auto it = c.medians.find(notes);
            if (it == c.medians.end()) {
                throw std::runtime_error("SoundFont audio rendering failed.");
            }
            return it->second;
        });
        EXPECT_EQ(asked, c.measured);
        ASSERT_EQ(headroom.has_value(), c.notes.has_value());
        if (!headroom) {
            continue;
        }
        EXPECT_EQ(headroom->notes_at_half_load, *c.notes);
        EXPECT_DOUBLE_EQ(headroom->times_reference, c.times);
        EXPECT_EQ(headroom->lower_bound(), c.lower_bound);
        EXPECT_EQ(headroom->is_lower_bound, c.lower_bound) << "said in the record itself";
        ASSERT_EQ(headroom->counts.size(), c.measured.size());
        for (std::size_t i = 0; i < c.measured.size(); ++i) {
            EXPECT_EQ(headroom->counts[i].notes, c.measured[i]);
            EXPECT_EQ(headroom->counts[i].median_budget_percent, c.medians.at(c.measured[i]));
        }
    }
}

TEST(Headroom, OnlyACheckThatPassedWithTheMostHeldNotesGetsTheStage) {
    const struct {
        const char* name;
        bool recommended;
        int tested;
        int held;
        bool applies;
    } cases[] = {
        {"passed, 256 held", true, 256, 256, true},
        {"passed, 256 held, fewer tested", true, 64, 256, true},
        {"passed, 128 held", true, 256, 128, false},
        {"no recommendation", false, 256, 256, false},
        {"too few notes tested", true, 0, 256, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationReport report;
        if (c.recommended) {
            report.recommendation = Recommendation{128, 4};
        }
        report.tested_note_capacity = c.tested;
        report.sustained_note_capacity = c.held;
        EXPECT_EQ(headroom_applies(report), c.applies);
    }
}

// Each count's synthesizer: the trials' voices while the count fits in them, then four a note
// up to the library's limit; every channel; and never realtime synthesis threads, whoever runs
// it, so a user allowed realtime and one who is not measure on the same kind of threads.
TEST(Headroom, EachCountIsMeasuredOnASynthesizerOfItsSizeWithNormalThreads) {
    for (const auto& [notes, voices] : std::vector<std::pair<int, int>>{
             {256, 4096}, {1024, 4096}, {1440, 5760}, {16376, 65504}, {20000, 65535}}) {
        SCOPED_TRACE(notes);
        const fluid_engine::SynthSize size = headroom_synth_size(notes);
        EXPECT_EQ(size.polyphony, voices);
        EXPECT_EQ(size.midi_channels, fluid_engine::MIDI_CHANNEL_LIMIT);
        EXPECT_FALSE(size.realtime_threads);
    }
}

} // namespace
} // namespace diagnostic
