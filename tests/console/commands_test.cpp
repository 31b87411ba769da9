// The console commands that need no calibration, run through the real executable: the
// output list with and without a sound server, the refusal without an output, --show-report
// on every file form it reads and with a chart, the history list, and usage errors.

#include "console_program.h"
#include "diagnostic_records/json_text.h"
#include "tests/support/platform_texts_table.h"
#include "veltric/console/option_docs.h"
#include "veltric/console/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace console_test;
using diagnostic::Json;

// A socket nobody listens on: no sound server is reachable.
const std::map<std::string, std::string> NO_SERVER = {{"PULSE_SERVER", "unix:/nonexistent"}};

const Json PASSED_REPORT = Json::parse(R"json({
    "context": {"device": "Studio \u00ae Monitor (USB Audio)"},
    "trials": [{"stage": "sustain", "period_size": 256, "test_notes": 96, "driver_open": true}],
    "sustained_note_capacity": 96,
    "tested_note_capacity": 128,
    "note_capacity_is_ceiling": false,
    "recommendation": {"period_size": 256, "periods": 4}
})json");

// The single trial has two faults, a driver that did not open and three late gaps, and
// FAILED_VERDICT lists two reasons. With no context object there is no device name either, which
// the history test relies on for its \"-\" in the output column.
const Json FAILED_REPORT = Json::parse(R"({
    "trials": [{"stage": "buffer", "period_size": 64, "test_notes": 32, "driver_open": false,
                "late_callback_gaps": 3}],
    "sustained_note_capacity": 0,
    "tested_note_capacity": 0,
    "note_capacity_is_ceiling": false,
    "recommendation": null
})");

// Only the start of the line: details_for completes it for a named file, and the test of the last
// kept report completes it without a file name.
const std::string DETAILS = "For details about your computer and the measurements, run: ";

// The terminal's verdicts of the two reports above, up to their closing paragraph.
const std::string PASSED_VERDICT =
    "Great news! Your computer passed.\n\n"
    "Your computer played 96 notes together in our held-note test.\n\n"
    "It also handled 128 notes at once when we played large chords again and again. This is "
    "the tougher part of the test.\n\n"
    "These results give you an idea of what to expect from Orvalis with the sounds and music "
    "used in this test. Different sounds, songs and other programs running on your computer "
    "can change the result.\n\n"
    "This short test is a guide, not a promise. It does not measure the delay you hear when "
    "playing a key.\n\n"
    "No settings have been changed. Your results stay on your computer.\n\n";
const std::string FAILED_VERDICT =
    "Hmm\u2026 we might have a problem.\n\n"
    "We could not give your computer a passing result because:\n\n"
    "\u2022 We could not use your selected speakers or headphones.\n"
    "\u2022 Your computer sometimes kept the music waiting.\n\n"
    "Close other busy programs, check your speakers or headphones, and try again. Orvalis may "
    "still work with simpler music or different sounds.\n\n"
    "This short test is a guide, not a promise. It does not measure the delay you hear when "
    "playing a key.\n\n"
    "No settings have been changed. Your results stay on your computer.\n\n";

// The technical text of a report without system facts, shown without facts of its own, up
// to what follows the caveats.
const std::string TECHNICAL_HEAD =
    "Orvalis Veltric 0.1.3\n"
    "CPU: Unknown\n"
    "RAM: 0.0 GB usable\n"
    "Cores: ? physical / ? logical\n"
    "System: Unknown\n"
    "Architecture: Unknown\n\n"
    "Method: the Orvalis synthesis/sequencer engine at 44.1 kHz, eight parts, reverb and "
    "chorus, an original 512 MiB four-layer reference SoundFont, and separate held-note and "
    "rapid-retrigger tests up to 256 MIDI notes. No system or Orvalis settings are changed.\n\n"
    "The note count is a measured result for this workload, not a universal maximum. Sample "
    "voices differ from MIDI notes. The sound server may convert to the output format. "
    "Audible dropouts and acoustic latency are not measured.";
// Has to stay below TECHNICAL_HEAD: strings at namespace scope in one file are initialised in the
// order they are written, and this one is built from the other. The JSON is expected in the key
// order of PASSED_REPORT, indented by two spaces, with the device name as a readable character.
const std::string PASSED_TECHNICAL = TECHNICAL_HEAD +
                                     "\n\nCaptured measurements:\n"
                                     "{\n"
                                     "  \"context\": {\n"
                                     "    \"device\": \"Studio \u00ae Monitor (USB Audio)\"\n"
                                     "  },\n"
                                     "  \"trials\": [\n"
                                     "    {\n"
                                     "      \"stage\": \"sustain\",\n"
                                     "      \"period_size\": 256,\n"
                                     "      \"test_notes\": 96,\n"
                                     "      \"driver_open\": true\n"
                                     "    }\n"
                                     "  ],\n"
                                     "  \"sustained_note_capacity\": 96,\n"
                                     "  \"tested_note_capacity\": 128,\n"
                                     "  \"note_capacity_is_ceiling\": false,\n"
                                     "  \"recommendation\": {\n"
                                     "    \"period_size\": 256,\n"
                                     "    \"periods\": 4\n"
                                     "  }\n"
                                     "}\n";

