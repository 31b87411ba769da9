// The window's live timeline of a soak, gathered from the worker's status records: each
// second once, in order, and the glitch list bounded as the report's.

#include "veltric_core/soak_live.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using diagnostic::SoakGlitchRecord;
using diagnostic::SoakReport;
using diagnostic::SoakSecondRecord;
using diagnostic::SoakStatusRecord;
using veltric::add_soak_status;

// The 172 callbacks fit the stream that `status` describes: 44100 frames a second in buffers of
// 256 give 44100 / 256 = 172.3. The tests tell one second from another by `worst`.
SoakSecondRecord second(int index, double worst) {
    SoakSecondRecord s;
    s.second = index;
    s.callbacks = 172;
    s.worst_budget_percent = worst;
    return s;
}

// At 120 % of its budget this slow callback overran its period, so it counts as a dropout and not
// as a near miss; the texts can then say plain "glitches".
SoakGlitchRecord glitch(double at) {
    SoakGlitchRecord g;
    g.at_seconds = at;
    g.kind = diagnostic::GlitchKind::slow_callback;
    g.budget_percent = 120.0;
    return g;
}

// `glitches` is the running total of the soak, not the number new in this record. New glitches and
// measured seconds travel in `new_glitches` and `seconds`, which a test fills itself where it
// needs them.
SoakStatusRecord status(double played, std::int64_t glitches) {
    SoakStatusRecord s;
    s.seconds_played = played;
    s.seconds_asked = diagnostic::MAX_SOAK_SECONDS;
    s.glitches = glitches;
    s.buffer = 256;
    s.sample_rate = 44100;
    return s;
}

TEST(SoakLive, StatusRecordsBuildTheTimelineSecondBySecond) {
    SoakReport live;
    live.notes = 128;
    SoakStatusRecord first = status(1.01, 0);
    first.seconds = {second(0, 40.0)};
    add_soak_status(live, first);
    EXPECT_EQ(veltric::soak_live_text(live, std::nullopt),
              "Measuring at buffer 256 with 128 notes \u00b7 0:01 so far \u00b7 no glitch");

    // A main thread held up sends the seconds it missed together; a second told again
    // replaces its figures, an older one changes nothing.
    SoakStatusRecord late = status(3.02, 2);
    // Second 0 is the newest one held, so its 99.0 replaces the earlier 40.0; seconds 1 and 2 are
    // appended.
    late.seconds = {second(0, 99.0), second(1, 50.0), second(2, 130.0)};
    late.new_glitches = {glitch(2.5), glitch(2.75)};
    add_soak_status(live, late);
    SoakStatusRecord again = status(4.0, 2);
    // Second 1 is by now older than the newest one held, 2, so its 10.0 is dropped and 50.0 stays.
    // Second 2 goes from 130.0 to 131.0, and second 3 is new.
    again.seconds = {second(1, 10.0), second(2, 131.0), second(3, 20.0)};
    add_soak_status(live, again);

    // ASSERT, because the loop below indexes four elements and would read past the end of a
    // shorter list.
    ASSERT_EQ(live.seconds.size(), 4u);
    const double worst[] = {99.0, 50.0, 131.0, 20.0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(live.seconds[static_cast<std::size_t>(i)].second, i);
        EXPECT_DOUBLE_EQ(live.seconds[static_cast<std::size_t>(i)].worst_budget_percent, worst[i]);
    }
    EXPECT_EQ(live.glitches.size(), 2u);
    // The count is taken over from the record, not added up: the totals told so far were 0, 2 and
    // 2, and a sum would give 4.
    EXPECT_EQ(live.glitch_count, 2);
    EXPECT_FALSE(live.glitch_list_cut);
    EXPECT_DOUBLE_EQ(live.seconds_played, 4.0);
    EXPECT_EQ(live.buffer, 256);
    // Times are cut to whole seconds, not rounded: 2.75 reads 0:02.
    EXPECT_EQ(veltric::soak_live_text(live, 2.75),
              "Measuring at buffer 256 with 128 notes \u00b7 0:04 so far \u00b7 2 glitches, the "
              "last at 0:02");

    // The worker's count of near misses, past what the status carried, is worded apart.
    SoakStatusRecord near = status(5.0, 48);
    // Dropouts are what remains of the total: 48 - 45 = 3. The list in `live` still holds two
    // glitches, so these words cannot come from counting it.
    near.near_misses = 45;
    add_soak_status(live, near);
    EXPECT_EQ(veltric::soak_live_text(live, 4.5),
              "Measuring at buffer 256 with 128 notes \u00b7 0:05 so far \u00b7 3 dropouts, 45 "
              "near misses, the last at 0:04");
    EXPECT_EQ(veltric::soak_ended_text(live),
              "Played 0:05 at buffer 256 with 128 notes: 3 dropouts, 45 near misses. Kept in the "
              "history.");
}

