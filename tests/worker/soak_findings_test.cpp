// Why a soak's glitches happened: a program busy in the glitch seconds is named only with the
// evidence that it was busier then than otherwise, a virtual machine's host only when steal rose
// in those seconds, a refused realtime always; ranked by the share of the glitches explained.

#include "diagnostic_core/soak_findings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sched.h>

namespace diagnostic {
namespace {

SoakReport with_glitches(int glitches, const std::string& busiest, int late) {
    SoakReport report;
    for (int i = 0; i < glitches; ++i) {
        SoakGlitchRecord g;
        g.at_seconds = i;
        g.kind = i < late ? GLITCH_LATE_GAP : GLITCH_SLOW_CALLBACK;
        if (i % 2 == 0) {
            g.busiest_program = busiest;
        }
        report.glitches.push_back(g);
        SoakSecondRecord second;
        second.second = i;
        second.glitches = 1;
        second.steal_percent = 12.0;
        report.seconds.push_back(second);
    }
    report.glitch_count = glitches;
    return report;
}

const platform::ThreadScheduling NORMAL{true, false, SCHED_OTHER, 0};
const platform::ThreadScheduling FIFO{true, true, SCHED_FIFO, 60};

TEST(SoakFindings, EachCauseNeedsItsEvidenceAndTheyAreRankedByWhatTheyExplain) {
    SoakReport report = with_glitches(4, "chromium", 1);
    report.programs = {{"chromium", 150.0, 20.0}};
    const std::vector<FindingRecord> all = soak_findings(report, NORMAL, {});
    ASSERT_EQ(all.size(), 3u);
    // Steal rose in every glitch second (1), chromium was the busiest at half of them (0.5), the
    // refused realtime explains the one late callback (0.25).
    EXPECT_EQ(all[0].kind, FINDING_HOST_STEAL);
    EXPECT_EQ(all[1].kind, FINDING_BUSY_PROGRAM);
    EXPECT_EQ(all[1].what, "Another program, chromium, was busy when the glitches happened.");
    EXPECT_EQ(all[1].evidence, "It used 150 % of a core on average in the seconds with glitches "
                               "and 20 % in the others; it was the busiest other program at 2 of "
                               "the 4 glitches.");
    EXPECT_EQ(all[2].kind, FINDING_NO_REALTIME);

    // A single glitch is told as one, whether the program was the busiest at it or not.
    for (const auto& [busiest, words] :
         {std::pair("chromium", "it was the busiest other program at the one glitch."),
          std::pair("", "it was not the busiest other program at the one glitch.")}) {
        SCOPED_TRACE(busiest);
        SoakReport one = with_glitches(1, busiest, 1);
        one.programs = {{"chromium", 150.0, 20.0}};
        const std::vector<FindingRecord> found = soak_findings(one, FIFO, {});
        const auto busy = std::find_if(found.begin(), found.end(), [](const FindingRecord& f) {
            return f.kind == FINDING_BUSY_PROGRAM;
        });
        ASSERT_NE(busy, found.end());
        EXPECT_TRUE(busy->evidence.ends_with(words)) << busy->evidence;
    }

    // Busy all the time is no evidence; no steal, no finding; realtime granted, none either.
    report.programs = {{"chromium", 150.0, 150.0}};
    for (SoakSecondRecord& second : report.seconds) {
        second.steal_percent = 0.0;
    }
    EXPECT_TRUE(soak_findings(report, FIFO, {}).empty());
}

TEST(SoakFindings, AQuietRunGetsNoneButARefusedRealtime) {
    const SoakReport quiet = with_glitches(0, "", 0);
    EXPECT_TRUE(soak_findings(quiet, FIFO, {}).empty());
    const std::vector<FindingRecord> refused = soak_findings(quiet, NORMAL, {});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].kind, FINDING_NO_REALTIME);
}

} // namespace
} // namespace diagnostic