// The suggested command repeats the path exactly as it was given to --show-report. The line break
// is left to the caller, since some tests expect more text after it.
std::string details_for(const fs::path& file) {
    return DETAILS + PROGRAM + " --show-report " + file.string() + " --technical";
}

// The environment in which Qt finds no display, whichever platform plugin it would pick.
std::map<std::string, std::string> without_display(const std::string& display) {
    // DISPLAY alone is not enough. A Wayland display or a platform choice inherited from the
    // session that runs the tests could still give Qt something to open a window on.
    return {{"DISPLAY", display},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""},
            {"XDG_SESSION_TYPE", ""}};
}

// Needs a reachable sound server whose one listed output is labelled \"Veltric Silent Output\";
// with another output present the exact comparison fails. Labels go to standard output and the
// remark about JACK to the error stream, so a script reading the labels does not get the remark
// among them.
TEST(ListOutputs, PrintsTheNullSinkOfTheSoundServer) {
    const Finished run = run_veltric({"--list-outputs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Veltric Silent Output\n");
    // libjack comes with the synthesizer library: the pointer to the soak through JACK, apart
    // from the labels.
    EXPECT_EQ(run.err, "JACK: the check cannot choose a JACK server's buffer; use --soak --jack "
                       "to play through one.\n");
}

// Standard output stays empty, so a script cannot take the message for a label, and the exit
// status tells this case apart from a successful listing.
TEST(ListOutputs, WithoutASoundServerSaysSoAndFails) {
    const Finished run = run_veltric({"--list-outputs"}, NO_SERVER);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "veltric: no sound server is reachable, so there are no outputs to list\n");
}

// The refusal is checked by its traces as well as its text: TMPDIR points into the test's own
// folder, so a run folder left behind would be found there, and the report named with --json must
// not have been created. The wording of the refusal depends on the platform and comes from the
// shared table.
TEST(ConsoleCheck, WithoutAnOutputIsRefusedBeforeAnythingStarts) {
    const fs::path dir = fresh_dir("refusal");
    fs::create_directories(dir / "tmp");
    // A copy, because NO_SERVER is shared by several tests and constant.
    auto changes = NO_SERVER;
    changes["TMPDIR"] = (dir / "tmp").string();
    const Finished run = run_veltric({"--console", "--json", (dir / "r.json").string()}, changes);
    EXPECT_EQ(run.status, 1);
    // This refusal is the result of the check and so goes to standard output, unlike the unknown
    // label in the next test, which is reported on the error stream.
    EXPECT_EQ(run.out, std::string("Could not start the test\n\n") +
                           test_support::expected_platform_texts().no_output_refusal + "\n");
    EXPECT_FALSE(fs::exists(dir / "r.json"));
    EXPECT_TRUE(leftover_run_dirs(dir / "tmp").empty());
}

// Here the sound server is left reachable, so the refusal comes from the label and not from a
// missing server. The state folder is named but not created beforehand: if it exists afterwards,
// something was kept for a check that should not have begun.
TEST(ConsoleCheck, AnOutputLabelNoOutputHasIsRefusedBeforeAnythingStarts) {
    const fs::path dir = fresh_dir("unknown_output");
    fs::create_directories(dir / "tmp");
    const std::map<std::string, std::string> changes = {
        {"TMPDIR", (dir / "tmp").string()}, {"XDG_STATE_HOME", (dir / "state").string()}};
    // A single check, a series and a soak each have to look the label up before they start. The
    // first element spells out its type because the type of the whole list is deduced from it; the
    // bare braces after it have none of their own.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--console", "--output", "NoSuchOutput"},
          {"--console", "--repeat", "2", "--output", "NoSuchOutput"},
          {"--console", "--soak", "10s", "--output", "NoSuchOutput"}}) {
        // The second word differs in the three rows (--output, --repeat, --soak) and so names the
        // one that failed.
        SCOPED_TRACE(args[1]);
        const Finished run = run_veltric(args, changes);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "veltric: no audio output has the label \"NoSuchOutput\"; the labels "
                           "are listed by " +
                               PROGRAM + " --list-outputs\n");
        // Stricter than looking for run folders: nothing at all may have been put there.
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        EXPECT_FALSE(fs::exists(dir / "state"));
    }
}

