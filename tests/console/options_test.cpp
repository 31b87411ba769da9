// The command lines of the history, the series, the comparison and the chart, and the GNU
// forms of every option, read into their commands, and the help made from the table of
// options. (Mistakes are told through the real program: commands_test.) The rows decide what
// the parser takes: each usage form is exactly what the parser accepts with its option, each
// operand rule holds at its limits and no further, and ./run learns from the program what
// the arguments would do.

#include "veltric/console/option_docs.h"
#include "veltric/console/option_table.h"
#include "veltric/console/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace veltric;

// Checks the parser and its companions against two kinds of expectation: cases written out by
// hand, and cases built from option_table() itself. The ConsoleOptions tests compare parsed
// commands and the help with literal values. The OptionTable tests mostly go row by row: given and
// form_core turn a row into a command line, parses tells whether the parser takes it, and the
// answer is held against what the row declares. A new row is therefore picked up by those loops
// without a new case here, while HELP has to be edited by hand. The tests share nothing but these
// helpers and that constant, so each can run alone.
std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += arg + " ";
    }
    return text;
}

// The repeat count has no default, so a single check must say std::nullopt. Members without a
// parameter here, such as soak_seconds, keep the defaults of CheckCommand, and a test that needs
// them fills in its own command.
CheckCommand check(std::optional<int> repeat, std::optional<std::string> output = std::nullopt,
                   std::optional<std::string> json = std::nullopt) {
    CheckCommand command;
    command.output = std::move(output);
    command.json = std::move(json);
    command.repeat = repeat;
    return command;
}

// The parameters stand in the opposite order to the members: a chart command needs its output
// file, while the report may be left out for the last one. Both members take a string, so swapping
// them in the braces would still compile.
ShowReportCommand chart(std::string out, std::optional<std::string> file = std::nullopt) {
    return {std::move(file), false, std::move(out)};
}

TEST(ConsoleOptions, NewCommandsAndOptionsAreReadWhereverTheyStand) {
    const struct {
        std::vector<std::string> args;
        // Holds any of the commands the cases name, so the comparison below covers which command
        // was chosen as well as what it contains.
        ConsoleCommand command;
    } cases[] = {
        {{"--history"}, HistoryCommand{}},
        {{"--console", "--repeat", "2"}, check(2)},
        {{"--repeat", "10", "--output", "Speakers", "--console"}, check(10, "Speakers")},
        {{"--compare"}, CompareCommand{}},
        {{"--compare", "3"}, CompareCommand{"3", std::nullopt, false}},
        {{"--compare", "a.json", "2", "--console"}, CompareCommand{"a.json", "2", true}},
        // With --compare, --console is where the comparison shows, before or after it.
        {{"--console", "--compare", "1", "b.json"}, CompareCommand{"1", "b.json", true}},
        {{"--show-report", "--chart", "c.png"}, chart("c.png")},
        {{"--chart", "c.svg", "--show-report", "r.json"}, chart("c.svg", "r.json")},
        // The operand of --chart is a file, not the report to show.
        {{"--show-report", "--chart", "r.json"}, chart("r.json")},
        // Still the single check without --repeat.
        {{"--console", "--json", "r.json"}, check(std::nullopt, std::nullopt, "r.json")},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the joined
    // arguments tell which case failed. Each case contains an option that selects a mode, wherever
    // it stands, which is why is_console_invocation must be true for all of them.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_console_command(c.args), c.command) << shown(c.args);
        EXPECT_TRUE(is_console_invocation(c.args)) << shown(c.args);
    }
}

