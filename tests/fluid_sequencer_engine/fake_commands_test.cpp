// The command language against the stand-in library: what each line calls at once, what it
// schedules, and where a batch stops.

#include "fake_library.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace fluid_engine::testing {
namespace {

using Lines = std::vector<std::string>;

TEST_F(FakeEngineTest, LinesExecutedAtOnceCallTheirEntryPoint) {
    start_running();
    // Tokens beyond those a word needs are dropped, so this line of 2014 characters must give the
    // same single call as the plain one.
    std::string thousand_tokens = "noteon 0 60 96";
    for (int i = 0; i < 1000; ++i) {
        thousand_tokens += " x";
    }
    // Integers wrap at 32 bits: 4294967356 is 2^32 + 60 and arrives as 60. The third token of
    // select is not converted, so x passes and the call carries 1. A set value bound for an
    // integer is truncated, 1.9 to 1 and 3.7 to 3. Outside the reverb and chorus names, one ending
    // in .active goes to setint, and synth.gain goes to setnum. The gain is a float that the
    // journal prints as a double, so the case uses 0.25, which a float holds exactly.
    const struct {
        std::string line;
        Lines calls;
    } cases[] = {
        {"noteon 0 60 96 extra", {"fluid_synth_noteon synth2 0 60 96"}},
        {"  noteon\t0 \t60\t96  ", {"fluid_synth_noteon synth2 0 60 96"}},
        {thousand_tokens, {"fluid_synth_noteon synth2 0 60 96"}},
        {"noteon -0 +60 96", {"fluid_synth_noteon synth2 0 60 96"}},
        {"noteon 0 4294967356 96", {"fluid_synth_noteon synth2 0 60 96"}},
        // 10^32 - 1 is -1 modulo 2^32, because 10^32 is a multiple of 2^32.
        {"noteon 0 99999999999999999999999999999999 96", {"fluid_synth_noteon synth2 0 -1 96"}},
        {"noteoff 1 60", {"fluid_synth_noteoff synth2 1 60"}},
        {"cc 3 91 90", {"fluid_synth_cc synth2 3 91 90"}},
        {"pitch_bend 0 8192", {"fluid_synth_pitch_bend synth2 0 8192"}},
        {"prog 2 5", {"fluid_synth_program_change synth2 2 5"}},
        {"select 0 x 128 0", {"fluid_synth_program_select synth2 0 1 128 0"}},
        {"gain 0.25", {"fluid_synth_set_gain synth2 0.25"}},
        {"gain 1e400", {"fluid_synth_set_gain synth2 inf"}},
        {"set synth.reverb.active 1.9", {"fluid_synth_reverb_on synth2 -1 1"}},
        {"set synth.reverb.active 0.5", {"fluid_synth_reverb_on synth2 -1 0"}},
        {"set synth.reverb.room-size 0.56",
         {"fluid_synth_set_reverb_group_roomsize synth2 -1 0.56"}},
        {"set synth.reverb.damp 0.4", {"fluid_synth_set_reverb_group_damp synth2 -1 0.4"}},
        {"set synth.reverb.width 72.5", {"fluid_synth_set_reverb_group_width synth2 -1 72.5"}},
        {"set synth.reverb.level 0.5", {"fluid_synth_set_reverb_group_level synth2 -1 0.5"}},
        {"set synth.chorus.active 1", {"fluid_synth_chorus_on synth2 -1 1"}},
        {"set synth.chorus.nr 3.7", {"fluid_synth_set_chorus_group_nr synth2 -1 3"}},
        {"set synth.chorus.level 2", {"fluid_synth_set_chorus_group_level synth2 -1 2"}},
        {"set synth.chorus.speed 0.3", {"fluid_synth_set_chorus_group_speed synth2 -1 0.3"}},
        {"set synth.chorus.depth 8", {"fluid_synth_set_chorus_group_depth synth2 -1 8"}},
        {"set synth.chorus.type 1", {"fluid_synth_set_chorus_group_type synth2 -1 1"}},
        {"set my.thing.active 2", {"fluid_settings_setint settings1 my.thing.active 2"}},
        {"set synth.gain 0.3", {"fluid_settings_setnum settings1 synth.gain 0.3"}},
        {"set synth.gain -inf", {"fluid_settings_setnum settings1 synth.gain -inf"}},
        // Ignored without a word: too few tokens, a word in other case, unknown words.
        {"noteon 0 60", {}},
        {"NOTEON 0 60 96", {}},
        {"select 0 x 128", {}},
        {"gain", {}},
        {"set synth.gain", {}},
        {"play 0 60 96", {}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        // Clears the journal, so each case sees only the calls of its own line.
        fake.configure("");
        engine->command(c.line);
        // The whole journal is compared, so an additional call fails a case just as a missing one
        // does, and an ignored line must leave it empty.
        EXPECT_EQ(fake.journal(), c.calls);
    }
}

TEST_F(FakeEngineTest, AConversionErrorEndsTheBatchAtItsLineAndReleasesTheLock) {
    start_running();
    // An integer argument must be plain decimal digits with an optional sign, so 60.0, 0x3c and
    // 1e2 all fail. The value of set is converted even when the name is unknown. Infinities and
    // NaN fail where the value has to become an integer, although synth.gain accepts -inf as a
    // double.
    for (const char* bad :
         {"noteon 0 60.0 96", "noteon 0 0x3c 96", "cc 0 7 1e2", "select 0 x 1.5 0", "gain 1,5",
          "set synth.chorus.nr x", "set unknown.name x", "set synth.reverb.active inf",
          "set my.active nan", "set synth.chorus.type -inf"}) {
        SCOPED_TRACE(bad);
        fake.configure("");
        // The bad line stands between two good ones. The note before it has already reached the
        // library and is not undone, and the note after it must not be called.
        EXPECT_THROW(engine->commands({"noteon 0 59 96", bad, "noteon 0 62 96"}), ConversionError);
        EXPECT_EQ(fake.journal(), Lines{"fluid_synth_noteon synth2 0 59 96"});
    }
    // Another thread's batch goes through: the failed one did not keep the lock.
    auto other = std::async(std::launch::async, [this] { engine->command("noteon 0 61 96"); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The numbers are truncated toward zero before they reach the library, and each helper has its own
// argument order, which the expected calls pin down.
TEST_F(FakeEngineTest, ConvenienceOperationsBuildTruncatedLines) {
    start_running();
    // With one argument the channel and the bank are both 0. The next call shows the full order,
    // program, channel, bank: 7.9, 2.2 and 128.5 become preset 7 on channel 2 in bank 128.
    engine->program(5);
    engine->program(7.9, 2.2, 128.5);
    // Controller and value come first and the channel last, so this is controller 91 with value 90
    // on channel 3.
    engine->cc(91, 90, 3);
    engine->noteon(0, 60.9, 96);
    // Truncation gives key 0 here, where rounding down would give -1.
    engine->noteoff(1, -0.5);
    EXPECT_EQ(fake.journal(), (Lines{
                                  "fluid_synth_program_select synth2 0 1 0 5",
                                  "fluid_synth_program_select synth2 2 1 128 7",
                                  "fluid_synth_cc synth2 3 91 90",
                                  "fluid_synth_noteon synth2 0 60 96",
                                  "fluid_synth_noteoff synth2 1 0",
                              }));
    fake.configure("");
    // NaN has no integer value, so the error must come before the library is touched.
    EXPECT_THROW(engine->noteon(0, NAN, 96), ConversionError);
    EXPECT_TRUE(fake.journal().empty());
}

TEST_F(FakeEngineTest, ReverbSwitchesThenSetsTheFourValuesForTheClampedAmount) {
    start_running();
    // Builds the expected calls in their fixed order: the switch first, then room size, damping,
    // width and level. The values are text because the journal prints the shortest form of a
    // double, so a result off by one last bit would print longer and fail.
    const auto values = [](const char* room, const char* damp, const char* width,
                           const char* level) {
        return Lines{
            "fluid_synth_reverb_on synth2 -1 1",
            std::string("fluid_synth_set_reverb_group_roomsize synth2 -1 ") + room,
            std::string("fluid_synth_set_reverb_group_damp synth2 -1 ") + damp,
            std::string("fluid_synth_set_reverb_group_width synth2 -1 ") + width,
            std::string("fluid_synth_set_reverb_group_level synth2 -1 ") + level,
        };
    };
    // With the amount a as a fraction of 100, the values follow 0.2 + 0.8a, 0.6 - 0.45a, 50 + 50a
    // and 0.1 + 0.9a, kept to three decimals. For 45 that is 0.56, 0.3975 shown as 0.397, 72.5 and
    // 0.505. An amount of 47.9 counts as 47, 150 as 100 and -3 as 0. Switching off sends no values
    // at all.
    const struct {
        bool enabled;
        double amount;
        Lines calls;
    } cases[] = {
        {false, 45, {"fluid_synth_reverb_on synth2 -1 0"}},
        {true, 45, values("0.56", "0.397", "72.5", "0.505")},
        {true, 47, values("0.576", "0.388", "73.5", "0.523")},
        {true, 47.9, values("0.576", "0.388", "73.5", "0.523")},
        {true, 150, values("1", "0.15", "100", "1")},
        {true, -3, values("0.2", "0.6", "50", "0.1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        fake.configure("");
        engine->reverb(c.enabled, c.amount);
        EXPECT_EQ(fake.journal(), c.calls);
    }
}

TEST_F(FakeEngineTest, ScheduledBatchSharesOneTargetTickAndSkipsLinesWithoutAnEvent) {
    start_running("tick:1000");
    // An instant already past is scheduled at the current tick.
    engine->schedule_commands_at({"gain 0.25", "noteon 0 60 96", "", "set synth.gain 1",
                                  "noteon 0 60", "bogus 1 2", "noteon 0 65600 70000",
                                  "select 0 x 128 70000", "cc 1 7 100", "pitch_bend 2 8192",
                                  "prog 3 5", "noteoff 0 60"},
                                 0.0);
    const Lines expected = {
        // gain, set, a short line and an unknown word each get an event that is deleted unsent.
        "new_fluid_event -> event1",
        "fluid_event_set_source event1 1",
        "fluid_event_set_dest event1 0",
        "delete_fluid_event event1",
        "new_fluid_event -> event2",
        "fluid_event_set_source event2 1",
        "fluid_event_set_dest event2 0",
        "fluid_sequencer_send_at sequencer3 1000 1 noteon 0 60 96 ok",
        "delete_fluid_event event2",
        // The empty line allocates nothing.
        "new_fluid_event -> event3",
        "fluid_event_set_source event3 1",
        "fluid_event_set_dest event3 0",
        "delete_fluid_event event3",
        "new_fluid_event -> event4",
        "fluid_event_set_source event4 1",
        "fluid_event_set_dest event4 0",
        "delete_fluid_event event4",
        "new_fluid_event -> event5",
        "fluid_event_set_source event5 1",
        "fluid_event_set_dest event5 0",
        "delete_fluid_event event5",
        // Note and velocity are 16-bit in an event: 65600 -> 64, 70000 -> 4464.
        "new_fluid_event -> event6",
        "fluid_event_set_source event6 1",
        "fluid_event_set_dest event6 0",
        "fluid_sequencer_send_at sequencer3 1000 1 noteon 0 64 4464 ok",
        "delete_fluid_event event6",
        "new_fluid_event -> event7",
        "fluid_event_set_source event7 1",
        "fluid_event_set_dest event7 0",
        "fluid_sequencer_send_at sequencer3 1000 1 select 0 1 128 4464 ok",
        "delete_fluid_event event7",
        "new_fluid_event -> event8",
        "fluid_event_set_source event8 1",
        "fluid_event_set_dest event8 0",
        "fluid_sequencer_send_at sequencer3 1000 1 cc 1 7 100 ok",
        "delete_fluid_event event8",
        "new_fluid_event -> event9",
        "fluid_event_set_source event9 1",
        "fluid_event_set_dest event9 0",
        "fluid_sequencer_send_at sequencer3 1000 1 pitch_bend 2 8192 ok",
        "delete_fluid_event event9",
        "new_fluid_event -> event10",
        "fluid_event_set_source event10 1",
        "fluid_event_set_dest event10 0",
        "fluid_sequencer_send_at sequencer3 1000 1 prog 3 5 ok",
        "delete_fluid_event event10",
        "new_fluid_event -> event11",
        "fluid_event_set_source event11 1",
        "fluid_event_set_dest event11 0",
        "fluid_sequencer_send_at sequencer3 1000 1 noteoff 0 60 ok",
        "delete_fluid_event event11",
    };
    EXPECT_EQ(fake.journal(), expected);
    // An event left undeleted would raise the count above these four.
    EXPECT_EQ(fake.live_objects(), baseline + 4); // settings, synth, sequencer, driver
}

TEST_F(FakeEngineTest, ScheduleTargetsTheDelayAfterTheCurrentTick) {
    // The start tick is 296 below 2^32, so a delay of 2000 ticks must pass through zero and
    // continue.
    start_running("tick:4294967000");
    // 2 s ahead; the clock read inside falls between ours before and after the call, so the
    // delay it sees is short of 2 s by at most the time the call took, however busy the
    // machine.
    const double before = platform::monotonic_seconds();
    engine->schedule_commands_at({"noteon 0 60 96", "noteon 0 64 96"}, before + 2.0);
    // Rounded up so that a fraction of a millisecond still counts: if the call takes 0.2 ms, the
    // delay may be 1999.8 ms and the target 1703, which one lost millisecond allows.
    const auto lost_ms =
        static_cast<unsigned long>(std::ceil((platform::monotonic_seconds() - before) * 1000.0));
    std::vector<unsigned long> targets;
    for (const std::string& line : fake.journal()) {
        if (line.rfind("fluid_sequencer_send_at", 0) == 0) {
            // The entry point's name fills the first 23 characters, so the search from 24 starts
            // at the sequencer's name and finds the space before the target tick. The conversion
            // stops at the next space.
            targets.push_back(std::stoul(line.substr(line.find(' ', 24) + 1)));
        }
    }
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], targets[1]);
    // 4294967000 + 2000 wraps to 1704.
    EXPECT_LE(targets[0], 1704u);
    // The loss is added on the left because these numbers are unsigned: 1704 minus a larger loss
    // would wrap to a huge bound.
    EXPECT_GE(targets[0] + lost_ms, 1704u);
}

// One tick read per batch, after the clock: the stand-in's tick takes 0.3 s, which a clock read
// after it would take off the delay (a target near 1700 instead of 2000).
TEST_F(FakeEngineTest, ScheduleReadsTheTickOncePerBatchAfterTheClock) {
    start_running("tick:1000 journal_tick tick_delay_ms:300");
    const double before = platform::monotonic_seconds();
    engine->schedule_commands_at({"noteon 0 60 96", "noteon 0 64 96", "noteon 0 67 96"},
                                 before + 1.0);
    // The call's own time less the tick's 0.3 s: what a clock read before the tick may have
    // lost. A read after the tick would lose 0.3 s more.
    const double call_ms = (platform::monotonic_seconds() - before) * 1000.0;
    // A call of 300.4 ms leaves 0.4 ms, rounded up to 1, so targets down to 1999 pass. The floor
    // at zero keeps a negative double out of the conversion to unsigned.
    const auto lost_ms = static_cast<unsigned long>(std::ceil(std::max(0.0, call_ms - 300.0)));
    const Lines journal = fake.journal();
    ASSERT_FALSE(journal.empty());
    // The tick is read before the first event is made, and the count below shows that three notes
    // share that one reading.
    EXPECT_EQ(journal.front(), "fluid_sequencer_get_tick sequencer3");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), journal.front()), 1);
    for (const std::string& line : journal) {
        if (line.rfind("fluid_sequencer_send_at", 0) == 0) {
            const unsigned long target = std::stoul(line.substr(line.find(' ', 24) + 1));
            EXPECT_GE(target + lost_ms, 2000u) << line;
            EXPECT_LE(target, 2000u) << line;
        }
    }
}

// While one caller's batch is inside the library, the engine's lock keeps a second caller's
// commands, schedules and cancels out of it until that batch has ended.
TEST_F(FakeEngineTest, TheLockExcludesASecondCaller) {
    start_running("hold_noteon");
    // This batch stops inside its first noteon, after that call is journaled, and holds the
    // engine's lock with its second line still to come.
    auto first = std::async(std::launch::async, [&] {
        engine->commands({"noteon 0 60 96", "noteon 0 61 96"});
    });
    // Polls for at most 10 s, so a batch that never reaches the library fails the test and does
    // not hang it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fake.holding() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fake.holding());
    auto other = std::async(std::launch::async, [&] {
        engine->commands({"noteon 0 62 96"});
        engine->schedule_commands_at({"noteon 0 63 96"}, 0.0);
        engine->cancel_scheduled();
    });
    // The second caller must still be waiting after 200 ms; finishing sooner would mean that it
    // got past the lock.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    fake.let_go();
    first.get();
    other.get();
    const Lines journal = fake.journal();
    ASSERT_GE(journal.size(), 3u);
    // Note 61 comes before 62, so the lock spans the whole batch and not just one line. The second
    // caller's schedule follows, and its cancel comes last.
    EXPECT_EQ(Lines(journal.begin(), journal.begin() + 3),
              (Lines{"fluid_synth_noteon synth2 0 60 96", "fluid_synth_noteon synth2 0 61 96",
                     "fluid_synth_noteon synth2 0 62 96"}));
    EXPECT_EQ(journal.back(), "fluid_sequencer_remove_events sequencer3 1 0 -1");
}

TEST_F(FakeEngineTest, RefusedSendEndsTheScheduleAndDeletesTheEvent) {
    start_running("refuse_send:2");
    // The exception is caught by hand because its text matters: it must quote the refused line as
    // given, with the doubled and the trailing space.
    try {
        engine->schedule_commands_at({"noteon 0 60 96", "noteon  0 61 96 ", "noteon 0 62 96"}, 0.0);
        ADD_FAILURE() << "schedule did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "FluidSynth schedule failed: noteon  0 61 96 ");
    }
    const Lines journal = fake.journal();
    ASSERT_GE(journal.size(), 2u);
    // The refused event is still deleted, and nothing follows it, so the third line never got an
    // event.
    EXPECT_EQ(journal[journal.size() - 2],
              "fluid_sequencer_send_at sequencer3 0 1 noteon 0 61 96 REFUSED");
    EXPECT_EQ(journal.back(), "delete_fluid_event event2");
    EXPECT_EQ(fake.live_objects(), baseline + 4);
}

TEST_F(FakeEngineTest, FailedAllocationOrConversionEndsTheScheduleWithoutLeaks) {
    start_running("null:event");
    try {
        engine->schedule_commands_at({"noteon 0 60 96"}, 0.0);
        ADD_FAILURE() << "schedule did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "FluidSynth event allocation failed");
    }

    // Lifts the allocation failure and restarts the ids, so event2 below belongs to the second
    // line.
    fake.configure("");
    EXPECT_THROW(
        engine->schedule_commands_at({"noteon 0 60 96", "noteon 0 60.0 96", "noteon 0 62 96"}, 0.0),
        ConversionError);
    const Lines journal = fake.journal();
    EXPECT_EQ(journal.back(), "delete_fluid_event event2");
    // Only the first line was sent. The second had its event before its key failed to convert, so
    // that event had to be deleted on the way out.
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& line) {
                                return line.rfind("fluid_sequencer_send_at", 0) == 0;
                            }),
              1);
    EXPECT_EQ(fake.live_objects(), baseline + 4);

    fake.configure("");
    // A time that gives no usable delay is refused before any event is allocated: NaN, and 1e308
    // s, which overflows a double once turned into milliseconds. The journal stays empty.
    EXPECT_THROW(engine->schedule_commands_at({"noteon 0 60 96"}, NAN), std::runtime_error);
    EXPECT_THROW(engine->schedule_commands_at({"noteon 0 60 96"}, 1e308), std::runtime_error);
    EXPECT_TRUE(fake.journal().empty());
}