TEST(ShowReport, PrintsTheVerdictOfEveryFileForm) {
    struct Case {
        // The members are references to the constants at the top of the file, which outlive the
        // test, so no report is copied.
        const char* name;
        const Json& report;
        const std::string& verdict;
    };
    const std::vector<Case> reports = {
        {"passed", PASSED_REPORT, PASSED_VERDICT},
        {"failed", FAILED_REPORT, FAILED_VERDICT},
    };
    for (const Case& c : reports) {
        // result.json and --json (escaped), an indented file, and a whole "result" record.
        Json record = Json::object();
        // The record wraps the bare report, which --show-report has to find under its \"report\"
        // key. The verdict must come out the same as for the report on its own.
        record["kind"] = "result";
        record["report"] = c.report;
        const std::vector<std::pair<std::string, std::string>> forms = {
            {"log_form", diagnostic::to_log_json(c.report)},
            {"pretty", diagnostic::to_pretty_json(c.report) + "\n"},
            {"record", diagnostic::to_log_json(record) + "\n"},
        };
        for (const auto& [form, text] : forms) {
            // Two reports in three forms make six runs. The folder name carries both, and it also
            // appears in the expected output through the path in details_for.
            const fs::path dir = fresh_dir(std::string("show_") + c.name + "_" + form);
            write_file(dir / "report.json", text);
            const Finished run = run_veltric({"--show-report", (dir / "report.json").string()});
            EXPECT_EQ(run.status, 0) << c.name << " " << form << ": " << run.err;
            EXPECT_EQ(run.out, c.verdict + details_for(dir / "report.json") + "\n")
                << c.name << " " << form;
        }
    }
}

