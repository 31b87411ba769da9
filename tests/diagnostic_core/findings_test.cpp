// Why a check failed: the findings drawn from trials, other programs' usage and the system's
// settings, and the records that carry them into a report.

#include "diagnostic_core/findings.h"
#include "diagnostic_core/why_collector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

::testing::AssertionResult says(const std::string& text, const std::string& part) {
    // The result carries both strings, so a failed EXPECT_TRUE prints the wanted part and the
    // whole text searched instead of a bare false.
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << part << "\" not in: " << text;
}

// The defaults describe a trial that gives no hint of a cause: rendering at 10 % of the budget,
// the worst callback at 20 % and no late gaps. A case that fails such a trial must therefore
// supply the evidence itself, through these arguments or the other inputs.
TrialRecord trial(bool passed, double render_p99 = 10.0, int late_gaps = 0,
                  double callback_worst = 20.0, Stage stage = Stage::buffer) {
    TrialRecord record;
    record.stage = stage;
    record.passed = passed;
    // Set even for failed trials, because a failed trial whose output never opened yields no
    // findings; the case for that clears it by hand.
    record.driver_open = true;
    record.render_p99_budget_percent = render_p99;
    record.callback_worst_budget_percent = {callback_worst, false};
    record.late_callback_gaps = late_gaps;
    return record;
}

// The index is the trial's position in FindingInputs::trials and links the usage to a passed or
// failed trial. The named program is a single process and accounts for all of the other programs'
// load, so percent is given twice, while the sound system's share stays 0. Steal defaults to a
// measured 0, not to an absent value.
TrialUsageRecord busy(int index, const std::string& name, double percent, double steal = 0.0) {
    return {index, ProgramUsageRecord{name, 1, percent}, 0.0, percent, steal};
}

platform::AudioSystemFacts governed_by(const std::vector<std::string>& governors) {
    platform::AudioSystemFacts facts;
    // The list is optional, so it has to be created before the loop appends to it; with no
    // governors passed it is present but empty.
    facts.governors.value.emplace();
    for (std::size_t cpu = 0; cpu < governors.size(); ++cpu) {
        // Processors are numbered by position, so {"powersave", "performance"} puts powersave on
        // processor 0 and performance on 1.
        facts.governors.value->push_back({static_cast<int>(cpu), governors[cpu]});
    }
    return facts;
}

// Five buffer trials, the last two failed; every other input quiet.
FindingInputs two_failed() {
    FindingInputs in;
    // The failed trials sit at indexes 3 and 4, which is why many cases below attach their usage
    // to 3 and 4. A case that replaces this list has to choose its indexes anew.
    in.trials = {trial(true), trial(true), trial(true), trial(false), trial(false)};
    return in;
}

// Takes the inputs by value and returns the changed copy, so a whole case can be written as one
// expression inside the table and no case affects another.
FindingInputs with(FindingInputs in, const std::function<void(FindingInputs&)>& change) {
    change(in);
    return in;
}

// One row of the table. An empty kinds list demands that there are no findings at all, and
// first_says is then not looked at.
struct Case {
    const char* name;
    FindingInputs inputs;
    std::vector<std::string> kinds;      // in the order given
    std::vector<std::string> first_says; // in the first finding's what, evidence or change
};

