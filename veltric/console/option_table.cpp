#include "veltric/console/option_table.h"

#include "veltric/console/options.h"

#include <algorithm>
#include <charconv>

namespace veltric {

namespace {

bool is_series_size(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= MIN_REPEAT &&
           value <= MAX_REPEAT;
}

std::string series_sizes() {
    return std::to_string(MIN_REPEAT) + " to " + std::to_string(MAX_REPEAT);
}

OptionRow mode_option(std::string name, std::string operand, int max_operands, Mode mode,
                      Completion completes, std::string help) {
    OptionRow row;
    row.name = std::move(name);
    row.operand = std::move(operand);
    row.max_operands = max_operands;
    row.selects = mode;
    row.completes = completes;
    row.help = std::move(help);
    return row;
}

OptionRow option(std::string name, std::string operand, std::string needs, Modes takes,
                 Completion completes, std::string help) {
    OptionRow row;
    row.name = std::move(name);
    row.min_operands = operand.empty() ? 0 : 1;
    row.max_operands = row.min_operands;
    row.operand = std::move(operand);
    row.needs = std::move(needs);
    row.takes = takes;
    row.completes = completes;
    row.help = std::move(help);
    return row;
}

OptionRow info_option(std::string name, std::string short_name, std::string help) {
    OptionRow row;
    row.name = std::move(name);
    row.short_name = std::move(short_name);
    row.info = true;
    row.listing = Listing::synopsis;
    row.help = std::move(help);
    return row;
}

// The window's unattended capture modes (capture_modes.h), which only tests use.
OptionRow capture_option(std::string name, std::string operand, int operands, std::string needs) {
    OptionRow row = option(std::move(name), std::move(operand), std::move(needs),
                           modes(Mode::window), Completion::file, "");
    row.min_operands = operands;
    row.max_operands = operands;
    row.listing = Listing::hidden;
    return row;
}

// One of the options that QApplication reads itself (Qt's QGuiApplication and QApplication
// documentation) and removes before the window sees its arguments.
OptionRow toolkit_option(std::string name, bool with_value) {
    OptionRow row = option(std::move(name), with_value ? "VALUE" : "", "a value",
                           modes(Mode::window), Completion::none, "");
    row.listing = Listing::hidden;
    return row;
}

std::vector<OptionRow> rows() {
    const Modes check = modes(Mode::check);
    std::vector<OptionRow> table = {
        mode_option("--list-outputs", "", 0, Mode::list_outputs, Completion::none,
                    "list the audio outputs, one label per line"),
        mode_option("--console", "", 0, Mode::check, Completion::none,
                    "run the check here; Ctrl-C cancels"),
        option("--output", "LABEL", "an output label", check, Completion::output_label,
               "use this output (default: the first listed)"),
        option("--save-report", "FILE", "a file name", check, Completion::file,
               "also save the verdict as text"),
        option("--save-technical", "FILE", "a file name", check, Completion::file,
               "also save the technical text"),
        option("--json", "FILE", "a file name", check, Completion::file,
               "save the report to FILE (otherwise it is kept as the last report)"),
        mode_option("--show-report", "[FILE]", 1, Mode::show_report, Completion::file,
                    "show the verdict of a saved report, or of the last one"),
        option("--technical", "", "", modes(Mode::show_report), Completion::none,
               "with --show-report: the technical text instead"),
        option("--repeat", "N", "a number from " + series_sizes(), check, Completion::none,
               "with --console: N checks (" + series_sizes() +
                   ") on one output, a line for\n"
                   "each, then their spread and one buffer for the series: the\n"
                   "smallest at which at least half of the runs would play. Exit\n"
                   "status 0 when more than half passed. Not with --json,\n"
                   "--save-report or --save-technical"),
        mode_option("--history", "", 0, Mode::history, Completion::none,
                    "list the kept checks, newest first"),
        mode_option("--compare", "[A [B]]", 2, Mode::compare, Completion::check,
                    "compare two checks, each a number from --history or a report\n"
                    "file (default: the two newest); with --console in the terminal"),
        option("--chart", "OUT", "a file name", modes(Mode::show_report), Completion::file,
               "with --show-report: also draw the report's chart to OUT (PNG, SVG)"),
        option("--soak", "DURATION", "a length", check, Completion::none,
               "with --console: keep playing the check's workload for DURATION\n"
               "(90s, 20m, 2h; 10s to 24h) and count every glitch with its time;\n"
               "exit status 0 without a glitch, 1 with any. Ctrl-C ends it early\n"
               "and keeps what it played"),
        option("--buffer", "N", "a number", check, Completion::none,
               "with --soak: the buffer size (default: the last check's)"),
        option("--notes", "N", "a number", check, Completion::none,
               "with --soak: the note count (default: the last check's)"),
        option("--jack", "", "", check, Completion::none,
               "with --soak: play through the running JACK server, at its buffer\n"
               "and rate (JACK_DEFAULT_SERVER names it), and count its xruns"),
        info_option("--help", "-h", "print this help and exit"),
        info_option("--version", "-V", "print the version and exit"),
        capture_option("--smoke", "DIR", 1, "a destination directory"),
        capture_option("--smoke-cancel", "DIR", 1, "a destination directory"),
        capture_option("--preview", "IMAGE", 1, "an image file"),
        capture_option("--report-preview", "REPORT IMAGE", 2, "a report file and an image file"),
        capture_option("--geeks-preview", "REPORT IMAGE", 2, "a report file and an image file"),
    };
    for (const char* name : {"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                             "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session",
                             "-style", "-stylesheet", "-display", "-geometry"}) {
        table.push_back(toolkit_option(name, true));
    }
    for (const char* name : {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"}) {
        table.push_back(toolkit_option(name, false));
    }
    // With --compare, --console says where the comparison shows, not which mode runs.
    const auto console = std::find_if(table.begin(), table.end(),
                                      [](const OptionRow& row) { return row.name == "--console"; });
    console->takes = modes(Mode::compare);
    const auto repeat = std::find_if(table.begin(), table.end(),
                                     [](const OptionRow& row) { return row.name == "--repeat"; });
    repeat->accepts = is_series_size;
    return table;
}

} // namespace

const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> table = rows();
    return table;
}

const OptionRow* find_option(std::string_view name) {
    const auto& table = option_table();
    const auto found = std::find_if(table.begin(), table.end(), [name](const OptionRow& row) {
        return row.name == name || (!row.short_name.empty() && row.short_name == name);
    });
    return found == table.end() ? nullptr : &*found;
}

const OptionRow* option_choosing(Mode mode) {
    const auto& table = option_table();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [mode](const OptionRow& row) { return row.selects == mode; });
    return found == table.end() ? nullptr : &*found;
}

