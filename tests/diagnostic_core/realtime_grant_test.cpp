// What granted the audio thread its realtime, as the soak's report and the check's say it: root's
// capability before the limit before rtkit; and the finding for a thread that ran without it.

#include "diagnostic_core/realtime_grant.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace diagnostic {
namespace {

// Builds the system facts the tests vary, which the grant texts and findings are then worked out
// from. An empty argument does not mean the same everywhere: for the capability and for rtkit it
// stands for a fact that could not be learned, but for the priority it stands for an unlimited
// limit, as the rows below expect.
platform::AudioSystemFacts facts(std::optional<bool> capability,
                                 std::optional<std::uint64_t> rtprio, std::optional<bool> rtkit) {
    platform::AudioSystemFacts f;
    f.nice_capability = {capability, "/proc/self/status (CapEff)"};
    // The same value goes into both halves of the limit, so the expected texts don't depend on
    // which half is read.
    f.realtime_priority_limit = {platform::ResourceLimit{rtprio, rtprio}, "/proc/self/limits"};
    // Here the halves differ: the records test expects "200000 us", so it is the first half that
    // gets reported and not the unlimited second one.
    f.realtime_time_limit = {platform::ResourceLimit{200000u, std::nullopt}, "/proc/self/limits"};
    f.rtkit_running = {rtkit, "/proc/*/comm"};
    return f;
}

// Rows where several facts could have granted realtime fix the order: with the capability, a limit
// of 95 and rtkit together the capability is named, and with the last two the limit. A limit of 0
// grants nothing, so rtkit is named only once the capability is absent and the limit is 0.
TEST(RealtimeGrant, TheCapabilityComesBeforeTheLimitBeforeRtkit) {
    const struct {
        const char* name;
        platform::AudioSystemFacts facts;
        std::string by;
    } rows[] = {
        {"root with a limit of 0", facts(true, 0u, false), "root's capability (CAP_SYS_NICE)"},
        {"root with a limit too", facts(true, 95u, true), "root's capability (CAP_SYS_NICE)"},
        {"a user with a limit", facts(false, 95u, true), "the realtime priority limit (95)"},
        {"an unlimited limit", facts(false, std::nullopt, false),
         "the realtime priority limit (unlimited)"},
        {"rtkit", facts(false, 0u, true), "rtkit"},
        {"nothing known", facts(std::nullopt, 0u, std::nullopt), "not known"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(realtime_granted_by(true, row.facts), row.by);
        // The first argument tells whether the thread ran realtime. If it did not, there is no
        // grant to name whatever the facts allow, which is different from the "not known" given
        // for a thread that did.
        EXPECT_EQ(realtime_granted_by(false, row.facts), std::nullopt);
    }
}

TEST(RealtimeGrant, TheRecordsGiveTheThreadTheLimitsAndTheGrant) {
    const platform::ThreadScheduling fifo{true, true, SCHED_FIFO, 60};
    std::vector<std::vector<std::string>> got;
    for (const SystemFactRecord& r : realtime_records(fifo, facts(true, 0u, false))) {
        got.push_back({r.name, r.value});
    }
    // The vectors are compared whole, so the order of the records counts too, and so does the
    // absence of a JACK record when no server is passed.
    const std::vector<std::vector<std::string>> expected = {
        {"Audio thread scheduling", "realtime (SCHED_FIFO, priority 60)"},
        {"Realtime priority limit (RLIMIT_RTPRIO)", "0"},
        {"Realtime time limit (RLIMIT_RTTIME)", "200000 us"},
        {"Realtime granted by", "root's capability (CAP_SYS_NICE)"}};
    EXPECT_EQ(got, expected);
    // A thread that got realtime yields no finding, even with one of its two glitches late.
    EXPECT_FALSE(realtime_refused_finding(fifo, facts(true, 0u, false), 1, 2));
}

TEST(RealtimeGrant, AThreadWithoutRealtimeIsAFindingWithTheSettingThatGrantsIt) {
    const platform::ThreadScheduling other{true, false, SCHED_OTHER, 0};
    const auto finding = realtime_refused_finding(other, facts(false, 0u, false), 3, 4);
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->kind, FINDING_NO_REALTIME);
    EXPECT_EQ(finding->evidence, "It ran with normal scheduling; the realtime priority limit is 0; "
                                 "rtkit is not running; 3 of the 4 glitches were late callbacks.");
    EXPECT_NE(finding->change.find("@audio - rtprio 95"), std::string::npos);
    // The share is the late glitches over all of them: 3 / 4 = 0.75.
    EXPECT_DOUBLE_EQ(finding->explained_share, 0.75);
    // Without a reading of the thread's scheduling nothing shows that realtime was refused, so
    // there is no finding, although these facts would grant none.
    EXPECT_FALSE(realtime_refused_finding(std::nullopt, facts(false, 0u, false), 3, 4));
    // A run without a glitch still learns that realtime was refused, without a count of none.
    const auto quiet = realtime_refused_finding(other, facts(false, 0u, false), 0, 0);
    ASSERT_TRUE(quiet);
    // Compared whole, so a leftover clause about 0 of 0 glitches would fail here.
    EXPECT_EQ(quiet->evidence, "It ran with normal scheduling; the realtime priority limit is 0; "
                               "rtkit is not running.");
}

TEST(RealtimeGrant, ThroughAJackServerWithoutRealtimeTheServerIsTheSettingToChange) {
    // A JACK client's audio thread is the server's to schedule: a root client of a server
    // started with -r runs without realtime, and no limit of the client would change that.
    const platform::ThreadScheduling other{true, false, SCHED_OTHER, 0};
    // The server's threads are left unread: that it was not configured for realtime is enough to
    // name it as the cause.
    const JackServerRealtime without{false, std::nullopt};
    const auto finding = realtime_refused_finding(other, facts(true, 0u, false), 1, 2, without);
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->what, "The JACK server runs without realtime scheduling, so the audio "
                             "thread ran without it too.");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with these words.
    EXPECT_EQ(finding->evidence.rfind("It ran with normal scheduling; the JACK server says it is "
                                      "not realtime;",
                                      0),
              0u)
        << finding->evidence;
    EXPECT_EQ(finding->change.rfind("Start the JACK server with realtime scheduling (jackd without "
                                    "-r, or with -R)",
                                    0),
              0u)
        << finding->change;
    // A realtime server whose client still ran without it: the client's own permission.
    const JackServerRealtime granted{
        true, platform::ProcessThreadsScheduling{6, 2, {"SCHED_OTHER", "SCHED_FIFO"}}};
    const auto client = realtime_refused_finding(other, facts(false, 0u, false), 1, 2, granted);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->what, "The audio thread asked for realtime scheduling and did not get it.");
}

