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
        g.kind = i < late ? GlitchKind::late_gap : GlitchKind::slow_callback;
        if (i % 2 == 0) {
            g.busiest_program = busiest;
            g.busiest_core_percent = 90.0;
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

    // A single glitch is told as one, whether the program was the busiest at it or only busy.
    for (const auto& [busiest, words] :
         {std::pair("chromium", "it was the busiest other program at the one glitch."),
          std::pair("", "it was not the busiest other program at the one glitch.")}) {
        SCOPED_TRACE(busiest);
        SoakReport one = with_glitches(1, busiest, 1);
        one.programs = {{"chromium", 150.0, 20.0, 1}};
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

// One glitch a second, at each of which `busiest` (if any) was the busiest other program while
// `named` of them last.
SoakReport glitches_named(int glitches, int named, const std::string& busiest) {
    SoakReport report;
    for (int i = 0; i < glitches; ++i) {
        SoakGlitchRecord g;
        g.at_seconds = i;
        g.kind = GlitchKind::late_gap;
        if (i < named) {
            g.busiest_program = busiest;
            g.busiest_core_percent = 95.0;
        }
        report.glitches.push_back(g);
    }
    report.glitch_count = glitches;
    return report;
}

TEST(SoakFindings, AProgramIsAFindingOnlyWhenItExplainsARealShareOfTheGlitches) {
    const struct {
        const char* name;
        SoakReport report;
        std::vector<SoakProgramRecord> programs;
        std::vector<std::string> blamed; // in the order found
        std::vector<double> shares;
        const char* first_says;
    } rows[] = {
        // Two 0.3 s stops of the worker made every glitch; the busy program was the busiest at
        // none of them (the stopped worker read no second then).
        {"the worker's own stops explain them all",
         glitches_named(27, 0, ""),
         {{"worker_benchmar", 60.0, 55.0, 27}},
         {},
         {},
         ""},
        {"a 10 s run's program busiest at none",
         glitches_named(3, 0, ""),
         {{"veltric", 40.0, 10.0, 0}},
         {},
         {},
         ""},
        // A constant busy loop is the busiest at every glitch, and as busy without them.
        {"as busy without glitches",
         glitches_named(10, 10, "busyloop"),
         {{"busyloop", 100.0, 99.0, 10}},
         {},
         {},
         ""},
        {"a compiler barely busier",
         glitches_named(45, 44, "cc1plus"),
         {{"cc1plus", 882.0, 807.0, 45}},
         {},
         {},
         ""},
        {"busier by less than a quarter core",
         glitches_named(10, 10, "burster"),
         {{"burster", 40.0, 25.0, 10}},
         {},
         {},
         ""},
        {"a bursty program busiest at most",
         glitches_named(158, 149, "burster"),
         {{"burster", 95.0, 5.0, 150}},
         {"burster"},
         {0.95},
         "and 5 % in the others"},
        {"busier, busy at most, busiest at none",
         glitches_named(4, 0, ""),
         {{"spiky", 80.0, 10.0, 3}},
         {"spiky"},
         {0.75},
         "busiest other program at 0 of the 4"},
        {"below the floor", glitches_named(8, 1, "p"), {{"p", 90.0, 10.0, 1}}, {}, {}, ""},
        {"at the floor", glitches_named(8, 2, "p"), {{"p", 90.0, 10.0, 2}}, {"p"}, {0.25}, ""},
        {"every second glitched: busiest at most",
         glitches_named(4, 3, "p"),
         {{"p", 90.0, std::nullopt, 4}},
         {"p"},
         {0.75},
         "nothing to compare against"},
        {"every second glitched: busiest at none",
         glitches_named(4, 0, ""),
         {{"p", 90.0, std::nullopt, 4}},
         {},
         {},
         ""},
        // The pinned program ran on the audio thread's processor; the busier one elsewhere.
        {"the audio thread's processor ranks first",
         glitches_named(4, 4, "elsewhere"),
         {{"elsewhere", 300.0, 10.0, 4, 0}, {"pinned", 60.0, 55.0, 4, 3, 3}},
         {"pinned", "elsewhere"},
         {0.75, 1.0},
         "It was busy on processor 3, the one the audio "
         "thread ran on, in the seconds of 3 of the 4 "
         "glitches"},
        {"the audio thread's processor at too few",
         glitches_named(8, 0, ""),
         {{"pinned", 60.0, 55.0, 8, 1, 3}},
         {},
         {},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SoakReport report = row.report;
        report.programs = row.programs;
        std::vector<std::string> blamed;
        std::vector<double> shares;
        const std::vector<FindingRecord> found = soak_findings(report, FIFO, {});
        for (const FindingRecord& finding : found) {
            EXPECT_EQ(finding.kind, FINDING_BUSY_PROGRAM);
            blamed.push_back(finding.what.substr(std::string("Another program, ").size(),
                                                 finding.what.find(',', 17) - 17));
            shares.push_back(finding.explained_share);
        }
        EXPECT_EQ(blamed, row.blamed);
        EXPECT_EQ(shares, row.shares);
        if (!found.empty()) {
            EXPECT_NE(found.front().evidence.find(row.first_says), std::string::npos)
                << found.front().evidence;
        }
    }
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