const std::vector<std::string>& synopsis_forms() {
    static const std::vector<std::string> forms = {
        "",
        "--list-outputs",
        "--console [--output] [--save-report] [--save-technical] [--json]",
        "--show-report [--technical]",
        "-h | --help | -V | --version",
        "--console --repeat [--output]",
        "--history",
        "--compare [--console]",
        "--show-report --chart",
        "--console --soak [--buffer] [--notes] [--output] [--jack] [--json]",
    };
    return forms;
}

const std::vector<ExitStatusRow>& exit_status_rows() {
    static const std::vector<ExitStatusRow> rows = {
        {"--console", "0 passed, 1 not passed or could not finish, 130 cancelled (Ctrl-C)"},
        {"--repeat", "0 when more than half of the runs passed, 1 otherwise, 130 cancelled"},
        {"--soak", "0 without a glitch, 1 with any or when the run could not finish, 130 "
                   "cancelled, 2 when --buffer is not the JACK server's"},
        {"--show-report", "0 shown, 1 when there is no report to show or the chart cannot be "
                          "drawn, 2 for --technical of a soak"},
        {"--compare", "0 compared, 1 when a report cannot be read, 2 when a check is not in the "
                      "history or the two cannot be compared"},
        {"--list-outputs", "0 listed, 1 when no sound server is reachable"},
        {"--history", "0"},
        {"--help, --version", "0, or 1 when the text cannot be written"},
        {"the window", "0 once closed, 1 without a display"},
        {"every mode", "2 for a mistake on the command line"},
    };
    return rows;
}

std::string synopsis_word(const std::string& word) {
    const bool optional = word.starts_with("[");
    const std::string name = optional ? word.substr(1, word.size() - 2) : word;
    const OptionRow* row = find_option(name);
    if (row == nullptr) {
        return word;
    }
    const std::string shown = row->operand.empty() ? name : name + " " + row->operand;
    return optional ? "[" + shown + "]" : shown;
}

} // namespace veltric
