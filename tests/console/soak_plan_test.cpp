// Which buffer and notes a soak plays when they are not asked for, and the first line that
// says so: the newest kept check's recommended buffer and the most notes it held there, passing
// over soaks and checks without a recommendation.

#include "diagnostic_records/json_text.h"
#include "diagnostic_records/soak_records.h"
#include "veltric_core/soak_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using diagnostic::Json;
using namespace veltric;

// Builds small histories in memory and checks the plan soak_plan makes from them: buffer, notes
// and the sentence explaining both. check_entry turns each (period, notes) pair into a passed
// sustain trial, adds a failed one, and writes a recommendation only when given a buffer;
// soak_entry makes a kept soak, and soak the request. The histories are listed newest first, and
// soak_plan takes that order as given.
HistoryEntry check_entry(std::optional<int> buffer, std::vector<std::pair<int, int>> held) {
    Json trials = Json::array();
    for (const auto& [period, notes] : held) {
        trials.push_back({{"stage", "sustain"},
                          {"period_size", period},
                          {"test_notes", notes},
                          {"passed", true}});
    }
    // A sustain trial that failed at more notes counts for nothing.
    trials.push_back({{"stage", "sustain"},
                      {"period_size", buffer.value_or(0)},
                      {"test_notes", 256},
                      {"passed", false}});
    // Neither capacity is a note count any test here expects, so a plan that read 32 or 96 from
    // these totals instead of the trials would fail.
    Json report = {
        {"trials", trials}, {"sustained_note_capacity", 32}, {"tested_note_capacity", 96}};
    if (buffer) {
        report["recommendation"] = {{"period_size", *buffer}, {"periods", 4}};
    }
    // Each check carries the same time, so the tests tell checks apart by their buffers and notes,
    // not by the date in the sentence.
    return {"f.json", "2026-12-15 07:45", report, std::nullopt, std::nullopt};
}

// 64 and 8 differ from the defaults and from what the checks hold, so a plan that wrongly drew on
// a soak would show it.
HistoryEntry soak_entry() {
    diagnostic::SoakReport soak;
    soak.buffer = 64;
    soak.notes = 8;
    return {"s.json", "2026-12-16 08:00", soak.to_json(), std::nullopt, std::nullopt};
}

// An empty buffer or note count means it was not asked for, which leaves the choice to soak_plan.
SoakAsk soak(std::optional<int> buffer = std::nullopt, std::optional<int> notes = std::nullopt) {
    return {40.0, buffer, notes};
}

TEST(SoakPlan, TheDefaultsComeFromTheNewestCheckThatRecommendedABuffer) {
    // The first two entries are passed over, and the third wins over the older check for 128. At
    // its buffer 512 it held 96 and 128 notes, so 128 is taken; the 192 belongs to buffer 256, and
    // the 256 at 512 failed.
    const std::vector<HistoryEntry> history = {
        soak_entry(), check_entry(std::nullopt, {}),
        check_entry(512, {{256, 192}, {512, 96}, {512, 128}}), check_entry(128, {{128, 64}})};
    const SoakPlan plan = soak_plan(soak(), history);
    EXPECT_EQ(plan.buffer, 512);
    EXPECT_EQ(plan.notes, 128);
    EXPECT_EQ(plan.first_line,
              "Playing for 40 s at buffer 512 with 128 notes: the buffer the last kept check "
              "(2026-12-15 07:45) recommended, the notes it held there.\n");
}

TEST(SoakPlan, WhatIsAskedForWinsAndEachPartSaysWhereItCameFrom) {
    // One check that recommends 512, with 128 notes held there and 160 at 256: asking for buffer
    // 256 alone must therefore give 160, not the 128 of the recommended buffer.
    const std::vector<HistoryEntry> history = {check_entry(512, {{512, 128}, {256, 160}})};
    const struct {
        SoakAsk command;
        int buffer;
        int notes;
        // The sentence matters as much as the numbers: 128 notes are both what the check held at
        // 512 and the default used at 1024, and only the reason tells the two apart.
        std::string why;
    } rows[] = {
        {soak(256, 64), 256, 64, "the buffer as asked, the notes as asked."},
        {soak(512), 512, 128, "the buffer as asked, the notes that check held at that buffer."},
        {soak(256), 256, 160, "the buffer as asked, the notes that check held at that buffer."},
        {soak(1024), 1024, 128,
         "the buffer as asked, the default notes, as that check held none at this buffer."},
        {soak(std::nullopt, 16), 512, 16,
         "the buffer the last kept check (2026-12-15 07:45) recommended, the notes as asked."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const SoakPlan plan = soak_plan(row.command, history);
        EXPECT_EQ(plan.buffer, row.buffer);
        EXPECT_EQ(plan.notes, row.notes);
        EXPECT_TRUE(plan.first_line.ends_with(row.why + "\n")) << plan.first_line;
    }
}

TEST(SoakPlan, ThroughJackTheServersBufferIsSaidAndPipeWiresIsOnlyAnnounced) {
    // With no history and the notes asked for, the buffer can come only from the server's, passed
    // as the third argument.
    const SoakPlan jackd = soak_plan(soak(std::nullopt, 16), {}, 128);
    EXPECT_EQ(jackd.buffer, 128);
    EXPECT_EQ(jackd.first_line, "Playing for 40 s at buffer 128 with 16 notes: the JACK server's "
                                "buffer, the notes as asked.\n");
    // PipeWire's JACK announces 1024 and plays at its graph's quantum (256 here): no buffer is
    // claimed before the callbacks tell it.
    const SoakPlan pipewire = soak_plan(soak(std::nullopt, 16), {}, 1024, true);
    EXPECT_EQ(pipewire.first_line,
              "Playing for 40 s with 16 notes: the JACK server announces buffer 1024; it plays at "
              "the graph's quantum, which the status line shows; the notes as asked.\n");
}

TEST(SoakPlan, WithoutAKeptCheckTheDefaultsAreSaidToBeDefaults) {
    // A history with nothing but a soak counts as having no kept check.
    const SoakPlan plan = soak_plan(soak(), {soak_entry()});
    EXPECT_EQ(plan.buffer, SOAK_DEFAULT_BUFFER);
    EXPECT_EQ(plan.notes, SOAK_DEFAULT_NOTES);
    // The numbers are spelled out here, so changing either default constant also means changing
    // this text.
    EXPECT_EQ(plan.first_line, "Playing for 40 s at buffer 256 with 128 notes: the default "
                               "buffer, as no kept check recommends one, the default notes.\n");
}

} // namespace
