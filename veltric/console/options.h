#pragma once
// The command lines of every mode but the worker, read against the one table of options
// (option_table.h); the usage and --help texts made from it are in option_docs.h.

#include "veltric_core/exit_status.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace veltric {

struct ListOutputsCommand {
    bool operator==(const ListOutputsCommand&) const = default;
};

struct CheckCommand {
    std::optional<std::string> output;         // the first listed output when absent
    std::optional<std::string> save_report;    // verdict file
    std::optional<std::string> save_technical; // technical text
    std::optional<std::string> json;           // the report in result.json's form
    std::optional<int> repeat;                 // a series of this many checks, 2 to 10
    std::optional<double> soak_seconds;        // a soak of this length instead of a check
    std::optional<int> buffer;                 // the soak's buffer
    std::optional<int> notes;                  // the soak's note count
    bool jack = false;                         // the soak through the running JACK server
    bool latency = false;                      // the delay from key to sound instead of a check

    bool operator==(const CheckCommand&) const = default;
};

struct ShowReportCommand {
    std::optional<std::string> file; // the last kept report when absent
    bool technical = false;
    std::optional<std::string> chart; // also draw the report's chart to this file

    bool operator==(const ShowReportCommand&) const = default;
};

struct HistoryCommand {
    bool operator==(const HistoryCommand&) const = default;
};

// `--compare [A [B]] [--console]`: what A and B name is up to the comparison.
struct CompareCommand {
    std::optional<std::string> a;
    std::optional<std::string> b;
    bool console = false; // in the terminal, not in a window

    bool operator==(const CompareCommand&) const = default;
};

using ConsoleCommand = std::variant<ListOutputsCommand, CheckCommand, ShowReportCommand,
                                    HistoryCommand, CompareCommand>;

// The sizes of a series.
inline constexpr int MIN_REPEAT = 2;
inline constexpr int MAX_REPEAT = 10;

// An unknown option, a stray operand, a missing operand, an option given twice or one that
// does not go with the chosen command. Printed after "veltric: ", followed by the line that
// points to --help (usage_error_text).
class ConsoleUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "--help" or "--version" (-h, -V) anywhere among the options outside worker mode, first one
// wins: answered before anything else, so they work without a display and with any other
// known options. Throws ConsoleUsageError for an unknown option or a stray operand even then.
enum class ProgramInfo { help, version };
std::optional<ProgramInfo> program_info_request(const std::vector<std::string>& args);

// The arguments of window mode (no console option among them), checked before anything
// starts: throws ConsoleUsageError for an unknown option, a stray operand, a missing operand,
// an option given twice or one that only goes with a console command.
void check_window_arguments(const std::vector<std::string>& args);

// True when one of "--list-outputs", "--console", "--show-report", "--history" or
// "--compare" is among the arguments (without the program name). --compare always comes
// here, also without --console: the comparison itself decides whether it opens a window.
bool is_console_invocation(const std::vector<std::string>& args);

// What an invocation with these arguments (without the program name) would do, for ./run,
// which starts a silent sound server only for a run that plays and runs the check in the
// terminal where there is no display for the window.
enum class RunKind {
    window, // no console option: the window, which needs a display
    sound,  // a check, a series or a soak
    silent, // anything else, a mistake on the command line too: the program says it
};
RunKind run_kind(const std::vector<std::string>& args);

// Given as the first argument, the program prints the run kind of the arguments after it,
// "window", "sound" or "silent", on a line and exits. Hidden: only ./run asks.
inline constexpr const char* RUN_KIND_OPTION = "--run-kind";
const char* run_kind_word(RunKind kind);

// Reads the arguments (without the program name). Throws ConsoleUsageError. An operand that
// is itself one of the options counts as missing. As GNU programs do, "--x=VALUE" is "--x"
// with its first operand, and "--" ends the options: every argument after it is an operand
// of the option before it.
ConsoleCommand parse_console_command(const std::vector<std::string>& args);

} // namespace veltric
