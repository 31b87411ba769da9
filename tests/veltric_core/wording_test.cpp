// The user's words: progress lines, verdicts and the technical text, byte for byte. The
// texts that name parts of the system come from the table of both platforms' texts; this
// test also runs cross-built under wine, which checks the Windows row.

#include "diagnostic_records/headroom_records.h"
#include "tests/support/platform_texts_table.h"
#include "veltric_core/wording.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using diagnostic::Json;

namespace {

// The records as the window hands them over: received as JSON, then read into the records,
// so the fixtures can also leave members out or give them other kinds.
std::string plain_progress(const Json& item) {
    return veltric::plain_progress(diagnostic::ProgressRecord::from_json(item));
}
// The pair is the title and then the body; the tests unpack it in that order.
std::pair<std::string, std::string> plain_report(const Json& report) {
    return veltric::plain_report(diagnostic::CalibrationReport::from_json(report));
}
// An argument left out stays nullopt, which is a different input from an empty JSON object or an
// empty error text. The tests below pass both forms and expect the same outcome from them.
std::string technical_report(const std::optional<Json>& report = std::nullopt,
                             const std::optional<Json>& system = std::nullopt,
                             const std::optional<std::string>& error = std::nullopt) {
    // The report goes in as raw JSON because the technical text prints it back as it came; the
    // system facts are read into their record first.
    return veltric::technical_report(
        report, system ? std::optional(diagnostic::SystemInfo::from_json(*system)) : std::nullopt,
        error);
}

// Both verdicts end with this text, so a change to its words must keep fitting a passed and a
// failed check.
const std::string CLOSING =
    "This short test is a guide, not a promise. It does not measure the delay you hear when "
    "playing a key.\n\n"
    "No settings have been changed. Your results stay on your computer.\n\n"
    "For details about your computer and the measurements, choose Info for geeks.";

const std::string CEILING = "256 notes is the highest number we check. Passing that stage "
                            "means your computer may be able to handle more.";

const std::string NO_DEVICE = "We could not use your selected speakers or headphones.";
const std::string LATE = "Your computer sometimes kept the music waiting.";
const std::string BUSY = "Your computer had too little spare time to keep up comfortably.";
const std::string BROKEN = "Something went wrong while creating the test sounds.";
// The fallback reason: it is given when no trial shows any of the four others, and it does not
// join them.
const std::string FINAL = "Your computer did not pass our final check with 32 notes playing "
                          "together.";

// A healthy trial; tests spoil one member at a time.
Json good_trial(int period = 256) {
    // Healthy means clear of the limits that the failure table probes, 85 % for the worst callback
    // and 50 % for the 99th percentile. 40 and 20 leave room, so a spoiled member is the one cause
    // of whatever reason appears.
    return Json{{"stage", "buffer"},
                {"period_size", period},
                {"driver_open", true},
                {"late_callback_gaps", 0},
                {"render_worst_budget_percent", 40.0},
                {"render_p99_budget_percent", 20.0},
                {"callback_errors", Json::array()}};
}

// `tested` comes from the large chords and decides the pass, while `held` comes from the held-note
// trials and is reported. Despite the name, the report passes only if `tested` is at least 32 and
// the recommendation stays in place.
Json passing_report(int tested, int held, bool ceiling = false) {
    return Json{{"tested_note_capacity", tested},
                {"sustained_note_capacity", held},
                {"note_capacity_is_ceiling", ceiling},
                {"recommendation", {{"period_size", 256}, {"periods", 4}}},
                {"trials", Json::array({good_trial()})}};
}

// Returns the bullet list between the fixed opening and closing words of a failed body. Any other
// body gives a marker text, so a comparison fails with a readable message instead of substr
// throwing on a bad position.
std::string bullets_of(const std::string& body) {
    const std::string head = "We could not give your computer a passing result because:\n\n";
    const std::string tail = "\n\nClose other busy programs";
    const auto start = body.find(head);
    const auto end = body.find(tail);
    // `start` must be 0 and not merely found: the body has to open with these words. A missing
    // head gives npos, which this test catches as well.
    if (start != 0 || end == std::string::npos) {
        return "<no failure body>";
    }
    return body.substr(head.size(), end - head.size());
}

} // namespace