// Each row sets up one kind of evidence, often next to a near miss that must stay silent. Together
// the pairs bracket the thresholds, so a changed limit in findings_for shows up as a row that
// gains or loses a finding.
TEST(Findings, EachNeedsEvidenceFromTheCheckAndTheBestExplanationComesFirst) {
    const Case cases[] = {
        {"a quiet passing check",
         with({},
              [](FindingInputs& in) {
                  in.trials = {trial(true), trial(true)};
              }),
         {},
         {}},
        {"a passing check on a troubled system",
         with({},
              [](FindingInputs& in) {
                  // Each kind of evidence is present at once: render times from 10 % to 40 %, a
                  // program at 90 %, steal at 20 %, powersave and no realtime. With no failed
                  // trial there is nothing to explain, so the expected list is still empty.
                  in.trials = {trial(true, 10), trial(true, 40), trial(true, 11)};
                  in.trial_usage = {busy(0, "chrome", 90, 20), busy(1, "chrome", 90, 20)};
                  in.live_usage.steal_percent = 20;
                  in.facts = governed_by({"powersave"});
                  in.audio_thread_realtime = false;
              }),
         {},
         {}},
        {"failed trials without any pointer", two_failed(), {}, {}},
        {"a busy program named",
         with(two_failed(),
              [](FindingInputs& in) {
                  // The text gives the mean and the peak over the failed trials in whole percent:
                  // (60 + 80.4) / 2 = 70.2 becomes 70 %, and the peak of 80.4 becomes 80 %.
                  in.trial_usage = {busy(3, "chrome", 60), busy(4, "chrome", 80.4)};
                  // The 41 % for the whole check is looked up here by program name; it is a
                  // separate measurement from the figures of the failed trials.
                  in.live_usage.top = {{"chrome", 12, 41.0}, {"pulseaudio", 1, 3.0}};
              }),
         {FINDING_BUSY_PROGRAM},
         {"\"chrome\"", "70 %", "both failed trials", "at most 80 % of one processor core",
          "whole check it used 41 %", "Close \"chrome\""}},
        {"a program busy in one of five failed trials: below the floor",
         with({},
              [](FindingInputs& in) {
                  // Trial 0 passed, so index 1 is the first of five failed ones. The program
                  // explains 1 / 5 = 0.2 of them, too little to be reported, while the ranking
                  // test further down keeps a program at 1 / 3. The floor lies between those two
                  // shares.
                  in.trials = {trial(true),  trial(false), trial(false),
                               trial(false), trial(false), trial(false)};
                  in.trial_usage = {busy(1, "chrome", 90)};
              }),
         {},
         {}},
        {"a program on the audio thread's processor comes first",
         with(two_failed(),
              [](FindingInputs& in) {
                  // Late gaps in both failed trials let the missing realtime priority explain all
                  // of them, yet the pinned program is expected first although it explains only
                  // half. Sharing the audio thread's processor outranks both a larger share and
                  // the 300 % of the program elsewhere.
                  in.trials[3] = trial(false, 10, 3);
                  in.trials[4] = trial(false, 10, 3);
                  in.audio_thread_realtime = false;
                  TrialUsageRecord pinned = busy(3, "pinned", 60);
                  // This 3 is a processor number; it only happens to equal the trial's index.
                  pinned.top_on_audio_processor = 3;
                  in.trial_usage = {pinned, busy(4, "elsewhere", 300)};
              }),
         {FINDING_BUSY_PROGRAM, FINDING_NO_REALTIME, FINDING_BUSY_PROGRAM},
         {"\"pinned\"", "ran on the audio thread's own processor",
          "It ran on processor 3, the one the audio thread ran on, during 1 of the 2 failed "
          "trials."}},
        {"a program below a quarter core",
         with(two_failed(),
              [](FindingInputs& in) {
                  // Both values lie below 25 % of a core, the first just barely, so being the
                  // busiest program in both failed trials is not enough.
                  in.trial_usage = {busy(3, "chrome", 24.9), busy(4, "chrome", 20)};
              }),
         {},
         {}},
        {"a busy program during passed trials only",
         with(two_failed(),
              [](FindingInputs& in) {
                  // Indexes 0 and 1 are passed trials. A load the check coped with does not
                  // explain the failures at 3 and 4.
                  in.trial_usage = {busy(0, "chrome", 90), busy(1, "chrome", 90)};
              }),
         {},
         {}},
        {"late callbacks without realtime",
         with(two_failed(),
              [](FindingInputs& in) {
                  // The two trials are late in different ways: one has 3 late gaps, the other a
                  // worst callback at 130 % of its budget and no gaps. Both must count for the
                  // text to say both failed trials, and the gap total is 3 + 0 = 3.
                  in.trials[3] = trial(false, 10, 3);
                  in.trials[4] = trial(false, 10, 0, 130);
                  in.audio_thread_realtime = false;
                  // These facts do not trigger the finding; they shape its evidence and advice.
                  // Not being in the group leads to the usermod command, and a limit of 0 to the
                  // rtprio setting.
                  in.facts.in_audio_group = {false, "getgroups, getgrnam"};
                  in.facts.rtkit_running = {true, "/proc/*/comm"};
                  in.facts.realtime_priority_limit = {platform::ResourceLimit{0, 0}, "getrlimit"};
              }),
         {FINDING_NO_REALTIME},
         {"both failed trials", "3 late callbacks", "130 %", "limit is 0",
          "not in the \"audio\" group", "usermod -aG audio", "rtprio 95"}},
        {"late callbacks with realtime unknown",
         with(two_failed(), [](FindingInputs& in) { in.trials[3] = trial(false, 10, 3); }),
         {},
         {}},
        {"no realtime, but the rendering was over budget",
         with(two_failed(),
              [](FindingInputs& in) {
                  // Both trials keep the defaults of no late gaps and a worst callback at 20 %, so
                  // a thread without realtime priority must not be blamed just because it lacks
                  // it.
                  in.trials[3] = trial(false, 70);
                  in.trials[4] = trial(false, 70);
                  in.audio_thread_realtime = false;
              }),
         {},
         {}},
        {"powersave and render times that vary",
         with(two_failed(),
              [](FindingInputs& in) {
                  // The range runs over passed and failed trials alike, from 10 % to 35 %, a
                  // factor of 3.5. The steady case that follows has the same governor and a factor
                  // of 20 / 10 = 2, which must not count as varying.
                  in.trials = {trial(true, 10), trial(true, 12), trial(true, 11), trial(false, 30),
                               trial(false, 35)};
                  // One processor of the four runs at performance, so the text has to count the
                  // slowed ones and not speak of all.
                  in.facts = governed_by({"powersave", "powersave", "performance", "powersave"});
              }),
         {FINDING_POWER_SAVING},
         {"\"powersave\" on 3 of 4 processors", "10 % to 35 %"}},
        {"powersave and steady render times",
         with(two_failed(),
              [](FindingInputs& in) {
                  in.trials = {trial(true, 10), trial(true, 12), trial(true, 11), trial(false, 19),
                               trial(false, 20)};
                  in.facts = governed_by({"powersave"});
              }),
         {},
         {}},
        {"varying render times at full speed",
         with(two_failed(),
              [](FindingInputs& in) {
                  // The render times are those of the powersave case; only the governors differ.
                  // Variation alone therefore names no cause.
                  in.trials = {trial(true, 10), trial(true, 12), trial(true, 11), trial(false, 30),
                               trial(false, 35)};
                  in.facts = governed_by({"performance", "schedutil"});
              }),
         {},
         {}},
        {"a virtual machine's host taking time",
         with(two_failed(),
              [](FindingInputs& in) {
                  in.live_usage.steal_percent = 9;
                  // Only the 12 % of trial 3 counts as stolen time, not the 2 % of trial 4, hence
                  // 1 of the 2. The program is kept at 1 % so that no busy program joins the
                  // findings.
                  in.trial_usage = {busy(3, "bash", 1, 12), busy(4, "bash", 1, 2)};
              }),
         {FINDING_HOST_STEAL},
         {"9 %", "during 1 of the 2 failed trials"}},
        {"a little steal",
         with(two_failed(),
              [](FindingInputs& in) {
                  // The steal over all live phases has to be high enough first: at 4.9 % nothing
                  // is reported, even though both failed trials saw 12 %.
                  in.live_usage.steal_percent = 4.9;
                  in.trial_usage = {busy(3, "bash", 1, 12), busy(4, "bash", 1, 12)};
              }),
         {},
         {}},
        {"failed trials whose output never opened",
         with(two_failed(),
              [](FindingInputs& in) {
                  // Without an open output no callback ran that a busy program or a missing
                  // priority could have delayed, so these failures are left out despite both
                  // pointers being present.
                  in.trials[3].driver_open = false;
                  in.trials[4].driver_open = false;
                  in.trial_usage = {busy(3, "chrome", 90), busy(4, "chrome", 90)};
                  in.audio_thread_realtime = false;
              }),
         {},
         {}},
        {"ranked by the failed trials explained, three at most",
         with(two_failed(),
              [](FindingInputs& in) {
                  // All three failed trials have late gaps, so missing realtime explains 3 / 3.
                  // The program cc1plus is busy in 2 / 3 and make in 1 / 3, which gives the
                  // expected order. The governor and the steal are further candidates, but the
                  // list ends at three.
                  in.trials = {trial(true, 10), trial(true, 12), trial(false, 40, 2),
                               trial(false, 11, 2), trial(false, 11, 2)};
                  in.audio_thread_realtime = false;
                  in.facts = governed_by({"conservative"});
                  in.trial_usage = {busy(2, "make", 50), busy(3, "cc1plus", 95),
                                    busy(4, "cc1plus", 95, 6)};
                  in.live_usage.steal_percent = 6;
              }),
         {FINDING_NO_REALTIME, FINDING_BUSY_PROGRAM, FINDING_BUSY_PROGRAM},
         {"all 3 failed trials"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto findings = findings_for(c.inputs);
        std::vector<std::string> kinds;
        for (const FindingRecord& finding : findings) {
            kinds.push_back(finding.kind);
            // A finding is of use in a report only with all three texts, so this is checked for
            // every finding and not just the first.
            EXPECT_FALSE(finding.what.empty() || finding.evidence.empty() ||
                         finding.change.empty());
        }
        EXPECT_EQ(kinds, c.kinds);
        if (!findings.empty()) {
            const FindingRecord& first = findings.front();
            // Joined by line breaks so that an expected part cannot match across the end of one
            // text and the start of the next.
            const std::string said = first.what + "\n" + first.evidence + "\n" + first.change;
            for (const std::string& part : c.first_says) {
                EXPECT_TRUE(says(said, part));
            }
        }
    }
}

TEST(Findings, BusyProgramsAreRankedAndShareTheFailedTrials) {
    FindingInputs in = two_failed();
    // Adds a third failed trial at index 5, which makes the shares thirds.
    in.trials.push_back(trial(false));
    in.trial_usage = {busy(3, "make", 30), busy(4, "cc1plus", 195), busy(5, "cc1plus", 90)};
    const auto findings = findings_for(in);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_TRUE(says(findings[0].what, "\"cc1plus\""));
    // The mean is (195 + 90) / 2 = 142.5 % of a core. Above one core the text changes from percent
    // to cores, here 1.4.
    EXPECT_TRUE(says(findings[0].evidence, "used 1.4 processor cores on average"));
    // Shares are rounded to two decimals: 2 / 3 is stored as 0.67 and 1 / 3 as 0.33. An unrounded
    // share would fail the comparison.
    EXPECT_DOUBLE_EQ(findings[0].explained_share, 0.67);
    EXPECT_TRUE(says(findings[1].what, "\"make\""));
    EXPECT_DOUBLE_EQ(findings[1].explained_share, 0.33);
}

TEST(WhyRecords, UsageGroupsProcessesIntoProgramsBusiestFirst) {
    platform::UsageInterval usage;
    usage.seconds = 2.0;
    // Six processes form four programs. The three of chrome add up to 30 + 25.5 + 1 = 56.5 and so
    // pass make at 40, though none of them does alone. Only three programs are kept, so the tie
    // between bash and zsh also decides which one is dropped.
    usage.others = {{10, "make", 40.0},  {11, "chrome", 30.0}, {12, "chrome", 25.5},
                    {13, "chrome", 1.0}, {14, "bash", 2.0},    {15, "zsh", 2.0}};
    usage.others_core_percent = 100.5;
    usage.steal_percent = 1.234;
    const UsageRecord record = usage_record(usage);
    ASSERT_EQ(record.top.size(), 3u);
    EXPECT_EQ(record.top[0].name, "chrome");
    EXPECT_EQ(record.top[0].processes, 3);
    EXPECT_DOUBLE_EQ(record.top[0].core_percent, 56.5);
    EXPECT_EQ(record.top[1].name, "make");
    EXPECT_EQ(record.top[2].name, "bash"); // equal shares in name order
    EXPECT_EQ(record.steal_percent, 1.23);
    // A value that was not measured stays absent and does not become 0, which would read as no
    // pressure.
    EXPECT_EQ(record.cpu_pressure_percent, std::nullopt);

    const TrialUsageRecord during = trial_usage_record(4, usage);
    EXPECT_EQ(during.trial, 4);
    ASSERT_TRUE(during.top);
    EXPECT_EQ(during.top->name, "chrome");
    // An interval without processes gives no busiest program instead of one with an empty name.
    EXPECT_EQ(trial_usage_record(0, platform::UsageInterval{}).top, std::nullopt);

    // The busiest program shared the audio thread's processor only where one of its processes
    // was busy there.
    platform::UsageInterval placed;
    placed.seconds = 1.0;
    // The program pinned leads with 60 + 5 = 65. Its process on processor 3 is busy, but the one
    // on 5 uses only 5 %, too little to count as sharing it. The program other is busier on 5, yet
    // only the leading program is considered. Without a known audio processor there is nothing to
    // compare.
    placed.others = {{20, "pinned", 60.0, false, 3},
                     {21, "pinned", 5.0, false, 5},
                     {22, "other", 30.0, false, 5}};
    EXPECT_EQ(trial_usage_record(2, placed, 3).top_on_audio_processor, 3);
    EXPECT_EQ(trial_usage_record(2, placed, 5).top_on_audio_processor, std::nullopt);
    EXPECT_EQ(trial_usage_record(2, placed).top_on_audio_processor, std::nullopt);
    const TrialUsageRecord kept = trial_usage_record(2, placed, 3);
    // The member must survive the round trip when set; when unset it is left out of the JSON, as
    // the exact text in the JSON test shows.
    EXPECT_EQ(TrialUsageRecord::from_json(kept.to_json()).top_on_audio_processor, 3);
}

// The live phases of a check as one span: a program's share is its time in all of them over
// their summed length, the offline phases between them left out.
TEST(WhyRecords, LivePhasesCombineIntoOneSpan) {
    platform::UsageInterval first;
    first.seconds = 1.0;
    first.others = {{7, "make", 100.0}, {9, "bash", 10.0}};
    first.others_core_percent = 110.0;
    first.steal_percent = 4.0;
    first.cpu_pressure_percent = 50.0;
    platform::UsageInterval second;
    // Three times as long as the first, so a plain mean of the two percentages would give wrong
    // results and the weighting by length becomes visible.
    second.seconds = 3.0;
    // pid 7 again but another program: the id was given to a new process.
    second.others = {{7, "cc1plus", 40.0}, {9, "bash", 10.0}};
    second.others_core_percent = 50.0;
    second.steal_percent = 8.0;

    // The interval without length in the middle adds no time and must not spoil the steal value
    // either.
    const platform::UsageInterval both = platform::combined_usage({first, {}, second});
    EXPECT_DOUBLE_EQ(both.seconds, 4.0);
    ASSERT_EQ(both.others.size(), 3u);
    EXPECT_EQ(both.others[0].name, "cc1plus");
    EXPECT_DOUBLE_EQ(both.others[0].core_percent, 30.0); // 1.2 s of 4
    EXPECT_EQ(both.others[1].name, "make");
    // 100 % of 1 s is 1 s, spread over 4 s. Were processes matched by pid alone, this time would
    // be added to that of cc1plus.
    EXPECT_DOUBLE_EQ(both.others[1].core_percent, 25.0);
    EXPECT_EQ(both.others[2].name, "bash");
    EXPECT_DOUBLE_EQ(both.others[2].core_percent, 10.0);
    // (110 x 1 + 50 x 3) / 4 = 65, and the steal below likewise (4 x 1 + 8 x 3) / 4 = 7.
    EXPECT_DOUBLE_EQ(both.others_core_percent, 65.0);
    ASSERT_TRUE(both.steal_percent);
    EXPECT_DOUBLE_EQ(*both.steal_percent, 7.0);
    EXPECT_EQ(both.cpu_pressure_percent, std::nullopt) << "only one interval counted pressure";
    // With nothing to combine the length is 0, so the division by it has to be avoided and the
    // steal stays absent.
    EXPECT_EQ(platform::combined_usage({}).seconds, 0.0);
    EXPECT_EQ(platform::combined_usage({}).steal_percent, std::nullopt);
}

// The collector keeps a usage line for each failed trial that reached the output, and the
// whole check's programs over every live phase, passed trials included.
TEST(WhyRecords, TheCollectorDescribesTheFailedTrialsAndTheWholeCheck) {
    platform::UsageInterval busy_loop;
    busy_loop.seconds = 2.0;
    busy_loop.others = {{40, "vt-busy-loop", 90.0}, {41, "vt-busy-loop", 80.0}};
    busy_loop.others_core_percent = 170.0;
    // The sound server busy playing the check's own sound is no other program to close.
    platform::UsageInterval quiet;
    quiet.seconds = 2.0;
    // Nor is a kernel thread.
    quiet.others = {{50, "pulseaudio", 40.0}, {52, "kworker/u60:1", 30.0, true}, {51, "bash", 2.0}};
    quiet.others_core_percent = 72.0;

    std::vector<TrialRecord> trials = {trial(true), trial(false), trial(false), trial(false)};
    // The last trial fails before reaching the output, so it must add neither a usage line nor a
    // failed trial to the share a finding explains.
    trials[3].driver_open = false;
    // Trials are added one by one with the usage of their live phase; finish then needs the same
    // trials in the same order, since the usage lines refer to them by index.
    WhyCollector collector;
    collector.add_trial(0, trials[0], quiet);
    collector.add_trial(1, trials[1], busy_loop);
    collector.add_trial(2, trials[2], quiet);
    collector.add_trial(3, trials[3], std::nullopt); // no live phase: the driver did not open

    platform::AudioSystemFacts facts;
    facts.sound_server.server = {"PulseAudio 16.1", "pa_context_get_server_info"};
    facts.sound_server.quantum = {"256/48000", "node.latency of the streams on the output"};
    const WhyRecord why = collector.finish(trials, facts, true);
    ASSERT_EQ(why.trial_usage.size(), 2u);
    EXPECT_EQ(why.trial_usage[0].trial, 1);
    ASSERT_TRUE(why.trial_usage[0].top);
    EXPECT_EQ(why.trial_usage[0].top->name, "vt-busy-loop");
    EXPECT_EQ(why.trial_usage[0].top->processes, 2);
    EXPECT_EQ(why.trial_usage[1].trial, 2);
    ASSERT_TRUE(why.trial_usage[1].top);
    // Once pulseaudio and the kernel thread are set aside, bash leads with only 2 %. Their load is
    // not lost: the sound system's 40 % has its own member and the total stays at 72 %.
    EXPECT_EQ(why.trial_usage[1].top->name, "bash");
    EXPECT_DOUBLE_EQ(why.trial_usage[1].sound_system_core_percent, 40.0);
    EXPECT_DOUBLE_EQ(why.trial_usage[1].others_core_percent, 72.0);
    EXPECT_DOUBLE_EQ(why.trial_usage[0].sound_system_core_percent, 0.0);
    EXPECT_DOUBLE_EQ(why.other_programs.seconds, 6.0);
    ASSERT_FALSE(why.other_programs.top.empty());
    EXPECT_EQ(why.other_programs.top[0].name, "vt-busy-loop");
    // The busy loop ran at 170 % for 2 s of the 6 s measured: 170 x 2 / 6 = 56.67 after rounding.
    // Trial 0 passed but its 2 s are in the divisor.
    EXPECT_DOUBLE_EQ(why.other_programs.top[0].core_percent, 56.67);
    EXPECT_EQ(why.audio_thread_realtime, true);
    // Further facts may follow the two checked here, so only a minimum is required, and it is
    // asserted because the next lines index into the list.
    ASSERT_GE(why.audio_system.size(), 2u);
    EXPECT_EQ(why.audio_system[0].name, "Sound server");
    EXPECT_EQ(why.audio_system[0].value, "PulseAudio 16.1");
    EXPECT_EQ(why.audio_system[1].name, "PipeWire quantum");
    EXPECT_EQ(why.audio_system[1].value, "256/48000 (256 frames at 48000 Hz)");
    // One failed trial of two had the busy loop beside it: the one finding.
    ASSERT_EQ(why.findings.size(), 1u);
    EXPECT_EQ(why.findings[0].kind, FINDING_BUSY_PROGRAM);
    EXPECT_TRUE(says(why.findings[0].what, "\"vt-busy-loop\""));
    // Two failed trials reached the output and one had the busy loop beside it, so 1 / 2; counting
    // the unopened trial would give 0.33.
    EXPECT_DOUBLE_EQ(why.findings[0].explained_share, 0.5);
}

TEST(WhyRecords, JsonKeepsEveryMemberInOrderAndReadsTolerantly) {
    WhyRecord why;
    why.other_programs = {30.5, {{"chrome", 3, 56.5}}, 60.25, 1.5, std::nullopt};
    why.trial_usage = {{2, ProgramUsageRecord{"make", 1, 40.0}, 1.5, 42.0, std::nullopt}};
    why.audio_system = {{"rtkit running", "no", "/proc/*/comm"}};
    why.audio_thread_realtime = false;
    why.findings = {{FINDING_NO_REALTIME, "what", "evidence", "change", 0.5}};

    const Json json = why.to_json();
    // The full text pins the member names, their order and null for absent values, so a renamed or
    // moved member fails here.
    EXPECT_EQ(
        to_log_json(json),
        "{\"other_programs\": {\"seconds\": 30.5, \"top\": [{\"name\": \"chrome\", "
        "\"processes\": 3, \"core_percent\": 56.5}], \"others_core_percent\": 60.25, "
        "\"steal_percent\": 1.5, \"cpu_pressure_percent\": null}, \"trial_usage\": "
        "[{\"trial\": 2, \"top\": {\"name\": \"make\", \"processes\": 1, "
        "\"core_percent\": 40.0}, \"sound_system_core_percent\": 1.5, \"others_core_percent\": "
        "42.0, \"steal_percent\": "
        "null}], \"audio_system\": [{\"name\": \"rtkit running\", \"value\": \"no\", "
        "\"source\": \"/proc/*/comm\"}], \"audio_thread_realtime\": false, \"findings\": "
        "[{\"kind\": \"no_realtime\", \"what\": \"what\", \"evidence\": \"evidence\", "
        "\"change\": \"change\", \"explained_share\": 0.5}]}");
    // Compares the JSON of the record read back, so a member that from_json forgets shows up as a
    // difference.
    EXPECT_EQ(WhyRecord::from_json(json).to_json(), json);

    // Members of the wrong kind keep their defaults; the rest is read.
    Json damaged = json;
    // Four kinds of damage: text for a number, text for a flag, null for a number and a number for
    // a list. Each must cost only its own member.
    damaged["other_programs"]["seconds"] = "long";
    damaged["audio_thread_realtime"] = "no";
    damaged["findings"][0]["explained_share"] = nullptr;
    damaged["trial_usage"] = 7;
    const WhyRecord read = WhyRecord::from_json(damaged);
    EXPECT_EQ(read.other_programs.seconds, 0.0);
    EXPECT_EQ(read.other_programs.top.size(), 1u);
    EXPECT_EQ(read.audio_thread_realtime, std::nullopt);
    // Uses at, which throws if the damaged finding was dropped as a whole, so that mistake fails
    // the test instead of reading past the end.
    EXPECT_EQ(read.findings.at(0).explained_share, 0.0);
    EXPECT_EQ(read.findings.at(0).kind, FINDING_NO_REALTIME);
    EXPECT_TRUE(read.trial_usage.empty());
    // A list where the record's object should be gives a default record and no exception.
    EXPECT_EQ(WhyRecord::from_json(Json::array()).to_json(), WhyRecord{}.to_json());
}

} // namespace
} // namespace diagnostic

