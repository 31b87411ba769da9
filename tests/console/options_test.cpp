// The command lines of the history, the series, the comparison and the chart, read into their
// commands. (Mistakes print the usage through the real program: commands_test.)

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

} // namespace