TEST(SoakLive, TheGlitchListStopsWhereTheReportsDoes) {
    SoakReport live;
    SoakStatusRecord burst = status(2.0, 0);
    for (std::size_t i = 0; i < diagnostic::SOAK_STATUS_GLITCHES; ++i) {
        burst.new_glitches.push_back(glitch(1.0));
    }
    // The bound has to be a multiple of what one status carries. The loop then runs once more than
    // fills the list: the last status finds it full, so its glitches raise the count but not the
    // list, and the cut flag is set.
    const std::size_t statuses = diagnostic::MAX_KEPT_GLITCHES / diagnostic::SOAK_STATUS_GLITCHES;
    for (std::size_t i = 0; i <= statuses; ++i) {
        burst.glitches += static_cast<std::int64_t>(burst.new_glitches.size());
        add_soak_status(live, burst);
    }
    EXPECT_EQ(live.glitches.size(), diagnostic::MAX_KEPT_GLITCHES);
    EXPECT_EQ(live.glitch_count, static_cast<std::int64_t>(diagnostic::MAX_KEPT_GLITCHES +
                                                           diagnostic::SOAK_STATUS_GLITCHES));
    EXPECT_TRUE(live.glitch_list_cut);
}

TEST(SoakLive, TheEndSaysWhatPlayedAndWhyItEndedEarly) {
    SoakReport report;
    report.seconds_played = 83.4;
    report.buffer = 128;
    report.notes = 96;
    report.glitch_count = 1;
    EXPECT_EQ(veltric::soak_ended_text(report),
              "Played 1:23 at buffer 128 with 96 notes: 1 glitch. Kept in the history.");
    report.glitch_count = 0;
    report.ended_early = diagnostic::SOAK_OUTPUT_WENT_AWAY;
    EXPECT_EQ(veltric::soak_ended_text(report),
              "Played 1:23 at buffer 128 with 96 notes: no glitch. Kept in the history. The "
              "audio output went away during the run.");
    // A reason why saving failed takes the place of "Kept in the history."; the sentence on the
    // early end still comes last.
    EXPECT_EQ(veltric::soak_ended_text(report, "No space left on device"),
              "Played 1:23 at buffer 128 with 96 notes: no glitch. The report could not be kept: "
              "No space left on device. The audio output went away during the run.");
}

TEST(SoakLive, AWorkerThatDiedLeavesWhatItsStatusRecordsHeldEndedEarly) {
    SoakReport live;
    live.buffer = 256;
    live.notes = 8;
    live.output = "Speakers";
    diagnostic::SoakStatusRecord status;
    status.seconds_played = 3.2;
    status.seconds_asked = 60.0;
    status.callbacks = 550;
    status.buffer = 256;
    status.sample_rate = 44100;
    for (int second = 0; second < 3; ++second) {
        diagnostic::SoakSecondRecord record;
        record.second = second;
        record.callbacks = 172;
        // Second 1 gets the one high figure. The status sets no worst figure of its own, so
        // `worst_second` below has to be found from these records.
        record.worst_budget_percent = second == 1 ? 91.0 : 12.0;
        status.seconds.push_back(record);
    }
    veltric::add_soak_status(live, status);
    // The reason and the end time come from the caller, and notes and output from `live`: the
    // status sets none of them.
    const SoakReport cut = veltric::cut_soak_report(live, "It died.", 1767225600.0);
    EXPECT_EQ(cut.ended_early, "It died.");
    EXPECT_EQ(cut.finished_at, 1767225600.0);
    EXPECT_EQ(cut.worst_second, 1);
    EXPECT_EQ(cut.seconds_played, 3.2);
    EXPECT_EQ(cut.seconds.size(), 3u);
    EXPECT_EQ(cut.notes, 8);
    EXPECT_EQ(cut.output, "Speakers");
    // It reads back as a soak, as the history lists it.
    EXPECT_TRUE(diagnostic::is_soak_document(cut.to_json()));
}

} // namespace
