// The rows of the option table decide what the parser takes: each usage form is exactly what
// the parser accepts with its option, each operand rule holds at its limits and no further,
// and ./run learns from the program what the arguments would do.

#include "veltric/console/option_table.h"
#include "veltric/console/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

bool parses(const std::vector<std::string>& args) {
    try {
        parse_console_command(args);
        return true;
    } catch (const ConsoleUsageError&) {
        return false;
    }
}

// An operand the row accepts.
std::string good_operand(const OptionRow& row) {
    if (!row.accepts) {
        return "x";
    }
    if (row.accepts->kind == OperandRule::Kind::one_of) {
        return std::to_string(row.accepts->choices.front());
    }
    return row.accepts->kind == OperandRule::Kind::length
               ? typed_length(row.accepts->least)
               : std::to_string(static_cast<int>(row.accepts->least));
}

// The option with an operand it accepts.
std::vector<std::string> given(const OptionRow& row) {
    std::vector<std::string> args = {row.name};
    if (row.min_operands > 0) {
        args.push_back(good_operand(row));
    }
    return args;
}

// The words a form of the usage cannot leave out: the mode's option and the form's own.
std::vector<std::string> form_core(const OptionRow& row) {
    std::vector<std::string> args;
    if (!row.selects) {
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
        if (row.form == 0 || row.info) {
            continue;
        }
        const std::vector<std::string> core = form_core(row);
        EXPECT_TRUE(parses(core)) << shown(core);
        for (const OptionRow& other : option_table()) {
            // With the mode's own option, those that lead forms of their own are shown there.
            // A flag given twice is the flag (--latency --latency); an option with an
            // operand given twice is refused, as the usage error tests show.
            if (other.listing != Listing::listed || (row.selects && other.form != 0) ||
                &other == &row) {
                continue;
            }
            std::vector<std::string> args = core;
            for (const std::string& word : given(other)) {
                args.push_back(word);
            }
            const bool shown_in_form = std::find(row.form_words.begin(), row.form_words.end(),
                                                 other.name) != row.form_words.end();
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
        std::vector<std::string> bad = {"", "x", "-1"};
        switch (rule.kind) {
        case OperandRule::Kind::whole:
            good = {std::to_string(static_cast<int>(rule.least)),
                    std::to_string(static_cast<int>(rule.most))};
            bad.push_back(std::to_string(static_cast<int>(rule.least) - 1));
            bad.push_back(std::to_string(static_cast<int>(rule.most) + 1));
            bad.push_back(good.front() + ".5");
            break;
        case OperandRule::Kind::one_of:
            for (const int choice : rule.choices) {
                good.push_back(std::to_string(choice));
                bad.push_back(std::to_string(choice + 1));
            }
            break;
        case OperandRule::Kind::length:
            good = {typed_length(rule.least), typed_length(rule.most)};
            bad.push_back(std::to_string(static_cast<int>(rule.least) - 1) + "s");
            bad.push_back(std::to_string(static_cast<int>(rule.most) + 1) + "s");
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
            ASSERT_NE(other, nullptr) << needed;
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
        EXPECT_EQ(run_kind(row.args), row.kind) << shown(row.args);
    }
}

} // namespace