TEST(ShowReport, TechnicalTextKeepsTheDeviceNameReadable) {
    const fs::path dir = fresh_dir("technical");
    // Written escaped, as result.json holds it; printed as UTF-8.
    write_file(dir / "report.json", diagnostic::to_log_json(PASSED_REPORT));
    // Checks the premise: if the file already held the sign as UTF-8, the comparison below would
    // not show that the escape was decoded. Hence ASSERT, which ends the test here.
    ASSERT_EQ(read_file(dir / "report.json").find("\u00ae"), std::string::npos);
    const Finished run =
        run_veltric({"--show-report", (dir / "report.json").string(), "--technical"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, PASSED_TECHNICAL);
    EXPECT_NE(run.out.find("\"device\": \"Studio \u00ae Monitor (USB Audio)\""), std::string::npos)
        << run.out;
}

TEST(ShowReport, AFileOfARunWithoutReportShowsWhyItCouldNotFinish) {
    const fs::path dir = fresh_dir("show_error");
    write_file(dir / "result.json", R"({"error": "Audio device \u00ab x \u00bb not found"})");
    const Finished plain = run_veltric({"--show-report", (dir / "result.json").string()});
    EXPECT_EQ(plain.status, 0) << plain.err;
    // rfind with position 0 can only match at the very start, so this means \"begins with\". The
    // text between the heading and the error line is not checked here.
    EXPECT_EQ(plain.out.rfind("The test could not finish\n\n", 0), 0u) << plain.out;
    EXPECT_NE(plain.out.find("Diagnostic error: Audio device \u00ab x \u00bb not found\n"),
              std::string::npos)
        << plain.out;
    const Finished technical =
        run_veltric({"--show-report", (dir / "result.json").string(), "--technical"});
    EXPECT_EQ(technical.status, 0) << technical.err;
    // The error takes the place of the captured measurements behind the same head.
    EXPECT_EQ(technical.out,
              TECHNICAL_HEAD + "\n\nDiagnostic error: Audio device \u00ab x \u00bb not found\n");
}

// An empty report, bare or in a result record, is a run that could not finish, in the
// verdict, the technical text and the chart alike (it used to read as a failed check).
TEST(ShowReport, AnEmptyReportIsARunThatCouldNotFinish) {
    // The second content shows that the record is unwrapped before the report is judged: the
    // record itself is not empty, only the report inside it is.
    for (const std::string& content :
         {std::string("{}"), std::string(R"({"kind": "result", "report": {}})")}) {
        const fs::path dir = fresh_dir("show_empty");
        write_file(dir / "report.json", content);
        const Finished plain = run_veltric({"--show-report", (dir / "report.json").string()});
        EXPECT_EQ(plain.status, 0) << content;
        EXPECT_EQ(plain.out.rfind("The test could not finish\n\n", 0), 0u) << plain.out;
        // The file gives no reason, so no empty error line may be printed in its place.
        EXPECT_EQ(plain.out.find("Diagnostic error"), std::string::npos) << plain.out;
        const Finished technical =
            run_veltric({"--show-report", (dir / "report.json").string(), "--technical"});
        // The head is followed by its line break alone, with no heading for measurements that do
        // not exist.
        EXPECT_EQ(technical.out, TECHNICAL_HEAD + "\n") << content;
        const Finished chart = run_veltric(
            {"--show-report", (dir / "report.json").string(), "--chart", (dir / "c.png").string()});
        // Text can say that the run did not finish, but a chart has nothing to draw, so this one
        // form fails and leaves no image behind.
        EXPECT_EQ(chart.status, 1) << content;
        EXPECT_FALSE(fs::exists(dir / "c.png")) << content;
    }
}

// A file that cannot be read or holds no report fails, but it is no usage error.
TEST(ShowReport, AFileThatHoldsNoReportFailsWithoutTheUsage) {
    const fs::path dir = fresh_dir("bad_files");
    const fs::path unreadable = dir / "unreadable.json";
    // The content is a good report, so the permissions are the only possible reason for a failure.
    write_file(unreadable, diagnostic::to_log_json(PASSED_REPORT));
    fs::permissions(unreadable, fs::perms::none);
    const bool root = geteuid() == 0; // root reads it all the same
    // A null report inside a record is an error here, whereas an empty object in the same place
    // counts as a run that could not finish. The array and the bare string are valid JSON, so they
    // get past the parser and are refused for their type.
    const struct {
        const char* name;
        std::optional<std::string> text; // none: no such file
        std::string message;             // after the file's path
    } files[] = {
        {"not_json", "{\"tested_note_capacity\": ", " does not hold valid JSON"},
        {"array", "[1, 2]", " does not hold a report (a JSON object)"},
        {"text", "\"report\"", " does not hold a report (a JSON object)"},
        {"record_without_report", R"({"kind": "result", "report": null})",
         " holds a \"result\" record without a report object"},
        {"absent", std::nullopt, ": No such file or directory"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".json");
        // The \"absent\" row writes nothing, so its file does not exist when the program looks for
        // it.
        if (c.text) {
            write_file(file, *c.text);
        }
        const Finished run = run_veltric({"--show-report", file.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // Two kinds of failure have two openings: a file that was read but holds the wrong thing,
        // and a file that could not be read, where the system's reason follows the path.
        const std::string start = std::string(c.text ? "veltric: the report file "
                                                     : "veltric: cannot read the report file ");
        EXPECT_EQ(run.err, start + file.string() + c.message + "\n");
    }
    // Permissions do not stop root, as in many containers, so the run would succeed there and the
    // check is left out.
    if (!root) {
        const Finished run = run_veltric({"--show-report", unreadable.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "veltric: cannot read the report file " + unreadable.string() +
                               ": Permission denied\n");
    }
}

// Every mode, the window's included: the mistake and, as GNU programs say it, where to read
// the usage, on the error stream, exit status 2. Without a display, so that a window mode that
// got as far as Qt would say that instead.
TEST(Usage, MistakesSayWhatWasWrongAndPointToTheHelp) {
    // The order of the rows follows the modes, but several are about which mistake is named first.
    // A repeated option is reported before one that does not fit the mode, as in --history
    // --output x --history. An option name is not taken as the operand of the one before it, so
    // --json followed by --save-report lacks its file name. After \"--\" a word can still be an
    // operand: in --json -- a b, a is the file and only b is left over.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } mistakes[] = {
        {{"--console", "--bogus"}, "unknown option --bogus"},
        {{"--console", "--output"}, "--output needs an output label"},
        {{"--console", "--json", "--save-report", "r.txt"}, "--json needs a file name"},
        {{"--console", "--json", "a.json", "--json", "b.json"}, "--json is given twice"},
        {{"--console", "stray"}, "unexpected argument stray"},
        {{"--list-outputs", "--technical"}, "--technical only goes with --show-report"},
        {{"--show-report", "r.json", "--output", "Speakers"}, "--output only goes with --console"},
        {{"--console", "--list-outputs"}, "--console and --list-outputs cannot be combined"},
        {{"--smoke", "out", "--console"}, "--smoke does not go with --console"},
        {{"--console", "--repeat", "1"}, "--repeat needs a number from 2 to 10, not 1"},
        {{"--console", "--repeat", "11"}, "--repeat needs a number from 2 to 10, not 11"},
        {{"--console", "--repeat", "3x"}, "--repeat needs a number from 2 to 10, not 3x"},
        {{"--console", "--repeat", "--output", "Speakers"}, "--repeat needs a number from 2 to 10"},
        {{"--console", "--repeat", "2", "--repeat", "3"}, "--repeat is given twice"},
        {{"--console", "--repeat", "3", "--json", "r.json"},
         "--json cannot be combined with --repeat"},
        {{"--console", "--repeat", "3", "--save-technical", "t.txt"},
         "--save-technical cannot be combined with --repeat"},
        {{"--history", "--repeat", "3"}, "--repeat only goes with --console"},
        {{"--history", "stray"}, "unexpected argument stray"},
        {{"--compare", "a", "b", "c"}, "unexpected argument c"},
        {{"--compare", "--output", "Speakers"}, "--output does not go with --compare"},
        {{"--compare", "--console", "--console"}, "--console is given twice"},
        {{"--console", "--console"}, "--console is given twice"},
        {{"--history", "--output", "x", "--history"}, "--history is given twice"},
        {{"--show-report", "--chart"}, "--chart needs a file name"},
        {{"--show-report", "--chart", "c.png", "--technical"},
         "--chart and --technical cannot be combined"},
        {{"--console", "--chart", "c.png"}, "--chart only goes with --show-report"},
        // The window's.
        {{"--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unexpected argument stray"},
        {{"-style", "Fusion", "-x"}, "unknown option -x"},
        {{"--output", "Speakers"}, "--output only goes with --console"},
        {{"--technical"}, "--technical only goes with --show-report"},
        {{"--preview"}, "--preview needs an image file"},
        {{"--report-preview", "r.json"}, "--report-preview needs a report file and an image file"},
        {{"--smoke", "a", "--smoke", "b"}, "--smoke is given twice"},
        // --help and --version are answered despite other mistakes, but not despite words
        // that mean nothing.
        {{"--version", "extra"}, "unexpected argument extra"},
        {{"--help", "--bogus"}, "unknown option --bogus"},
        {{"--console", "-", "--help"}, "unknown option -"},
        {{"-h", "stray"}, "unexpected argument stray"},
        {{"-V", "--bogus"}, "unknown option --bogus"},
        // The GNU forms: "=" gives the operand, a word after "--" is none of the options.
        {{"--console", "--soak=90"},
         "--soak needs a length with its unit, such as 90s, 20m or 2h (from 10s to 24h), not 90"},
        {{"--console", "--repeat=1"}, "--repeat needs a number from 2 to 10, not 1"},
        {{"--console", "--json=a.json", "--json", "b.json"}, "--json is given twice"},
        {{"--output=Speakers"}, "--output only goes with --console"},
        {{"--console=yes"}, "--console takes no value, not --console=yes"},
        {{"--show-report", "--technical=no"}, "--technical takes no value, not --technical=no"},
        {{"--help=all"}, "--help takes no value, not --help=all"},
        {{"--bogus=1", "--console"}, "unknown option --bogus=1"},
        {{"--preview=p.png"}, "unknown option --preview=p.png"},
        {{"--console", "--", "--json", "r.json"}, "unexpected argument --json"},
        {{"--console", "--json="}, "--json needs a file name"},
        {{"--console", "--output", ""}, "--output needs an output label"},
        {{"--", "--console"}, "unexpected argument --console"},
        {{"--console", "--json", "--", "a", "b"}, "unexpected argument b"},
    };
    // The messages alone do not identify a row, since some occur more than once, so the trace
    // shows the arguments.
    for (const auto& c : mistakes) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto env = without_display("");
        // With neither a display nor a sound server, a command line that was wrongly accepted
        // could not open a window or play anything on the machine running the tests.
        env.insert(NO_SERVER.begin(), NO_SERVER.end());
        const Finished run = run_veltric(c.args, env);
        // Status 2 is kept for a wrong command line; the tests of runs that were understood but
        // failed expect 1.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "veltric: " + c.message + "\nTry 'veltric --help' for more information.\n");
    }
}

TEST(ShowReport, AHintFollowsTheVerdictWhenRealtimeWasNotGranted) {
    // The leading line break gives the blank line between the details line and the hint.
    const std::string hint =
        "\nHint: realtime scheduling was not permitted. Allowing it (the audio group's rtprio and "
        "memlock limits, or rtkit) often lets audio run with smaller buffers.\n";
    // Four entries that call for no hint. They are present in each list below, so the hint cannot
    // depend on the list merely being filled.
    const Json fixed = Json::array({"A", "B", "C", "D"});
    // Copies the fixed entries before adding to them, so one row's additions do not reach the
    // next.
    const auto with = [&fixed](std::vector<std::string> extra) {
        Json list = fixed;
        for (const std::string& item : extra) {
            list.push_back(item);
        }
        return list;
    };
    // The program recognises these sentences by their text: the rows that contain one get the
    // hint. If the wording changes where the report is made, it has to change here and in the
    // recognition as well.
    const std::string priority = "The worker ran at normal priority: raising it was not permitted.";
    const std::string realtime = "The audio thread ran without realtime scheduling.";
    // Either sentence is enough, and both together still give one hint, not two. Limitations that
    // are not a list are passed over without an error, so a report in an unexpected form can still
    // be shown.
    const struct {
        const char* name;
        Json limitations;
        bool hinted;
    } cases[] = {
        {"all_granted", fixed, false},        {"priority", with({priority}), true},
        {"realtime", with({realtime}), true}, {"both", with({priority, realtime}), true},
        {"not_a_list", Json("none"), false},
    };
    for (const auto& c : cases) {
        Json report = FAILED_REPORT;
        report["limitations"] = c.limitations;
        const fs::path dir = fresh_dir(std::string("hint_") + c.name);
        write_file(dir / "report.json", diagnostic::to_log_json(report));
        const Finished run = run_veltric({"--show-report", (dir / "report.json").string()});
        EXPECT_EQ(run.status, 0) << c.name;
        // The whole output is compared, so the rows without a hint also prove that none is
        // printed.
        EXPECT_EQ(run.out,
                  FAILED_VERDICT + details_for(dir / "report.json") + "\n" + (c.hinted ? hint : ""))
            << c.name;
    }
}

// What to try first follows the verdict: the findings, then the realtime hint unless a finding
// already says how to allow realtime scheduling.
TEST(ShowReport, FindingsFollowTheVerdictAndReplaceTheRealtimeHint) {
    // The same hint as in the test before, here to see when a finding makes it unnecessary.
    const std::string hint =
        "\nHint: realtime scheduling was not permitted. Allowing it (the audio group's rtprio and "
        "memlock limits, or rtkit) often lets audio run with smaller buffers.\n";
    // The three sentences are printed as they stand in the report, while the kind and the share do
    // not appear in the text.
    const Json busy = {{"kind", "busy_program"},
                       {"what", "Another program, \"vt-busy-loop\", kept it busy."},
                       {"evidence", "It used 97 % of one processor core."},
                       {"change", "Close \"vt-busy-loop\"."},
                       {"explained_share", 1.0}};
    // Its kind, no_realtime, is what replaces the hint: its change text already gives that advice.
    const Json late = {{"kind", "no_realtime"},
                       {"what", "The audio thread had to wait."},
                       {"evidence", "It was late."},
                       {"change", "Allow realtime priority."},
                       {"explained_share", 0.5}};
    const std::string busy_text = "\nWhat to try first:\n"
                                  "1. Another program, \"vt-busy-loop\", kept it busy.\n"
                                  "   Evidence: It used 97 % of one processor core.\n"
                                  "   What to change: Close \"vt-busy-loop\".\n";
    const std::string both_text = "\nWhat to try first:\n"
                                  "1. Another program, \"vt-busy-loop\", kept it busy.\n"
                                  "   Evidence: It used 97 % of one processor core.\n"
                                  "   What to change: Close \"vt-busy-loop\".\n"
                                  "2. The audio thread had to wait.\n"
                                  "   Evidence: It was late.\n"
                                  "   What to change: Allow realtime priority.\n";
    const Json granted = Json::array({"A", "B", "C", "D"});
    // Holds the sentence that calls for the hint, so the rows using it show whether the findings
    // suppress it.
    const Json not_realtime =
        Json::array({"A", "B", "C", "D", "The audio thread ran without realtime scheduling."});
    // The second and third rows differ only in the added no_realtime finding: with the busy
    // program alone the hint still follows, with both findings it is gone. An empty list prints no
    // heading, and findings that are not a list are ignored.
    const struct {
        const char* name;
        Json findings;
        Json limitations;
        std::string after;
    } cases[] = {
        {"busy", Json::array({busy}), granted, busy_text},
        {"busy_and_not_realtime", Json::array({busy}), not_realtime, busy_text + hint},
        {"realtime_found", Json::array({busy, late}), not_realtime, both_text},
        {"none", Json::array(), not_realtime, hint},
        {"no_list", Json("none"), granted, ""},
    };
    for (const auto& c : cases) {
        // The report is copied afresh for each row, and both inputs are set, so no row depends on
        // what the one before it left.
        Json report = FAILED_REPORT;
        report["limitations"] = c.limitations;
        report["why"] = {{"findings", c.findings}};
        const fs::path dir = fresh_dir(std::string("why_") + c.name);
        write_file(dir / "report.json", diagnostic::to_log_json(report));
        const Finished run = run_veltric({"--show-report", (dir / "report.json").string()});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.out, FAILED_VERDICT + details_for(dir / "report.json") + "\n" + c.after)
            << c.name;
    }
}

TEST(ShowReport, WithoutAFileShowsTheLastKeptReport) {
    const fs::path dir = fresh_dir("last");
    // Each row looks in a folder of its own, because the first run of a row expects to find
    // nothing and a report kept for an earlier row would be shown instead. In the first row HOME
    // is set too, which shows that XDG_STATE_HOME comes first. A relative value is ignored, as the
    // XDG rules ask, rather than taken from the working folder.
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        fs::path kept;
    } cases[] = {
        {"state home",
         {{"XDG_STATE_HOME", (dir / "state").string()}, {"HOME", dir.string()}},
         dir / "state/veltric/last-report.json"},
        // Unset or relative: the default below the home folder.
        {"home",
         {{"XDG_STATE_HOME", ""}, {"HOME", (dir / "home").string()}},
         dir / "home/.local/state/veltric/last-report.json"},
        {"relative",
         {{"XDG_STATE_HOME", "state"}, {"HOME", (dir / "home2").string()}},
         dir / "home2/.local/state/veltric/last-report.json"},
    };
    for (const auto& c : cases) {
        // Nothing to show fails, but the command line was right.
        const Finished none = run_veltric({"--show-report"}, c.env);
        // Status 1, not the 2 of a usage error.
        EXPECT_EQ(none.status, 1) << c.name;
        EXPECT_EQ(none.out, "") << c.name;
        EXPECT_EQ(none.err, "veltric: no report has been kept yet; run the check first: " +
                                PROGRAM + " --console\n")
            << c.name;

        // The folders are made here, so the test does not rely on the run above having created
        // them.
        fs::create_directories(c.kept.parent_path());
        write_file(c.kept, diagnostic::to_log_json(PASSED_REPORT));
        const Finished shown = run_veltric({"--show-report"}, c.env);
        EXPECT_EQ(shown.status, 0) << c.name << ": " << shown.err;
        // As no file was named, the suggested command names none either, and one more line tells
        // where the report was found.
        EXPECT_EQ(shown.out, PASSED_VERDICT + DETAILS + PROGRAM +
                                 " --show-report --technical\nThe report is kept in " +
                                 c.kept.string() + "\n")
            << c.name;
        const Finished technical = run_veltric({"--show-report", "--technical"}, c.env);
        EXPECT_EQ(technical.status, 0) << c.name << ": " << technical.err;
        // The technical text is the same as for a named file, without the line about where the
        // report is kept.
        EXPECT_EQ(technical.out, PASSED_TECHNICAL) << c.name;
    }
}

TEST(History, ListsTheKeptChecksNewestFirstAndSkipsADamagedFile) {
    const fs::path dir = fresh_dir("history");
    // The history lies below the state folder, beside the last kept report.
    const fs::path folder = dir / "state/veltric/history";
    // One hour east of UTC, without summer time: the list shows local time.
    const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", (dir / "state").string()},
                                                    {"TZ", "CET-1"}};
    // Run before the folder exists: a missing history is an empty one and no failure, unlike
    // --show-report with nothing kept.
    const Finished empty = run_veltric({"--history"}, env);
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "No checks in the history yet. Each finished check is kept in " +
                             folder.string() + "\n");

    // The file names carry the time in UTC and, for a series, its label and position. 064500 in
    // the first name is listed as 07:45 because CET-1 means one hour ahead of UTC, the sign being
    // reversed in this notation. The part series-9f8e7d6c-1of2 is listed as 9f8e7d6c 1/2. The
    // files are written oldest first, so the expected order is the reverse of the order of
    // writing.
    fs::create_directories(folder);
    write_file(folder / "20261215T064500.123456Z-100-0a1b2c3d.json",
               diagnostic::to_log_json(PASSED_REPORT));
    write_file(folder / "20261215T070000.000001Z-101-00000001-series-9f8e7d6c-1of2.json",
               R"({"error": "The audio output went away during the check."})");
    write_file(folder / "20261215T070100.000002Z-101-00000002-series-9f8e7d6c-2of2.json",
               diagnostic::to_log_json(FAILED_REPORT));
    // Cut off in the middle of an object, as an interrupted write would leave it. Its name has the
    // earliest time, so it would be a fourth row if it were listed.
    const fs::path damaged = folder / "20261215T060000.000000Z-1-00000000.json";
    write_file(damaged, "{\"tested_note_capacity\": ");
    const Finished listed = run_veltric({"--history"}, env);
    EXPECT_EQ(listed.status, 0) << listed.err;
    // A failed check has measured values and shows 0, while a check that ended with an error has
    // none and shows a dash. The check outside a series leaves that column blank.
    EXPECT_EQ(listed.out,
              "  #  When              Verdict           Held  Tested  Buffer  Series          "
              "Output\n"
              "  1  2026-12-15 08:01  not passed           0       0       -  9f8e7d6c 2/2    -\n"
              "  2  2026-12-15 08:00  could not finish     -       -       -  9f8e7d6c 1/2    -\n"
              "  3  2026-12-15 07:45  passed              96     128     256                  "
              "Studio \u00ae Monitor (USB Audio)\n");
    // The damaged file is named on the error stream, and the listing still counts as a success.
    EXPECT_EQ(listed.err, "veltric: skipped " + damaged.string() + ": not whole JSON (damaged)\n");
}