// As GNU programs read them: "--x=VALUE" is the option with its operand, "--" ends the
// options (what follows is an operand, whatever it looks like), -h and -V answer.
TEST(ConsoleOptions, GnuFormsReadAsTheLongOnes) {
    CheckCommand soak;
    // 20m is 20 * 60 = 1200 seconds. The member holds seconds whatever unit was typed.
    soak.soak_seconds = 1200.0;
    soak.json = "r.json";
    const struct {
        std::vector<std::string> args;
        ConsoleCommand command;
    } cases[] = {
        {{"--show-report=r.json"}, ShowReportCommand{"r.json", false, std::nullopt}},
        {{"--console", "--json=r.json", "--soak=20m"}, soak},
        {{"--console", "--output=Studio Monitor (USB)"},
         check(std::nullopt, "Studio Monitor (USB)")},
        // Only the first "=" divides: the rest is the operand's.
        {{"--console", "--output=a=b"}, check(std::nullopt, "a=b")},
        {{"--console", "--repeat=3"}, check(3)},
        {{"--compare=3", "a.json"}, CompareCommand{"3", "a.json", false}},
        {{"--show-report", "--chart=c.svg"}, chart("c.svg")},
        {{"--show-report", "--", "--technical"}, ShowReportCommand{"--technical", false, {}}},
        {{"--console", "--output", "--", "-Speakers"}, check(std::nullopt, "-Speakers")},
        {{"--console", "--compare", "--", "-1", "--json"}, CompareCommand{"-1", "--json", true}},
        {{"--history", "--"}, HistoryCommand{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_console_command(c.args), c.command) << shown(c.args);
        // This also covers joined words such as "--show-report=r.json", where the mode has to be
        // recognised although the word is longer than the option's name.
        EXPECT_TRUE(is_console_invocation(c.args)) << shown(c.args);
    }
    // After "--" even a mode's option is an operand.
    EXPECT_FALSE(is_console_invocation({"--", "--console"}));
    EXPECT_EQ(program_info_request({"-h"}), ProgramInfo::help);
    // The request is found after a mode's option too, so the version is answered instead of a
    // check being run.
    EXPECT_EQ(program_info_request({"--console", "-V"}), ProgramInfo::version);
    // Here "-h" follows "--" and is the report's file name, so there is no request at all.
    EXPECT_EQ(program_info_request({"--show-report", "--", "-h"}), std::nullopt);
}

// What --help prints, made from the table of options: within 80 columns, the options'
// texts wrapped below column 25, then what the exit status means in every mode.
const std::string HELP =
    "usage: veltric\n"
    "       veltric --list-outputs\n"
    "       veltric --console [--output LABEL] [--save-report FILE]\n"
    "                         [--save-technical FILE] [--json FILE]\n"
    "       veltric --show-report [FILE] [--technical]\n"
    "       veltric -h | --help | -V | --version\n"
    "       veltric --console --repeat N [--output LABEL]\n"
    "       veltric --history\n"
    "       veltric --compare [A [B]] [--console]\n"
    "       veltric --show-report [FILE] --chart OUT\n"
    "       veltric --console --soak DURATION [--buffer N] [--notes N]\n"
    "                         [--output LABEL] [--jack] [--json FILE]\n"
    "       veltric --console --latency [--buffer N] [--output LABEL] [--jack]\n"
    "                         [--json FILE]\n"
    "\n"
    "Checks whether this computer can run Orvalis music software: a demanding\n"
    "synthetic workload plays through your audio output, then a verdict tells how\n"
    "many notes it handled and which audio buffer to use.\n"
    "\n"
    "Without options the check opens in a window. In a terminal:\n"
    "  --list-outputs        list the audio outputs, one label per line\n"
    "  --console             run the check here; Ctrl-C cancels\n"
    "  --output LABEL        use this output (default: the first listed)\n"
    "  --save-report FILE    also save the verdict as text\n"
    "  --save-technical FILE also save the technical text\n"
    "  --json FILE           save the report to FILE (otherwise it is kept as the\n"
    "                        last report)\n"
    "  --show-report [FILE]  show the verdict of a saved report, or of the last one\n"
    "  --technical           with --show-report: the technical text instead\n"
    "  --repeat N            with --console: N checks (2 to 10) on one output, a line\n"
    "                        for each, then their spread and one buffer for the\n"
    "                        series: the smallest at which at least half of the runs\n"
    "                        would play. Exit status 0 when more than half passed.\n"
    "                        Not with --json, --save-report or --save-technical\n"
    "  --history             list the kept checks, newest first\n"
    "  --compare [A [B]]     compare two checks, each a number from --history or a\n"
    "                        report file (default: the two newest); with --console in\n"
    "                        the terminal\n"
    "  --chart OUT           with --show-report: also draw the report's chart to OUT\n"
    "                        (PNG, SVG)\n"
    "  --soak DURATION       with --console: keep playing the check's workload for\n"
    "                        DURATION (90s, 20m, 2h; 10s to 24h) and count every\n"
    "                        glitch with its time; exit status 0 without a glitch, 1\n"
    "                        with any. Ctrl-C ends it early and keeps what it played\n"
    "  --buffer N            with --soak or --latency: the buffer size (default: the\n"
    "                        last check's)\n"
    "  --notes N             with --soak: the note count (default: the last check's)\n"
    "  --jack                with --soak or --latency: play through the running JACK\n"
    "                        server, at its buffer and rate (JACK_DEFAULT_SERVER\n"
    "                        names it); a soak counts its xruns\n"
    "  --latency             with --console: time the delay from key to sound with 20\n"
    "                        short clicks through the output, at the last check's\n"
    "                        recommended buffer (or 256); exit status 0 when it\n"
    "                        measured, 1 when it could not\n"
    "\n"
    "Exit status:\n"
    "  --console: 0 passed, 1 not passed or could not finish, 130 cancelled (Ctrl-C)\n"
    "  --repeat: 0 when more than half of the runs passed, 1 otherwise, 130 cancelled\n"
    "  --soak: 0 without a glitch, 1 with any or when the run could not finish, 130\n"
    "    cancelled, 2 when --buffer is not the JACK server's\n"
    "  --latency: 0 measured, 1 when it could not measure, 130 cancelled, 2 when\n"
    "    --buffer is not the JACK server's\n"
    "  --show-report: 0 shown, 1 when there is no report to show or the chart cannot\n"
    "    be drawn, 2 for --technical of a soak\n"
    "  --compare: 0 compared, 1 when a report cannot be read, 2 when a check is not\n"
    "    in the history or the two cannot be compared\n"
    "  --list-outputs: 0 listed, 1 when no sound server is reachable\n"
    "  --history: 0\n"
    "  --help, --version: 0, or 1 when the text cannot be written\n"
    "  the window: 0 once closed, 1 without a display\n"
    "  every mode: 2 for a mistake on the command line\n";

TEST(ConsoleOptions, HelpReadsAsMadeFromTheTable) {
    // The whole text is compared, so a changed word, line break or order of rows in the table
    // needs the same change in HELP.
    EXPECT_EQ(help_text(), HELP);
}

bool parses(const std::vector<std::string>& args) {
    try {
        // Only acceptance matters, so the command is dropped. Only ConsoleUsageError counts as a
        // refusal: another exception leaves this function and fails the test instead of passing
        // for a refused command line.
        parse_console_command(args);
        return true;
    } catch (const ConsoleUsageError&) {
        return false;
    }
}

// An operand the row accepts.
std::string good_operand(const OptionRow& row) {
    // Without a rule any text will do. The same "x" is among the operands that every row with a
    // rule must refuse.
    if (!row.accepts) {
        return "x";
    }
    // A row of this kind is described by its list of choices, not by limits, so the first choice
    // is taken. The list must not be empty.
    if (row.accepts->kind == OperandRule::Kind::one_of) {
        return std::to_string(row.accepts->choices.front());
    }
    // A length needs its unit, which typed_length writes. For a whole number the cast drops the
    // decimals: a least of 2 must be typed as "2", not as "2.000000".
    return row.accepts->kind == OperandRule::Kind::length
               ? typed_length(row.accepts->least)
               : std::to_string(static_cast<int>(row.accepts->least));
}

// The option with an operand it accepts.
std::vector<std::string> given(const OptionRow& row) {
    std::vector<std::string> args = {row.name};
    // Optional operands are left out, so --compare [A [B]] gives just its name. One operand is
    // enough for the others, since no option in the help requires two.
    if (row.min_operands > 0) {
        args.push_back(good_operand(row));
    }
    return args;
}

// The words a form of the usage cannot leave out: the mode's option and the form's own.
std::vector<std::string> form_core(const OptionRow& row) {
    std::vector<std::string> args;
    if (!row.selects) {
        // The row selects no mode itself, so the first row that selects one of the modes it can be
        // used in goes in front. For --repeat that gives --console --repeat 2. Every row passed
        // here must share a mode with such a row, because the result is dereferenced.
        const auto chooser = std::find_if(
            option_table().begin(), option_table().end(), [&row](const OptionRow& other) {
                return other.selects && (row.takes & modes(*other.selects)) != 0;
            });
        args = given(*chooser);
    }
    for (const std::string& word : given(row)) {
        args.push_back(word);
    }
    return args;
}

TEST(OptionTable, EachFormShowsExactlyTheOptionsTheParserTakesWithIt) {
    for (const OptionRow& row : option_table()) {
        // Form 0 marks a row that leads no usage form of its own. The rows that only answer, such
        // as the help, take no part in combining options.
        if (row.form == 0 || row.info) {
            continue;
        }
        const std::vector<std::string> core = form_core(row);
        // The form is tried alone first: if its core were refused, every refusal below would say
        // nothing about the added option.
        EXPECT_TRUE(parses(core)) << shown(core);
        for (const OptionRow& other : option_table()) {
            // With the mode's own option, those that lead forms of their own are shown there.
            // A flag given twice is the flag (--latency --latency); an option with an
            // operand given twice is refused, as the usage error tests show.
            if (other.listing != Listing::listed || (row.selects && other.form != 0) ||
                &other == &row) {
                continue;
            }
            // A fresh copy for each option keeps the additions from piling up, so a refusal is due
            // to this one option.
            std::vector<std::string> args = core;
            for (const std::string& word : given(other)) {
                args.push_back(word);
            }
            const bool shown_in_form = std::find(row.form_words.begin(), row.form_words.end(),
                                                 other.name) != row.form_words.end();
            // The comparison works both ways: it fails when the parser takes an option the form
            // does not show, and when it refuses one the form shows. With --console --repeat 2,
            // --output must be both shown and accepted, and --json neither.
            EXPECT_EQ(parses(args), shown_in_form) << shown(args);
        }
    }
}

TEST(OptionTable, OperandRulesHoldToTheirLimitsAndNoFurther) {
    for (const OptionRow& row : option_table()) {
        if (!row.accepts) {
            continue;
        }
        const OperandRule& rule = *row.accepts;
        std::vector<std::string> good;
        // These are wrong for every kind of rule; the switch adds those just outside the row's own
        // limits.
        std::vector<std::string> bad = {"", "x", "-1"};
        switch (rule.kind) {
        case OperandRule::Kind::whole:
            // Both limits are themselves allowed. For --repeat, 2 to 10, the good operands are "2"
            // and "10", and the bad ones added are "1", "11" and "2.5".
            good = {std::to_string(static_cast<int>(rule.least)),
                    std::to_string(static_cast<int>(rule.most))};
            bad.push_back(std::to_string(static_cast<int>(rule.least) - 1));
            bad.push_back(std::to_string(static_cast<int>(rule.most) + 1));
            bad.push_back(good.front() + ".5");
            break;
        case OperandRule::Kind::one_of:
            for (const int choice : rule.choices) {
                good.push_back(std::to_string(choice));
                // The next number up has to be refused, which holds only while no two choices are
                // neighbours: with 3 and 4 both allowed, 4 would land in both lists.
                bad.push_back(std::to_string(choice + 1));
            }
            break;
        case OperandRule::Kind::length:
            good = {typed_length(rule.least), typed_length(rule.most)};
            // Written in seconds whatever unit the limit is shown in. For --soak, 10s to 24h,
            // these are "9s" and "86401s".
            bad.push_back(std::to_string(static_cast<int>(rule.least) - 1) + "s");
            bad.push_back(std::to_string(static_cast<int>(rule.most) + 1) + "s");
            // The shortest good length is copied and then loses its last character, the unit, so
            // the number is within the limits and only the missing unit can be the reason for
            // refusal.
            bad.push_back(good.front());
            bad.back().pop_back(); // no unit
            break;
        }
        for (const std::string& operand : good) {
            EXPECT_TRUE(accepted_value(rule, operand)) << row.name << " " << operand;
        }
        for (const std::string& operand : bad) {
            EXPECT_FALSE(accepted_value(rule, operand)) << row.name << " '" << operand << "'";
        }
    }
}

TEST(OptionTable, ANeededOptionIsAnyOfTheRowsList) {
    for (const OptionRow& row : option_table()) {
        for (const std::string& needed : row.only_with) {
            const OptionRow* other = find_option(needed);
            // ASSERT, because the pointer is dereferenced next: a name in only_with that the table
            // does not know ends the test here.
            ASSERT_NE(other, nullptr) << needed;
            // Each name in the list is tried without the others, since any one of them is enough.
            // For --buffer this makes one command line with --soak and another with --latency.
            std::vector<std::string> args = form_core(*other);
            for (const std::string& word : given(row)) {
                args.push_back(word);
            }
            EXPECT_TRUE(parses(args)) << shown(args);
        }
    }
}

TEST(OptionTable, RunKindSaysWhatTheArgumentsWouldDo) {
    const struct {
        std::vector<std::string> args;
        RunKind kind;
    } rows[] = {
        {{}, RunKind::window},
        {{"--output", "Speakers"}, RunKind::window}, // a mistake only for the window
        {{"--bogus"}, RunKind::window},
        {{"--console"}, RunKind::sound},
        {{"--console", "--output", "Speakers"}, RunKind::sound},
        {{"--console", "--repeat", "3"}, RunKind::sound},
        {{"--console", "--soak", "40s", "--jack"}, RunKind::sound},
        {{"--history"}, RunKind::silent},
        {{"--console", "--history"}, RunKind::silent},
        {{"--list-outputs"}, RunKind::silent},
        {{"--show-report"}, RunKind::silent},
        {{"--compare"}, RunKind::silent},
        {{"--compare", "--console"}, RunKind::silent},
        {{"--console", "--help"}, RunKind::silent},
        {{"--version"}, RunKind::silent},
        {{"--console", "--bogus"}, RunKind::silent},
        {{"--console", "--soak", "5s"}, RunKind::silent},
    };
    for (const auto& row : rows) {
        // A command line with a mistake makes no sound once a mode is chosen: 5s is below the
        // least soak of 10s, so that row is silent, while --bogus without a mode still counts as
        // the window.
        EXPECT_EQ(run_kind(row.args), row.kind) << shown(row.args);
    }
}

// The options QApplication reads itself (Qt's QGuiApplication and QApplication documentation):
// the window takes each, with a value exactly where Qt reads one, and neither the help nor the
// completion offers them.
TEST(OptionTable, TheWindowTakesTheToolkitsOwnOptionsUnlisted) {
    const struct {
        const char* name;
        bool with_value;
    } options[] = {
        {"-platform", true},        {"-platformpluginpath", true},
        {"-platformtheme", true},   {"-plugin", true},
        {"-qwindowgeometry", true}, {"-qwindowicon", true},
        {"-qwindowtitle", true},    {"-session", true},
        {"-style", true},           {"-stylesheet", true},
        {"-display", true},         {"-geometry", true},
        {"-reverse", false},        {"-widgetcount", false},
        {"-nograb", false},         {"-dograb", false},
        {"-sync", false},
    };
    const std::string help = help_text();
    const std::string completion = bash_completion();
    for (const auto& option : options) {
        // Names the option in every failure below, as the expectations do not print it themselves.
        SCOPED_TRACE(option.name);
        const std::string name = option.name;
        if (option.with_value) {
            EXPECT_NO_THROW(check_window_arguments({name, "value"}));
            EXPECT_THROW(check_window_arguments({name}), ConsoleUsageError);
        } else {
            EXPECT_NO_THROW(check_window_arguments({name}));
            // A flag reads no value, so the word after it is left over and must be refused.
            EXPECT_THROW(check_window_arguments({name, "value"}), ConsoleUsageError);
        }
        // The spaces confine the search to whole words, so a name that is merely part of a longer
        // word does not count as offered.
        EXPECT_EQ(help.find(" " + name + " "), std::string::npos);
        EXPECT_EQ(completion.find(" " + name + " "), std::string::npos);
    }
}

} // namespace
