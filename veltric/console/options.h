#pragma once
// The command lines of console mode, the check without a window:
//
//   veltric --list-outputs
//   veltric --console [--output LABEL] [--save-report FILE] [--save-technical FILE] [--json FILE]
//   veltric --show-report FILE [--technical]

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace veltric {

// Exit statuses of console mode. 130 is what a shell reports for a command ended by Ctrl-C.
inline constexpr int CONSOLE_PASSED = 0;
inline constexpr int CONSOLE_NOT_PASSED = 1; // also: refused, could not finish
inline constexpr int CONSOLE_USAGE = 2;
inline constexpr int CONSOLE_CANCELLED = 130;

inline constexpr const char* CONSOLE_USAGE_TEXT =
    "usage: veltric --list-outputs\n"
    "       veltric --console [--output LABEL] [--save-report FILE] [--save-technical FILE]\n"
    "                         [--json FILE]\n"
    "       veltric --show-report FILE [--technical]\n";

struct ListOutputsCommand {};

struct CheckCommand {
    std::optional<std::string> output;         // the first listed output when absent
    std::optional<std::string> save_report;    // verdict file
    std::optional<std::string> save_technical; // technical text
    std::optional<std::string> json;           // the report in result.json's form
};

struct ShowReportCommand {
    std::string file;
    bool technical = false;
};

using ConsoleCommand = std::variant<ListOutputsCommand, CheckCommand, ShowReportCommand>;

// An unknown option, a missing operand, an option given twice or one that does not go with
// the chosen command.
class ConsoleUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when one of "--list-outputs", "--console" or "--show-report" is among the arguments
// (without the program name).
bool is_console_invocation(const std::vector<std::string>& args);

// Reads the arguments (without the program name). Throws ConsoleUsageError. An operand that
// is itself one of the options counts as missing.
ConsoleCommand parse_console_command(const std::vector<std::string>& args);

} // namespace veltric
