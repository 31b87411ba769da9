// The soak's command line: the lengths it accepts, the operands it refuses with a message
// that says what is accepted, and the options that do not go with it.

#include "veltric/console/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace veltric;

// Hands argument lists straight to parse_console_command, without starting the program, and checks
// what comes back. An accepted line yields a variant that must hold a CheckCommand, whose fields
// are then compared. A refused line must throw ConsoleUsageError, whose text is searched for the
// telling part. The tables trace each row, so a failure names the arguments behind it.
TEST(SoakOptions, LengthsWithAUnitAreRead) {
    const struct {
        std::string text;
        // Compared exactly, without a tolerance: 1.5 and 0.5 have exact binary forms, so 1.5h
        // gives exactly 1.5 * 3600 = 5400.
        double seconds;
    } rows[] = {{"90s", 90.0},    {"10s", 10.0},    {"20m", 1200.0}, {"2h", 7200.0},
                {"1.5h", 5400.0}, {"24h", 86400.0}, {"0.5m", 30.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const ConsoleCommand command = parse_console_command({"--console", "--soak", row.text});
        const auto* check = std::get_if<CheckCommand>(&command);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->soak_seconds, row.seconds);
        // Options not given stay empty instead of holding a default, so that the plan can still
        // tell asked from not asked.
        EXPECT_FALSE(check->buffer);
        EXPECT_FALSE(check->notes);
    }
}

TEST(SoakOptions, BufferNotesOutputAndJsonGoWithIt) {
    // --notes stands before --console and --soak here, so the order of the options must not
    // matter.
    const ConsoleCommand command =
        parse_console_command({"--notes", "64", "--console", "--soak", "40s", "--buffer", "128",
                               "--output", "Speakers", "--json", "r.json"});
    const auto& check = std::get<CheckCommand>(command);
    EXPECT_EQ(check.soak_seconds, 40.0);
    EXPECT_EQ(check.buffer, 128);
    EXPECT_EQ(check.notes, 64);
    EXPECT_EQ(check.output, "Speakers");
    EXPECT_EQ(check.json, "r.json");
    EXPECT_FALSE(check.jack);
    // Parsed on its own because --jack is refused together with the --output above.
    EXPECT_TRUE(
        std::get<CheckCommand>(parse_console_command({"--console", "--soak", "40s", "--jack"}))
            .jack);
}

TEST(SoakOptions, MistakesAreUsageErrorsThatSayWhatIsAccepted) {
    const struct {
        std::vector<std::string> args;
        // A part of the expected message, not the whole. 9s and 25h lie just outside the range;
        // +5m and 1e3s are spellings a general number parser would take, yet they are refused.
        std::string message;
    } rows[] = {
        {{"--console", "--soak", "90"}, "--soak needs a length with its unit, such as 90s"},
        {{"--console", "--soak", "9s"}, "(from 10s to 24h), not 9s"},
        {{"--console", "--soak", "25h"}, "not 25h"},
        {{"--console", "--soak", "1.5x"}, "not 1.5x"},
        {{"--console", "--soak", "+5m"}, "not +5m"},
        {{"--console", "--soak", "1e3s"}, "not 1e3s"},
        {{"--console", "--soak", "m"}, "not m"},
        {{"--console", "--soak"}, "--soak needs a length"},
        {{"--console", "--soak", "40s", "--soak", "50s"}, "--soak is given twice"},
        {{"--console", "--soak", "40s", "--buffer", "300"},
         "--buffer needs one of 64, 128, 256, 512 or 1024, not 300"},
        {{"--console", "--soak", "40s", "--notes", "0"}, "--notes needs a number from 1 to 1024"},
        {{"--console", "--soak", "40s", "--notes", "12x"}, "not 12x"},
        {{"--console", "--buffer", "256"}, "--buffer only goes with --soak"},
        {{"--console", "--jack"}, "--jack only goes with --soak"},
        {{"--console", "--soak", "40s", "--jack", "--output", "Speakers"},
         "--output and --jack cannot be combined"},
        {{"--console", "--soak", "40s", "--repeat", "3"},
         "--soak cannot be combined with --repeat"},
        {{"--console", "--soak", "40s", "--save-report", "f"},
         "--save-report cannot be combined with --soak"},
        {{"--history", "--soak", "40s"}, "--soak only goes with --console"},
    };
    for (const auto& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) {
            shown += arg + " ";
        }
        SCOPED_TRACE(shown);
        try {
            parse_console_command(row.args);
            // Reached only when nothing was thrown; an exception of another type leaves the try
            // block and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted";
        } catch (const ConsoleUsageError& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