TEST(ShowReport, ChartIsDrawnToAFileWithoutADisplay) {
    const fs::path dir = fresh_dir("chart");
    write_file(dir / "report.json", diagnostic::to_log_json(PASSED_REPORT));
    // An error in place of a report: readable for --show-report, but without measurements for a
    // chart.
    write_file(dir / "error.json", R"({"error": "gone"})");
    // A session without a runtime folder (root through su) draws without a word on stderr.
    auto env = without_display("");
    env["XDG_RUNTIME_DIR"] = "";
    const Finished drawn = run_veltric(
        {"--show-report", (dir / "report.json").string(), "--chart", (dir / "c.png").string()},
        env);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    // A plotting run without a display could easily print warnings from Qt, so silence is checked
    // as well as the status.
    EXPECT_EQ(drawn.err, "");
    // The chart comes in addition to the verdict, which is printed as it is without --chart.
    EXPECT_EQ(drawn.out, PASSED_VERDICT + details_for(dir / "report.json") + "\n");
    // The eight bytes that begin every PNG file, so the image was written in that format and not
    // merely under that name.
    EXPECT_EQ(read_file(dir / "c.png").substr(0, 8), "\x89PNG\r\n\x1a\n");

    const Finished none = run_veltric(
        {"--show-report", (dir / "error.json").string(), "--chart", (dir / "e.png").string()}, env);
    EXPECT_EQ(none.status, 1);
    // The message names the report and not the image, since the reason lies in the report.
    EXPECT_EQ(none.err, "veltric: no chart: the check in " + (dir / "error.json").string() +
                            " could not finish\n");
    EXPECT_FALSE(fs::exists(dir / "e.png"));

    // A file that cannot be written is named once, with the reason.
    const fs::path nowhere = dir / "missing" / "c.png";
    const Finished unwritten = run_veltric(
        {"--show-report", (dir / "report.json").string(), "--chart", nowhere.string()}, env);
    EXPECT_EQ(unwritten.status, 1);
    // Only the beginning is fixed; the reason after the colon is left open.
    EXPECT_EQ(
        unwritten.err.rfind("veltric: Could not write the chart to " + nowhere.string() + ": ", 0),
        0u)
        << unwritten.err;
    // The first and the last place where the path occurs are the same, so it occurs once; that it
    // occurs at all follows from the check above.
    EXPECT_EQ(unwritten.err.find(nowhere.string()), unwritten.err.rfind(nowhere.string()))
        << unwritten.err;
    // One line break means one line: no second message from the drawing code beside the program's
    // own.
    EXPECT_EQ(std::count(unwritten.err.begin(), unwritten.err.end(), '\n'), 1) << unwritten.err;
}

