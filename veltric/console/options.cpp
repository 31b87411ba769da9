#include "veltric/console/options.h"

#include "veltric/console/soak_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace veltric {

namespace {

constexpr std::array<std::string_view, 5> COMMANDS = {"--list-outputs", "--console",
                                                      "--show-report", "--history", "--compare"};
constexpr std::array<std::string_view, 4> CHECK_OPTIONS = {"--output", "--save-report",
                                                           "--save-technical", "--json"};
constexpr std::string_view TECHNICAL = "--technical";
constexpr std::string_view REPEAT = "--repeat";
constexpr std::string_view CHART = "--chart";
constexpr std::array<std::string_view, 3> SOAK_OPTIONS = {"--soak", "--buffer", "--notes"};

bool is_one_of(const auto& list, std::string_view arg) {
    return std::find(list.begin(), list.end(), arg) != list.end();
}

bool is_option(std::string_view arg) {
    return is_one_of(COMMANDS, arg) || is_one_of(CHECK_OPTIONS, arg) || arg == TECHNICAL ||
           arg == REPEAT || arg == CHART || is_one_of(SOAK_OPTIONS, arg);
}

std::optional<std::string>& check_option(CheckCommand& check, std::string_view option) {
    if (option == "--output") {
        return check.output;
    }
    if (option == "--save-report") {
        return check.save_report;
    }
    if (option == "--save-technical") {
        return check.save_technical;
    }
    return check.json;
}

int series_size(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < MIN_REPEAT ||
        value > MAX_REPEAT) {
        throw ConsoleUsageError("--repeat needs a number from 2 to 10, not " + text);
    }
    return value;
}

void read_soak_option(CheckCommand& check, const std::string& option, const std::string& value) {
    const bool twice = option == "--soak"     ? check.soak_seconds.has_value()
                       : option == "--buffer" ? check.buffer.has_value()
                                              : check.notes.has_value();
    if (twice) {
        throw ConsoleUsageError(option + " is given twice");
    }
    if (option == "--soak") {
        check.soak_seconds = soak_duration_seconds(value);
    } else if (option == "--buffer") {
        check.buffer = soak_buffer(value);
    } else {
        check.notes = soak_notes(value);
    }
}

// A soak is one run with its own report: no series, no verdict files.
void check_soak_combination(const CheckCommand& check) {
    if (!check.soak_seconds) {
        if (check.buffer || check.notes) {
            throw ConsoleUsageError(std::string(check.buffer ? "--buffer" : "--notes") +
                                    " only goes with --soak");
        }
        return;
    }
    if (check.repeat) {
        throw ConsoleUsageError("--soak cannot be combined with --repeat");
    }
    if (check.save_report || check.save_technical) {
        throw ConsoleUsageError(
            std::string(check.save_report ? "--save-report" : "--save-technical") +
            " cannot be combined with --soak");
    }
}

} // namespace

std::optional<ProgramInfo> program_info_request(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help") {
            return ProgramInfo::help;
        }
        if (arg == "--version") {
            return ProgramInfo::version;
        }
    }
    return std::nullopt;
}

bool is_console_invocation(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& arg) { return is_one_of(COMMANDS, arg); });
}

ConsoleCommand parse_console_command(const std::vector<std::string>& args) {
    // With --compare, --console says where the comparison shows, not which command runs.
    const bool comparing = std::find(args.begin(), args.end(), "--compare") != args.end();
    std::optional<std::string> command;
    std::optional<std::string> report_file;
    bool technical = false;
    std::optional<std::string> chart;
    CheckCommand check;
    CompareCommand compare;
    // The first option that only one command takes, for the message when it is misplaced.
    std::string check_only;

    const auto operand = [&args](std::size_t& i, const std::string& option, const char* what) {
        if (i + 1 >= args.size() || is_option(args[i + 1])) {
            throw ConsoleUsageError(option + " needs " + what);
        }
        return args[++i];
    };
    // The next argument when it is no option, for the commands whose operands may be left out.
    const auto optional_operand = [&args](std::size_t& i) -> std::optional<std::string> {
        if (i + 1 < args.size() && !is_option(args[i + 1])) {
            return args[++i];
        }
        return std::nullopt;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (comparing && arg == "--console") {
            if (compare.console) {
                throw ConsoleUsageError("--console is given twice");
            }
            compare.console = true;
        } else if (is_one_of(COMMANDS, arg)) {
            if (command) {
                throw ConsoleUsageError(*command + " and " + arg + " cannot be combined");
            }
            command = arg;
            // The file is optional: without one the last kept report is shown.
            if (arg == "--show-report") {
                report_file = optional_operand(i);
            } else if (arg == "--compare") {
                compare.a = optional_operand(i);
                compare.b = compare.a ? optional_operand(i) : std::nullopt;
            }
        } else if (is_one_of(CHECK_OPTIONS, arg) || arg == REPEAT) {
            if (arg == REPEAT) {
                if (check.repeat) {
                    throw ConsoleUsageError(arg + " is given twice");
                }
                check.repeat = series_size(operand(i, arg, "a number from 2 to 10"));
            } else {
                std::optional<std::string>& value = check_option(check, arg);
                if (value) {
                    throw ConsoleUsageError(arg + " is given twice");
                }
                value = operand(i, arg, arg == "--output" ? "an output label" : "a file name");
            }
            if (check_only.empty()) {
                check_only = arg;
            }
        } else if (is_one_of(SOAK_OPTIONS, arg)) {
            read_soak_option(check, arg,
                             operand(i, arg, arg == "--soak" ? "a length" : "a number"));
            if (check_only.empty()) {
                check_only = arg;
            }
        } else if (arg == TECHNICAL) {
            technical = true;
        } else if (arg == CHART) {
            if (chart) {
                throw ConsoleUsageError(arg + " is given twice");
            }
            chart = operand(i, arg, "a file name");
        } else if (arg.starts_with("-")) {
            throw ConsoleUsageError("unknown option " + arg);
        } else {
            throw ConsoleUsageError("unexpected argument " + arg);
        }
    }

    if (!command) {
        throw ConsoleUsageError(
            "one of --list-outputs, --console, --show-report, --history or --compare is needed");
    }
    if (*command == "--compare" && !check_only.empty()) {
        throw ConsoleUsageError(check_only + " does not go with --compare");
    }
    if (*command != "--console" && !check_only.empty()) {
        throw ConsoleUsageError(check_only + " only goes with --console");
    }
    if (*command != "--show-report" && technical) {
        throw ConsoleUsageError("--technical only goes with --show-report");
    }
    if (*command != "--show-report" && chart) {
        throw ConsoleUsageError("--chart only goes with --show-report");
    }
    if (technical && chart) {
        throw ConsoleUsageError("--chart and --technical cannot be combined");
    }
    if (*command == "--list-outputs") {
        return ListOutputsCommand{};
    }
    if (*command == "--history") {
        return HistoryCommand{};
    }
    if (*command == "--compare") {
        return compare;
    }
    if (*command == "--console") {
        // A series keeps every run in the history; one file name cannot hold them all.
        for (const auto& [option, value] :
             {std::pair("--json", &check.json), std::pair("--save-report", &check.save_report),
              std::pair("--save-technical", &check.save_technical)}) {
            if (check.repeat && *value) {
                throw ConsoleUsageError(std::string(option) + " cannot be combined with --repeat");
            }
        }
        check_soak_combination(check);
        return check;
    }
    return ShowReportCommand{report_file, technical, chart};
}

} // namespace veltric
