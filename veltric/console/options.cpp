#include "veltric/console/options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace veltric {

namespace {

constexpr std::array<std::string_view, 3> COMMANDS = {"--list-outputs", "--console",
                                                      "--show-report"};
constexpr std::array<std::string_view, 4> CHECK_OPTIONS = {"--output", "--save-report",
                                                           "--save-technical", "--json"};
constexpr std::string_view TECHNICAL = "--technical";

bool is_one_of(const auto& list, std::string_view arg) {
    return std::find(list.begin(), list.end(), arg) != list.end();
}

bool is_option(std::string_view arg) {
    return is_one_of(COMMANDS, arg) || is_one_of(CHECK_OPTIONS, arg) || arg == TECHNICAL;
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
    std::optional<std::string> command;
    std::optional<std::string> report_file;
    bool technical = false;
    CheckCommand check;
    // The first option that only one command takes, for the message when it is misplaced.
    std::string check_only;

    const auto operand = [&args](std::size_t& i, const std::string& option, const char* what) {
        if (i + 1 >= args.size() || is_option(args[i + 1])) {
            throw ConsoleUsageError(option + " needs " + what);
        }
        return args[++i];
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_one_of(COMMANDS, arg)) {
            if (command) {
                throw ConsoleUsageError(*command + " and " + arg + " cannot be combined");
            }
            command = arg;
            // The file is optional: without one the last kept report is shown.
            if (arg == "--show-report" && i + 1 < args.size() && !is_option(args[i + 1])) {
                report_file = args[++i];
            }
        } else if (is_one_of(CHECK_OPTIONS, arg)) {
            std::optional<std::string>& value = check_option(check, arg);
            if (value) {
                throw ConsoleUsageError(arg + " is given twice");
            }
            value = operand(i, arg, arg == "--output" ? "an output label" : "a file name");
            if (check_only.empty()) {
                check_only = arg;
            }
        } else if (arg == TECHNICAL) {
            technical = true;
        } else if (arg.starts_with("-")) {
            throw ConsoleUsageError("unknown option " + arg);
        } else {
            throw ConsoleUsageError("unexpected argument " + arg);
        }
    }

    if (!command) {
        throw ConsoleUsageError("one of --list-outputs, --console or --show-report is needed");
    }
    if (*command != "--console" && !check_only.empty()) {
        throw ConsoleUsageError(check_only + " only goes with --console");
    }
    if (*command != "--show-report" && technical) {
        throw ConsoleUsageError("--technical only goes with --show-report");
    }
    if (*command == "--list-outputs") {
        return ListOutputsCommand{};
    }
    if (*command == "--console") {
        return check;
    }
    return ShowReportCommand{report_file, technical};
}

} // namespace veltric