TEST(ProgramInfo, HelpAndVersionAnswerWithOrWithoutADisplay) {
    // The help is compared with the function that makes it, so a change of wording needs no change
    // here. Some rows have a mistake that would be refused alone, such as --preview without its
    // image file, and the request for help is still answered. With --version before --help only
    // the version is printed.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, veltric::help_text()},
        {{"--version"}, "Veltric 0.1.3\n"},
        // Anywhere among other options, the first of the two wins.
        {{"--console", "--output", "x", "--help"}, veltric::help_text()},
        {{"--version", "--help"}, "Veltric 0.1.3\n"},
        {{"--preview", "--help"}, veltric::help_text()},
        {{"-h"}, veltric::help_text()},
        {{"-V"}, "Veltric 0.1.3\n"},
        {{"--console", "--output=x", "-h"}, veltric::help_text()},
    };
    // The second value names a display that is expected not to exist. If the program tried to
    // connect before it answered, this round would fail.
    for (const std::string display : {"", ":193"}) {
        for (const auto& c : cases) {
            const Finished run = run_veltric(c.args, without_display(display));
            EXPECT_EQ(run.status, 0) << c.args.front() << " on '" << display << "'";
            EXPECT_EQ(run.out, c.out) << c.args.front() << " on '" << display << "'";
            // Nothing may be added on the error stream, such as a complaint about the display.
            EXPECT_EQ(run.err, "") << c.args.front() << " on '" << display << "'";
        }
    }
}

