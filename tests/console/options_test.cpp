// The command lines of the history, the series, the comparison and the chart, read into their
// commands, and the usage and the help made from the table of options. (Mistakes print the
// usage through the real program: commands_test.)

#include "veltric/console/option_docs.h"
#include "veltric/console/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace veltric;

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += arg + " ";
    }
    return text;
}

CheckCommand check(std::optional<int> repeat, std::optional<std::string> output = std::nullopt,
                   std::optional<std::string> json = std::nullopt) {
    CheckCommand command;
    command.output = std::move(output);
    command.json = std::move(json);
    command.repeat = repeat;
    return command;
}

ShowReportCommand chart(std::string out, std::optional<std::string> file = std::nullopt) {
    return {std::move(file), false, std::move(out)};
}

TEST(ConsoleOptions, NewCommandsAndOptionsAreReadWhereverTheyStand) {
    const struct {
        std::vector<std::string> args;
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
    for (const auto& c : cases) {
        EXPECT_EQ(parse_console_command(c.args), c.command) << shown(c.args);
        EXPECT_TRUE(is_console_invocation(c.args)) << shown(c.args);
    }
}

// The usage that follows every usage error, as it always read: every form but the window's.
const std::string USAGE =
    "usage: veltric --list-outputs\n"
    "       veltric --console [--output LABEL] [--save-report FILE] [--save-technical FILE]\n"
    "                         [--json FILE]\n"
    "       veltric --show-report [FILE] [--technical]\n"
    "       veltric --help | --version\n"
    "       veltric --console --repeat N [--output LABEL]\n"
    "       veltric --history\n"
    "       veltric --compare [A [B]] [--console]\n"
    "       veltric --show-report [FILE] --chart OUT\n"
    "       veltric --console --soak DURATION [--buffer N] [--notes N] [--output LABEL]\n"
    "                         [--jack] [--json FILE]\n"
    "       veltric --console --latency [--buffer N] [--output LABEL] [--jack] [--json FILE]\n";

// What --help prints below the forms.
const std::string HELP_BELOW_THE_FORMS =
    "\n"
    "Checks whether this computer can run Orvalis music software: a demanding synthetic\n"
    "workload plays through your audio output, then a verdict tells how many notes it handled\n"
    "and which audio buffer to use.\n"
    "\n"
    "Without options the check opens in a window. In a terminal:\n"
    "  --list-outputs        list the audio outputs, one label per line\n"
    "  --console             run the check here; Ctrl-C cancels\n"
    "  --output LABEL        use this output (default: the first listed)\n"
    "  --save-report FILE    also save the verdict as text\n"
    "  --save-technical FILE also save the technical text\n"
    "  --json FILE           save the report to FILE (otherwise it is kept as the last "
    "report)\n"
    "  --show-report [FILE]  show the verdict of a saved report, or of the last one\n"
    "  --technical           with --show-report: the technical text instead\n"
    "  --repeat N            with --console: N checks (2 to 10) on one output, a line for\n"
    "                        each, then their spread and one buffer for the series: the\n"
    "                        smallest at which at least half of the runs would play. Exit\n"
    "                        status 0 when more than half passed. Not with --json,\n"
    "                        --save-report or --save-technical\n"
    "  --history             list the kept checks, newest first\n"
    "  --compare [A [B]]     compare two checks, each a number from --history or a report\n"
    "                        file (default: the two newest); with --console in the terminal\n"
    "  --chart OUT           with --show-report: also draw the report's chart to OUT (PNG, "
    "SVG)\n"
    "  --soak DURATION       with --console: keep playing the check's workload for DURATION\n"
    "                        (90s, 20m, 2h; 10s to 24h) and count every glitch with its time;\n"
    "                        exit status 0 without a glitch, 1 with any. Ctrl-C ends it early\n"
    "                        and keeps what it played\n"
    "  --buffer N            with --soak or --latency: the buffer size (default: the last\n"
    "                        check's)\n"
    "  --notes N             with --soak: the note count (default: the last check's)\n"
    "  --jack                with --soak or --latency: play through the running JACK server,\n"
    "                        at its buffer and rate (JACK_DEFAULT_SERVER names it); a soak\n"
    "                        counts its xruns\n"
    "  --latency             with --console: time the delay from key to sound with 20 short\n"
    "                        clicks through the output, at the last check's recommended buffer\n"
    "                        (or 256); exit status 0 when it measured, 1 when it could not\n"
    "\n"
    "Exit status of --console: 0 passed, 1 not passed or could not finish, 2 usage error,\n"
    "130 cancelled.\n";

// Made from the table of options, as they always read.
TEST(ConsoleOptions, UsageAndHelpReadAsTheyAlwaysDid) {
    EXPECT_EQ(usage_text(), USAGE);
    // The help's forms are the usage's, below the window's.
    const std::string forms =
        "usage: veltric\n       veltric" + USAGE.substr(std::string("usage: veltric").size());
    EXPECT_EQ(help_text(), forms + HELP_BELOW_THE_FORMS);
}

} // namespace