// Missing or null notes fall back to 32, and a missing, null or unknown stage falls back to the
// opening line, as does a record that is no object. The confirmation and buffer lines do not
// mention the notes even when the record has them.
TEST(PlainProgress, EveryStageAndTheDefaults) {
    const struct {
        Json item;
        const char* line;
    } cases[] = {
        {Json::object(), "Getting the test sounds ready…"},
        {{{"kind", "progress"}, {"text", "Loading SoundFont"}}, "Getting the test sounds ready…"},
        {{{"stage", "sustain"}}, "Holding 32 notes together…"},
        {{{"stage", "sustain"}, {"notes", 224}}, "Holding 224 notes together…"},
        {{{"stage", "polyphony"}, {"notes", 192}}, "Replaying 192 notes in large chords…"},
        {{{"stage", "polyphony"}, {"notes", nullptr}}, "Replaying 32 notes in large chords…"},
        {{{"stage", "confirmation"}, {"notes", 96}}, "Making sure the result is reliable…"},
        {{{"stage", "buffer"}, {"notes", 32}}, "Checking smooth music playback…"},
        {{{"stage", "warm-up"}}, "Getting the test sounds ready…"},
        {{{"stage", nullptr}}, "Getting the test sounds ready…"},
        {Json("not a record"), "Getting the test sounds ready…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_progress(c.item), c.line) << c.item.dump();
    }
}

TEST(PlainReport, PassedVerdictIsExact) {
    // The two figures differ so that a swap would show: 192 belongs to the large chords and 128 to
    // the held notes, and the text tells the held figure first.
    const auto [title, body] = plain_report(passing_report(192, 128));
    EXPECT_EQ(title, "Great news! Your computer passed.");
    EXPECT_EQ(body, "Your computer played 128 notes together in our held-note test.\n\n"
                    "It also handled 192 notes at once when we played large chords again and "
                    "again. This is the tougher part of the test.\n\n"
                    "These results give you an idea of what to expect from Orvalis with the "
                    "sounds and music used in this test. Different sounds, songs and other "
                    "programs running on your computer can change the result.\n\n" +
                        CLOSING);
}

TEST(PlainReport, PassMarkAndCeilingParagraph) {
    // A null recommendation and a missing one are separate inputs with one outcome: the check
    // fails although 128 notes were reached in both tests.
    Json null_recommendation = passing_report(128, 128);
    null_recommendation["recommendation"] = nullptr;
    Json no_recommendation = passing_report(128, 128);
    no_recommendation.erase("recommendation");
    // The pass mark is on the chord figure: 31 fails even with 64 held, and 32 passes. The ceiling
    // paragraph needs a pass and then either 256 held notes or the report's own flag; 256 held
    // with 16 tested gives no such paragraph.
    const struct {
        const char* name;
        Json report;
        bool passed;
        bool ceiling_paragraph;
    } cases[] = {
        {"tested 31", passing_report(31, 64), false, false},
        {"tested 32", passing_report(32, 64), true, false},
        {"null recommendation", null_recommendation, false, false},
        {"no recommendation", no_recommendation, false, false},
        {"held 256", passing_report(96, 256), true, true},
        {"flag set", passing_report(192, 128, true), true, true},
        {"neither", passing_report(192, 128, false), true, false},
        {"held 256 but failed", passing_report(16, 256), false, false},
    };
    for (const auto& c : cases) {
        const auto [title, body] = plain_report(c.report);
        // Both titles are checked, so a third wording fails one of the two expectations instead of
        // passing for a failure.
        EXPECT_EQ(title == "Great news! Your computer passed.", c.passed) << c.name;
        EXPECT_EQ(title == "Hmm… we might have a problem.", !c.passed) << c.name;
        EXPECT_EQ(body.find(CEILING) != std::string::npos, c.ceiling_paragraph) << c.name;
        EXPECT_TRUE(body.ends_with("\n\n" + CLOSING)) << c.name;
    }

    // No held-note trial passed: the figure is still spelled out.
    Json zero_held = passing_report(96, 0);
    // A pass rests on the chord figure, so it can come with 0 held notes. The sentence must then
    // still print the 0 and not fall away as if the figure were missing.
    EXPECT_TRUE(plain_report(zero_held).second.starts_with(
        "Your computer played 0 notes together in our held-note test.\n\n"));
}

TEST(PlainReport, FailedVerdictIsExact) {
    // The one trial is healthy, so no particular reason applies and the body gives the fallback
    // about the final check.
    Json report = passing_report(16, 0);
    report["recommendation"] = nullptr;
    const auto [title, body] = plain_report(report);
    EXPECT_EQ(title, "Hmm… we might have a problem.");
    EXPECT_EQ(body, "We could not give your computer a passing result because:\n\n• " + FINAL +
                        "\n\nClose other busy programs, check your speakers or headphones, and try "
                        "again. Orvalis may still work with simpler music or different sounds."
                        "\n\n" +
                        CLOSING);
}

TEST(PlainReport, FailureReasonsComeFromEveryTrialInFixedOrder) {
    // Copies the healthy trial and replaces or adds one member, so each spoiled trial differs from
    // a passing one in a single respect.
    auto with = [](const char* key, Json value) {
        Json trial = good_trial();
        trial[key] = std::move(value);
        return trial;
    };
    // Three rules meet here. The limits belong to the failing side: exactly 85 and exactly 50
    // count as busy, 84.99 and 49.99 do not. One bad trial is enough, whatever the others show.
    // The reasons keep a fixed order: the last row has its trials in the reverse order and still
    // gives late, busy, broken.
    const struct {
        const char* name;
        Json trials;
        std::vector<std::string> reasons;
    } cases[] = {
        {"no trials", Json::array(), {NO_DEVICE}},
        {"trials missing", nullptr, {NO_DEVICE}},
        {"driver never opened", Json::array({with("driver_open", false)}), {NO_DEVICE}},
        {"driver_open missing", Json::array({Json{{"stage", "buffer"}}}), {NO_DEVICE}},
        {"all healthy", Json::array({good_trial(), good_trial(512)}), {FINAL}},
        {"late gaps", Json::array({good_trial(), with("late_callback_gaps", 3)}), {LATE}},
        {"worst exactly 85", Json::array({with("render_worst_budget_percent", 85)}), {BUSY}},
        {"p99 exactly 50", Json::array({with("render_p99_budget_percent", 50.0)}), {BUSY}},
        {"just below both",
         Json::array({with("render_worst_budget_percent", 84.99),
                      with("render_p99_budget_percent", 49.99)}),
         {FINAL}},
        // One small buffer over budget counts although larger buffers were fine.
        {"one small buffer busy",
         Json::array({with("render_p99_budget_percent", 180.0), good_trial(512), good_trial(1024)}),
         {BUSY}},
        {"callback errors",
         Json::array({with("callback_errors", Json::array({"boom"}))}),
         {BROKEN}},
        {"all four",
         Json::array({with("callback_errors", Json::array({"x"})),
                      with("render_worst_budget_percent", 99.0), with("late_callback_gaps", 1)}),
         {LATE, BUSY, BROKEN}},
    };
    for (const auto& c : cases) {
        Json report = {{"tested_note_capacity", 0}, {"recommendation", nullptr}};
        // Null stands for a report without the member, which is different from the empty array in
        // the row before; both must lead to the reason about speakers.
        if (!c.trials.is_null()) {
            report["trials"] = c.trials;
        }
        std::string expected;
        for (const auto& reason : c.reasons) {
            // The newline goes in front of each bullet but the first, which matches the text that
            // bullets_of cuts out: it has no newline at either end.
            expected += (expected.empty() ? "• " : "\n• ") + reason;
        }
        EXPECT_EQ(bullets_of(plain_report(report).second), expected) << c.name;
    }

    // Every reason at once: the driver never opened in any trial either.
    Json all = Json::array();
    // `trial` is a copy because the elements of a braced list are const and the next line changes
    // it.
    for (Json trial : {good_trial(64), good_trial(128)}) {
        trial["driver_open"] = false;
        all.push_back(trial);
    }
    // The evidence is spread over the two trials, so the reasons have to be gathered across trials
    // and not read from a single one. With the four found, the fallback about the final check
    // stays away.
    all[0]["late_callback_gaps"] = 2;
    all[1]["render_p99_budget_percent"] = 75.5;
    all[1]["callback_errors"] = Json::array({"fluid_synth_process failed"});
    EXPECT_EQ(bullets_of(plain_report(Json{{"trials", all}}).second),
              "• " + NO_DEVICE + "\n• " + LATE + "\n• " + BUSY + "\n• " + BROKEN);
}

TEST(PlainReport, AnythingThatIsNoReportFailsWithoutCrashing) {
    // The values are wrong at three depths: the whole report, its members, and the entries of its
    // trials. Each is read as if absent, so no trial has an open driver, which gives the reason
    // about speakers and nothing else.
    for (const Json& report :
         {Json::object(), Json(), Json::array(), Json("x"),
          Json{{"trials", "none"}, {"tested_note_capacity", "many"}, {"recommendation", 1}},
          Json{{"trials", Json::array({1, "two", nullptr})}}}) {
        const auto [title, body] = plain_report(report);
        EXPECT_EQ(title, "Hmm… we might have a problem.") << report.dump();
        EXPECT_EQ(bullets_of(body), "• " + NO_DEVICE) << report.dump();
    }
}

namespace {

// Stands above OS and METHOD for a reason: objects at namespace scope in one file are initialised
// from top to bottom, and both read this one.
const platform::PlatformTexts& EXPECTED = test_support::expected_platform_texts();

// "Windows: " or "System: ", the label of the fifth line.
const std::string OS = EXPECTED.system_label;

// Two parts vary by platform, the settings sentence and the conversion caveat; the rest is fixed
// text. The std::string around the first is needed because `+` cannot join a literal and a `const
// char*`.
const std::string METHOD =
    "Method: the Orvalis synthesis/sequencer engine at 44.1 kHz, eight parts, reverb and "
    "chorus, an original 512 MiB four-layer reference SoundFont, and separate held-note and "
    "rapid-retrigger tests up to 256 MIDI notes. " +
    std::string(EXPECTED.settings_sentence) +
    "\n\n"
    "The note count is a measured result for this workload, not a universal maximum. Sample "
    "voices differ from MIDI notes. " +
    EXPECTED.conversion_caveat + " Audible dropouts and acoustic latency are not measured.";

// Cuts the text before the method paragraph, so facts can be compared without it. If the paragraph
// is missing, find gives npos and the whole text comes back, which then fails the comparison.
std::string facts_lines(const std::string& text) {
    return text.substr(0, text.find("\n\nMethod"));
}

// The memory is a double so that a test can pass fractions of a GiB. The available memory and the
// OS build are filled in too, but the expected lines show neither.
Json system_info(const char* cpu, double ram) {
    return Json{{"cpu_model", cpu},       {"physical_cores", 4},      {"logical_processors", 8},
                {"ram_total_bytes", ram}, {"ram_available_bytes", 1}, {"os", "Debian GNU/Linux 12"},
                {"os_build", "6.1"},      {"architecture", "x86_64"}};
}

} // namespace

TEST(PlatformTexts, ThisBuildHasItsOwnRowExactly) {
    const platform::PlatformTexts& actual = platform::platform_texts();
    const struct {
        const char* what;
        const char* actual;
        const char* expected;
    } cases[] = {
        {"system label", actual.system_label, EXPECTED.system_label},
        {"settings sentence", actual.settings_sentence, EXPECTED.settings_sentence},
        {"conversion caveat", actual.conversion_caveat, EXPECTED.conversion_caveat},
        {"sample rate note", actual.sample_rate_note, EXPECTED.sample_rate_note},
        {"buffer limitation", actual.buffer_limitation, EXPECTED.buffer_limitation},
        {"no output refusal", actual.no_output_refusal, EXPECTED.no_output_refusal},
    };
    for (const auto& c : cases) {
        // EXPECT_STREQ compares the characters. With EXPECT_EQ two `const char*` would be compared
        // as addresses, and equal texts from two tables could fail.
        EXPECT_STREQ(c.actual, c.expected) << c.what << " on " << VELTRIC_TARGET_PLATFORM;
    }
}

TEST(TechnicalReport, NoArgumentsGiveTheTenLinesWithDefaults) {
    EXPECT_EQ(technical_report(), "Orvalis Veltric 0.1.3\n"
                                  "CPU: Unknown\n"
                                  "RAM: 0.0 GB usable\n"
                                  "Cores: ? physical / ? logical\n" +
                                      OS +
                                      "Unknown\n"
                                      "Architecture: Unknown\n\n" +
                                      METHOD);
}

TEST(TechnicalReport, FactsAndMemoryFigure) {
    // The figure is divided by 2^30 although the text says GB: 17179869184 / 1073741824 = 16.0,
    // where a division by 10^9 would print 17.2.
    const double gib = 1073741824.0;
    Json nulls = system_info("Some CPU", 8 * gib);
    nulls["physical_cores"] = nullptr;
    nulls["logical_processors"] = nullptr;
    // The second row divides to 15.787 and rounds up to 15.8. In the third 15.25 has an exact
    // binary form, so it is a true tie and shows the rounding rule, 15.2. The last row gives the
    // memory as an integer and leaves out the other facts, so a number of either kind must be
    // read.
    const struct {
        Json system;
        std::string lines;
    } cases[] = {
        {system_info("Intel(R) Core(TM) i5", 17179869184.0),
         "Orvalis Veltric 0.1.3\nCPU: Intel(R) Core(TM) i5\nRAM: 16.0 GB usable\n"
         "Cores: 4 physical / 8 logical\n" +
             OS + "Debian GNU/Linux 12\nArchitecture: x86_64"},
        {system_info("a", 16951005184.0), "Orvalis Veltric 0.1.3\nCPU: a\nRAM: 15.8 GB usable\n"
                                          "Cores: 4 physical / 8 logical\n" +
                                              OS + "Debian GNU/Linux 12\nArchitecture: x86_64"},
        {system_info("b", 15.25 * gib), // a tie: goes to the even digit
         "Orvalis Veltric 0.1.3\nCPU: b\nRAM: 15.2 GB usable\n"
         "Cores: 4 physical / 8 logical\n" +
             OS + "Debian GNU/Linux 12\nArchitecture: x86_64"},
        {nulls, "Orvalis Veltric 0.1.3\nCPU: Some CPU\nRAM: 8.0 GB usable\n"
                "Cores: ? physical / ? logical\n" +
                    OS +
                    "Debian GNU/Linux 12\n"
                    "Architecture: x86_64"},
        {Json{{"ram_total_bytes", 17179869184LL}},
         "Orvalis Veltric 0.1.3\nCPU: Unknown\nRAM: 16.0 GB usable\n"
         "Cores: ? physical / ? logical\n" +
             OS + "Unknown\nArchitecture: Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system.dump());
        EXPECT_EQ(facts_lines(technical_report(std::nullopt, c.system)), c.lines);
    }
}

TEST(TechnicalReport, FactSourceErrorAndMeasurementsOrder) {
    const Json argument = system_info("From the window", 4.0 * 1073741824.0);
    // Members are added one by one because the printed measurements keep this order: capacity,
    // context, trials, which is not alphabetical.
    Json report = Json::object();
    report["tested_note_capacity"] = 96;
    report["context"] = {{"device", "Speakers (Realtek® Audio)"}, {"path", "C:\\sf\\a.sf2"}};
    report["trials"] = Json::array();

    // Without "system_info" the window's facts stand; with it, the report's.
    const std::string from_window = technical_report(report, argument, "Driver failed");
    EXPECT_NE(from_window.find("CPU: From the window\n"), std::string::npos);
    const std::string tail = "Diagnostic error: Driver failed\n\nCaptured measurements:\n{\n"
                             "  \"tested_note_capacity\": 96,\n"
                             "  \"context\": {\n"
                             "    \"device\": \"Speakers (Realtek® Audio)\",\n"
                             "    \"path\": \"C:\\\\sf\\\\a.sf2\"\n"
                             "  },\n"
                             "  \"trials\": []\n"
                             "}";
    // The facts are taken from the text itself, so this line checks what follows them: the method,
    // then the error, then the measurements, with one blank line between the parts and nothing
    // after the closing brace.
    EXPECT_EQ(from_window, facts_lines(from_window) + "\n\n" + METHOD + "\n\n" + tail);

    report["system_info"] = system_info("From the report", 2.0 * 1073741824.0);
    const std::string from_report = technical_report(report, argument, std::nullopt);
    // Both lines are matched as one fragment, so the CPU and the memory must come from the same
    // source: 2.0 GB is the report's figure, and the window's would be 4.0.
    EXPECT_NE(from_report.find("CPU: From the report\nRAM: 2.0 GB usable\n"), std::string::npos);
    EXPECT_EQ(from_report.find("From the window"), std::string::npos);
    EXPECT_EQ(from_report.find("Diagnostic error"), std::string::npos);

    // A report that has the member but no facts in it still speaks for its own computer: the
    // fallbacks show, never the window's facts.
    for (const Json& none : {Json(nullptr), Json("Intel"), Json::array()}) {
        report["system_info"] = none;
        // The reference is the text without arguments, so the lines must show the fallbacks even
        // though `argument` holds usable facts.
        EXPECT_EQ(facts_lines(technical_report(report, argument, std::nullopt)),
                  facts_lines(technical_report()))
            << none;
    }

    // An empty error adds nothing; an empty report map counts as no report at all.
    EXPECT_EQ(technical_report(Json::object(), argument, ""),
              facts_lines(from_window) + "\n\n" + METHOD);
    // An error needs neither a report nor system facts: it is added after the method paragraph of
    // an otherwise empty text.
    EXPECT_EQ(technical_report(std::nullopt, std::nullopt, "Worker crashed"),
              technical_report() + "\n\nDiagnostic error: Worker crashed");
}

// After the measurements, why the check went as it did: the other programs, each failed
// trial and whether another program was busy in it, the settings with their sources, the
// findings. A report without the member ends with its measurements, as before.
TEST(TechnicalReport, WhyTheCheckWentAsItDidComesLast) {
    Json report = Json::object();
    report["trials"] = Json::array(
        {{{"stage", "buffer"}, {"period_size", 64}, {"test_notes", 32}, {"passed", false}},
         {{"stage", "buffer"}, {"period_size", 128}, {"test_notes", 32}, {"passed", false}}});
    // Kept from before "why" is added, as the reference for the later check that the new section
    // changes nothing in front of it.
    const std::string measured = technical_report(report);
    EXPECT_TRUE(measured.ends_with("\n  ]\n}")) << measured;

    // The values are chosen to show what is printed and what is not. A null, as for the processor
    // pressure, gives no line, but a steal of 0.0 was measured and does. The second trial has a
    // figure for the sound system and the first has none.
    report["why"] = Json::parse(R"({
        "other_programs": {"seconds": 12.34, "top": [
            {"name": "vt-busy-loop", "processes": 2, "core_percent": 150.0},
            {"name": "pulseaudio", "processes": 1, "core_percent": 4.26}],
            "others_core_percent": 160.5, "steal_percent": 0.0, "cpu_pressure_percent": null},
        "trial_usage": [
            {"trial": 0, "top": {"name": "vt-busy-loop", "processes": 2, "core_percent": 180.0},
             "others_core_percent": 185.0, "steal_percent": null},
            {"trial": 1, "top": {"name": "bash", "processes": 1, "core_percent": 3.0},
             "sound_system_core_percent": 31.0, "others_core_percent": 36.0,
             "steal_percent": null}],
        "audio_system": [{"name": "Sound server", "value": "PulseAudio 16.1",
                          "source": "pa_context_get_server_info"}],
        "audio_thread_realtime": false,
        "findings": [{"kind": "busy_program", "what": "W.", "evidence": "E.", "change": "C.",
                      "explained_share": 0.5}]})");
    // Trial numbers count from 1 while the records count from 0, and the stage, samples and notes
    // in brackets are looked up in "trials" by that index. Figures round to one decimal, 12.34 to
    // 12.3 and 4.26 to 4.3. The number of processes appears for 2 and not for 1. The finding's
    // kind and its share stay unprinted.
    const std::string section =
        "\n\nWhat to try first:\n\n"
        "Other programs during the live phases (12.3 s):\n"
        "  \"vt-busy-loop\" (2 processes): 150.0 % of one core\n"
        "  \"pulseaudio\": 4.3 % of one core\n"
        "  All other programs together: 160.5 % of one core\n"
        "  Taken by the virtual machine's host (steal): 0.0 % of the processor time\n\n"
        "Failed trials, and whether another program was busy:\n"
        "  Trial 1 (buffer, 64 samples, 32 notes): busy, \"vt-busy-loop\" (2 processes): "
        "180.0 % of one core; all others 185.0 % of one core\n"
        "  Trial 2 (buffer, 128 samples, 32 notes): no other program was busy (the busiest, "
        "\"bash\": 3.0 % of one core); the sound system 31.0 % of one core; all others 36.0 % of "
        "one core\n\n"
        "The audio system:\n"
        "  Sound server: PulseAudio 16.1 (pa_context_get_server_info)\n"
        "  The audio thread had realtime scheduling: no\n\n"
        "Findings, the one that explains the most failed trials first:\n"
        "  1. W.\n"
        "     Evidence: E.\n"
        "     What to change: C.";
    const std::string text = technical_report(report);
    ASSERT_TRUE(text.ends_with(section)) << text;
    // The last two characters of `measured` are the newline and the brace that close the report.
    // They are left out of the comparison because a report with one more member goes on at that
    // point instead of closing.
    EXPECT_TRUE(text.starts_with(measured.substr(0, measured.size() - 2))) << text;

    // An empty list is a result of its own: one sentence says that nothing was found, in place of
    // the numbered list and its heading.
    report["why"]["findings"] = Json::array();
    EXPECT_TRUE(technical_report(report).ends_with(
        "\n\nFindings: none (nothing this check measured points to a cause)"));
}

// The headroom beyond the reference load ends the technical text, after the measurements
// and why the check went as it did; a report without measured headroom adds nothing.
TEST(TechnicalReport, HeadroomComesLastWhenItWasMeasured) {
    // `lower_bound` absent: a report of an earlier version, which did not say.
    const auto headroom = [](int notes, double times, std::vector<double> medians,
                             std::optional<bool> lower_bound = std::nullopt) {
        Json counts = Json::array();
        // Medians are paired with the note counts by position, so a row may not have more of them
        // than HEADROOM_NOTE_COUNTS has entries. The longest row below uses 13.
        for (std::size_t i = 0; i < medians.size(); ++i) {
            counts.push_back({{"notes", diagnostic::HEADROOM_NOTE_COUNTS[i]},
                              {"median_budget_percent", medians[i]}});
        }
        Json member{{"notes_at_half_load", notes}, {"times_reference", times}, {"counts", counts}};
        // The member is written only when a row gives it: a report without it and one that says
        // false are worded differently, as the two rows at 1024 notes show.
        if (lower_bound) {
            member["lower_bound"] = *lower_bound;
        }
        return member;
    };
    // "More than" is said where the record calls its figure a lower bound. Without that member the
    // row at 1024 notes, whose last median of 46 % stays under half, also gets it, while the one
    // at 790 notes, which ends at 55 %, reads "about". The factor rounds to one decimal, 3.09 to
    // 3.1 and 63.97 to 64.0. A null member or an empty list of counts gives no line, even with 512
    // notes stated.
    const struct {
        const char* name;
        Json member;
        std::string line; // empty: none
    } cases[] = {
        {"between counts", headroom(790, 3.09, {12, 20, 30, 45, 55}),
         "Headroom: about 3.1 times the reference load (790 notes at half load)"},
        {"below the reference", headroom(200, 0.78, {64, 120}),
         "Headroom: about 0.8 times the reference load (200 notes at half load)"},
        {"an earlier version at its voice limit", headroom(1024, 4.0, {10, 15, 20, 30, 46}),
         "Headroom: more than 4.0 times the reference load (more than 1024 notes at half load)"},
        {"measured at 1024", headroom(1024, 4.0, {10, 15, 20, 30, 50}, false),
         "Headroom: about 4.0 times the reference load (1024 notes at half load)"},
        {"measured past the trials' voice limit",
         headroom(1562, 6.1, {11, 14, 19, 27, 37, 48, 58}, false),
         "Headroom: about 6.1 times the reference load (1562 notes at half load)"},
        {"the library's voice limit",
         headroom(16376, 63.97, {1, 1, 2, 3, 4, 5, 7, 9, 13, 18, 26, 37, 49}, true),
         "Headroom: more than 64.0 times the reference load (more than 16376 notes at half "
         "load)"},
        {"no stage", Json(nullptr), ""},
        {"no counts", headroom(512, 2.0, {}), ""},
    };
    Json report = Json::object();
    report["trials"] = Json::array();
    // An empty list of findings makes the section before the headroom end in a known sentence,
    // which the loop uses as its marker.
    report["why"] = Json::parse(R"({"findings": []})");
    const std::string without = technical_report(report);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report["headroom"] = c.member;
        const std::string text = technical_report(report);
        const std::string why_end = "(nothing this check measured points to a cause)";
        // Searched from the end, so that `at` is the last place with this sentence and the rest of
        // the text is what follows the findings.
        const std::size_t at = text.rfind(why_end);
        ASSERT_NE(at, std::string::npos) << text;
        // The whole remainder is compared, so the headroom line must follow directly after one
        // blank line and be the last thing in the text; for an empty `line` nothing may follow at
        // all.
        EXPECT_EQ(text.substr(at + why_end.size()), c.line.empty() ? "" : "\n\n" + c.line);
    }
    // The member is the one thing the loop changed, so without it the text must be the earlier one
    // again, character for character.
    report.erase("headroom");
    EXPECT_EQ(technical_report(report), without);
}