// As GNU tools do: an answer that cannot be written is a failure that says so.
TEST(ProgramInfo, AFailedWriteExitsOne) {
    for (const std::string option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Every write to /dev/full fails for lack of space. The program and its option are passed
        // to the shell as $0 and $1, so a path with spaces needs no quoting of its own, and exec
        // puts the program in the shell's place, so the status is the program's. A short text can
        // sit in a buffer until the end, so the failure may first show when the output is flushed.
        const Finished run = test_support::run_program(
            {"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", PROGRAM, option});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "veltric: write error: No space left on device\n");
    }
}

TEST(WindowMode, WithoutADisplaySaysSoInOneLineAndExitsOne) {
    // No display named, and one named that nobody serves.
    for (const std::string display : {"", ":193"}) {
        const fs::path dir = fresh_dir("no_display");
        // Without arguments the program opens its window. Qt ends the process by an abort when it
        // can start no platform plugin, so a status of 1 with one line of text shows that the
        // missing display was noticed before that.
        const Finished run = run_veltric({}, without_display(display));
        EXPECT_EQ(run.status, 1) << display;
        EXPECT_EQ(run.out, "") << display;
        // The message offers the console check, which can be run without a display, with the path
        // of this very program so that the line can be copied.
        EXPECT_EQ(run.err, "veltric: no display to open the window on; run the check in this "
                           "terminal instead: " +
                               PROGRAM + " --console\n")
            << display;
        EXPECT_FALSE(fs::exists(dir / "core")) << display;
    }
}

} // namespace