namespace diagnostic {
namespace {

// A soak's second names its busiest program as a trial does: never the sound system or a
// kernel thread, which still count among all the others.
TEST(WhyRecords, ASecondsBlamableProgramsLeaveOutTheSoundSystemAndKernelThreads) {
    platform::UsageInterval second;
    second.seconds = 1.0;
    // The kernel thread and the sound server would rank first and third if counted, with chrome at
    // 30 + 20 = 50 between them. The total of 282 is the sum of all five processes and must stay
    // so after the two are left out of the ranking.
    second.others = {{52, "kworker/u61:1", 190.0, true},
                     {50, "pulseaudio", 40.0},
                     {53, "chrome", 30.0},
                     {54, "chrome", 20.0},
                     {51, "bash", 2.0}};
    second.others_core_percent = 282.0;
    const UsageRecord usage = blamable_usage_record(second, 8);
    ASSERT_EQ(usage.top.size(), 2u);
    EXPECT_EQ(usage.top[0].name, "chrome");
    EXPECT_EQ(usage.top[0].processes, 2);
    EXPECT_DOUBLE_EQ(usage.top[0].core_percent, 50.0);
    EXPECT_EQ(usage.top[1].name, "bash");
    EXPECT_DOUBLE_EQ(usage.others_core_percent, 282.0);
}

} // namespace
} // namespace diagnostic