TEST_F(FakeEngineTest, CancelRemovesPendingEventsFromOurClientToTheSynthesizer) {
    start_running();
    engine->cancel_scheduled();
    // Source 1 and destination 0 limit the removal to this engine's events for the synthesizer,
    // and the type -1 stands for every type.
    EXPECT_EQ(fake.journal(), Lines{"fluid_sequencer_remove_events sequencer3 1 0 -1"});
}

TEST_F(FakeEngineTest, AStoppedEngineIgnoresEveryCommandWithoutAnError) {
    start_running();
    engine->stop();
    // Stopping makes library calls of its own, so the journal is cleared before the silent calls
    // begin.
    fake.configure("");
    // The second and third lines would throw on a running engine. Here nothing is converted, and
    // the NaN time below is not refused either.
    engine->commands({"noteon 0 60 96", "noteon 0 60.0 96", "set synth.gain x"});
    engine->schedule_commands_at({"noteon 0 60 96"}, 0.0);
    engine->schedule_commands_at({"noteon 0 60 96"}, NAN);
    engine->cancel_scheduled();
    engine->reverb(true, 47);
    engine->program(5);
    EXPECT_TRUE(fake.journal().empty());
    EXPECT_TRUE(engine->diagnostics().empty());
    EXPECT_EQ(engine->now_ms(), 0);
}

} // namespace
} // namespace fluid_engine::testing
