#pragma once
// The command lines of console mode, the check without a window:
//
//   veltric --list-outputs
//   veltric --console [--output LABEL] [--save-report FILE] [--save-technical FILE] [--json FILE]
//   veltric --show-report [FILE] [--technical]
//   veltric --help | --version
//   veltric --console --repeat N [--output LABEL]
//   veltric --history
//   veltric --compare [A [B]] [--console]
//   veltric --show-report [FILE] --chart OUT
//   veltric --console --soak DURATION [--buffer N] [--notes N] [--output LABEL] [--json FILE]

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
    "       veltric --show-report [FILE] [--technical]\n"
    "       veltric --help | --version\n"
    "       veltric --console --repeat N [--output LABEL]\n"
    "       veltric --history\n"
    "       veltric --compare [A [B]] [--console]\n"
    "       veltric --show-report [FILE] --chart OUT\n"
    "       veltric --console --soak DURATION [--buffer N] [--notes N] [--output LABEL]\n"
    "                         [--json FILE]\n";

// What --help prints: the window, then every console command.
inline constexpr const char* HELP_TEXT =
    "usage: veltric\n"
    "       veltric --list-outputs\n"
    "       veltric --console [--output LABEL] [--save-report FILE] [--save-technical FILE]\n"
    "                         [--json FILE]\n"
    "       veltric --show-report [FILE] [--technical]\n"
    "       veltric --help | --version\n"
    "       veltric --console --repeat N [--output LABEL]\n"
    "       veltric --history\n"
    "       veltric --compare [A [B]] [--console]\n"
    "       veltric --show-report [FILE] --chart OUT\n"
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
    "  --json FILE           save the report to FILE (otherwise it is kept as the last report)\n"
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
    "  --chart OUT           with --show-report: also draw the report's chart to OUT (PNG, SVG)\n"
    "  --soak DURATION       with --console: keep playing the check's workload for DURATION\n"
    "                        (90s, 20m, 2h; 10s to 24h) and count every glitch with its time;\n"
    "                        exit status 0 without a glitch, 1 with any. Ctrl-C ends it early\n"
    "                        and keeps what it played\n"
    "  --buffer N            with --soak: the buffer size (default: the last check's)\n"
    "  --notes N             with --soak: the note count (default: the last check's)\n"
    "\n"
    "Exit status of --console: 0 passed, 1 not passed or could not finish, 2 usage error,\n"
    "130 cancelled.\n";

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

// An unknown option, a missing operand, an option given twice or one that does not go with
// the chosen command.
class ConsoleUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "--help" or "--version" anywhere among the arguments outside worker mode, first one wins:
// answered before anything else, so they work without a display and with any other options.
enum class ProgramInfo { help, version };
std::optional<ProgramInfo> program_info_request(const std::vector<std::string>& args);

// True when one of "--list-outputs", "--console", "--show-report", "--history" or
// "--compare" is among the arguments (without the program name). --compare always comes
// here, also without --console: the comparison itself decides whether it opens a window.
bool is_console_invocation(const std::vector<std::string>& args);

// Reads the arguments (without the program name). Throws ConsoleUsageError. An operand that
// is itself one of the options counts as missing.
ConsoleCommand parse_console_command(const std::vector<std::string>& args);

} // namespace veltric