// With one glitch in all the clause drops the numbers and says whether it was late. With more, the
// verb and noun follow the late count and not the total: 1 of 3 "was a late callback", 0 of 3
// "were late callbacks".
TEST(RealtimeGrant, TheFindingCountsTheLateGlitchesInTheRightNumber) {
    const platform::ThreadScheduling other{true, false, SCHED_OTHER, 0};
    const struct {
        std::int64_t late;
        std::int64_t all;
        const char* words;
    } rows[] = {
        {1, 1, "; the one glitch was a late callback."},
        {0, 1, "; the one glitch was not a late callback."},
        {1, 3, "; 1 of the 3 glitches was a late callback."},
        {0, 3, "; 0 of the 3 glitches were late callbacks."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words);
        const auto finding =
            realtime_refused_finding(other, facts(false, 0u, false), row.late, row.all);
        ASSERT_TRUE(finding);
        // Each expected ending includes its leading semicolon, so the join to the clauses before
        // it is checked as well.
        EXPECT_TRUE(finding->evidence.ends_with(row.words)) << finding->evidence;
    }
}

TEST(RealtimeGrant, TheJackServerIsToldAsConfiguredAndAsGranted) {
    // jack_is_realtime tells only how the server was started: a jackd refused realtime
    // ("Cannot use real-time scheduling (RR/10) (1: Operation not permitted)") still says yes,
    // and only its threads' policies tell what it got.
    const platform::ThreadScheduling other{true, false, SCHED_OTHER, 0};
    // The numbers are the server's threads and how many of them run realtime, followed by the
    // policies found among them. One realtime thread is enough to count as granted, as the row
    // with 1 of 2 shows.
    const platform::ProcessThreadsScheduling refused{4, 0, {"SCHED_OTHER"}};
    const platform::ProcessThreadsScheduling granted{6, 2, {"SCHED_OTHER", "SCHED_FIFO"}};
    const platform::ProcessThreadsScheduling pipewire{2, 1, {"SCHED_OTHER", "SCHED_FIFO"}};
    const struct {
        const char* name;
        bool configured;
        // Points at the locals above, which outlive the table; the loop copies the value into the
        // server it builds.
        const platform::ProcessThreadsScheduling* threads; // none: unreadable
        std::string value;
        const char* what; // the finding for a client without realtime
        const char* change;
    } rows[] = {
        {"configured and refused", true, &refused,
         "configured but not granted (none of its 4 threads runs realtime: SCHED_OTHER)",
         "The JACK server runs without realtime", "Allow the JACK server the realtime priority"},
        {"configured and granted", true, &granted,
         "yes (configured and granted: 2 of its 6 threads run realtime; SCHED_OTHER and "
         "SCHED_FIFO)",
         "The audio thread asked for realtime", "Allow realtime priority for audio"},
        {"PipeWire's, one thread of two", true, &pipewire,
         "yes (configured and granted: 1 of its 2 threads runs realtime; SCHED_OTHER and "
         "SCHED_FIFO)",
         "The audio thread asked for realtime", "Allow realtime priority for audio"},
        {"not configured", false, &refused, "no (not configured; its 4 threads run SCHED_OTHER)",
         "The JACK server runs without realtime", "Start the JACK server with realtime"},
        {"configured, threads unreadable", true, nullptr,
         "configured (what it was granted could not be read)",
         "The audio thread asked for realtime", "Allow realtime priority for audio"},
        {"not configured, threads unreadable", false, nullptr, "no (not configured)",
         "The JACK server runs without realtime", "Start the JACK server with realtime"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        JackServerRealtime server{row.configured, std::nullopt};
        if (row.threads != nullptr) {
            server.threads = *row.threads;
        }
        const auto records = realtime_records(other, facts(false, 0u, false), server);
        ASSERT_FALSE(records.empty());
        // The server's record comes after the client's own, so it is looked for at the end; the
        // check before it keeps back() off an empty list.
        EXPECT_EQ(records.back().name, "JACK server realtime");
        EXPECT_EQ(records.back().value, row.value);
        // The server is blamed when it was not configured, or when its threads were read and none
        // runs realtime. Configured with unreadable threads proves no refusal, so the finding then
        // turns to the client's own permission.
        const auto finding = realtime_refused_finding(other, facts(false, 0u, false), 1, 2, server);
        ASSERT_TRUE(finding);
        EXPECT_TRUE(finding->what.starts_with(row.what)) << finding->what;
        EXPECT_TRUE(finding->change.starts_with(row.change)) << finding->change;
    }
    // The evidence has to tell a refusal from a server started without realtime, since the finding
    // opens with the same words in both cases but the change to make differs.
    const auto refused_finding = realtime_refused_finding(other, facts(false, 0u, false), 1, 2,
                                                          JackServerRealtime{true, refused});
    EXPECT_NE(refused_finding->evidence.find("the JACK server was started for realtime and "
                                             "refused it: none of its 4 threads runs realtime"),
              std::string::npos)
        << refused_finding->evidence;
}

} // namespace
} // namespace diagnostic
