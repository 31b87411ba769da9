/*
 * Holds the table of options that the help, man page and completion texts are made from, with
 * lookups by name and by mode, the synopsis forms and the exit statuses. Three small makers fill
 * in rows that share a shape. The table is built once before main and not changed afterwards, so
 * the pointers and references given out stay valid. A synopsis form is made in two steps:
 * synopsis_forms() gathers bare option names by form number, and synopsis_word() later puts the
 * operand into each.
 */
#include "veltric/console/option_table.h"

#include "diagnostic_records/latency_records.h"
#include "diagnostic_records/soak_records.h"
#include "diagnostic_records/trial_ladder.h"
#include "veltric/console/latency_run.h"
#include "veltric/console/options.h"
#include "veltric/console/soak_options.h"

#include <algorithm>

namespace veltric {

namespace {

// The window's unattended capture modes (capture_modes.h), which only tests use.
OptionRow capture_option(std::string name, std::string operand, int operands, std::string needs) {
    // Equal least and most operands mean exactly that many, so --report-preview needs both its
    // report and its image. Listing::hidden keeps these rows out of the help list, the man page
    // and the completion. Designated initializers must follow the order in which OptionRow
    // declares its fields; a field left out keeps its default.
    return {.name = std::move(name),
            .operand = std::move(operand),
            .min_operands = operands,
            .max_operands = operands,
            .needs = std::move(needs),
            .takes = modes(Mode::window),
            .listing = Listing::hidden,
            .completes = Completion::file};
}

// One of the options that QApplication reads itself (Qt's QGuiApplication and QApplication
// documentation) and removes before the window sees its arguments.
OptionRow toolkit_option(std::string name, bool with_value) {
    const int operands = with_value ? 1 : 0;
    return {.name = std::move(name),
            .operand = with_value ? "VALUE" : "",
            .min_operands = operands,
            .max_operands = operands,
            .needs = "a value",
            .takes = modes(Mode::window),
            .listing = Listing::hidden};
}

// An option of the check that names a file to write.
OptionRow check_file_option(std::string name, std::string help) {
    // No form number is given: these options show in the synopsis only where a row names them in
    // its form_words, as --console does with all three.
    return {.name = std::move(name),
            .operand = "FILE",
            .min_operands = 1,
            .max_operands = 1,
            .needs = "a file name",
            .takes = modes(Mode::check),
            .completes = Completion::file,
            .help = std::move(help)};
}

constexpr Modes CHECK_MODES = modes(Mode::check);
// The same rule both goes with the operand of --repeat and, through accepted_text(), words what it
// needs, so the two cannot differ. It must stay above OPTION_ROWS: objects at namespace scope in
// one file are made in the order they are defined, and the table calls accepted_text(SERIES) while
// it is being made.
const OperandRule SERIES{.kind = OperandRule::Kind::whole, .least = MIN_REPEAT, .most = MAX_REPEAT};
// In seconds. The help text of --soak prints these same limits through typed_length(), so this
// rule too must be ready before the table.
const OperandRule SOAK_LENGTH{.kind = OperandRule::Kind::length,
                              .least = diagnostic::MIN_SOAK_SECONDS,
                              .most = diagnostic::MAX_SOAK_SECONDS};
const std::string SERIES_SIZES = std::to_string(MIN_REPEAT) + " to " + std::to_string(MAX_REPEAT);

// Every option, the listed ones in the order --help gives them, then the hidden ones. Made as
// the program starts, before anything reads it (nothing does before main), from compile-time
// constants and the values above it in this file.
const std::vector<OptionRow> OPTION_ROWS = {
    {.name = "--list-outputs",
     .selects = Mode::list_outputs,
     .form = 1,
     .help = "list the audio outputs, one label per line"},
    // With --compare, --console says where the comparison shows, not which mode runs.
    {.name = "--console",
     .selects = Mode::check,
     .takes = modes(Mode::compare),
     .form = 2,
     .form_words = {"--output", "--save-report", "--save-technical", "--json"},
     .help = "run the check here; Ctrl-C cancels"},
    {.name = "--output",
     .operand = "LABEL",
     .min_operands = 1,
     .max_operands = 1,
     .needs = "an output label",
     .takes = CHECK_MODES,
     // Through JACK the server is the output.
     .clashes = {"--jack"},
     .completes = Completion::output_label,
     .help = "use this output (default: the first listed)"},
    check_file_option("--save-report", "also save the verdict as text"),
    check_file_option("--save-technical", "also save the technical text"),
    check_file_option("--json",
                      "save the report to FILE (otherwise it is kept as the last report)"),
    {.name = "--show-report",
     .operand = "[FILE]",
     .max_operands = 1,
     .selects = Mode::show_report,
     .completes = Completion::file,
     .form = 3,
     .form_words = {"--technical"},
     .help = "show the verdict of a saved report, or of the last one"},
    {.name = "--technical",
     .takes = modes(Mode::show_report),
     .help = "with --show-report: the technical text instead"},
    {.name = "--repeat",
     .operand = "N",
     .min_operands = 1,
     .max_operands = 1,
     .needs = accepted_text(SERIES),
     .takes = CHECK_MODES,
     .accepts = SERIES,
     // A series keeps every run in the history; one file name cannot hold them all. A
     // soak is one run with a report of its own.
     .excludes = {"--json", "--save-report", "--save-technical", "--soak", "--latency"},
     .form = 5,
     .form_words = {"--output"},
     .help = "with --console: N checks (" + SERIES_SIZES +
             ") on one output, a line for\n"
             "each, then their spread and one buffer for the series: the\n"
             "smallest at which at least half of the runs would play. Exit\n"
             "status " +
             std::to_string(CONSOLE_PASSED) +
             " when more than half passed. Not with --json,\n"
             "--save-report or --save-technical"},
    {.name = "--history",
     .selects = Mode::history,
     .form = 6,
     .help = "list the kept checks, newest first"},
    {.name = "--compare",
     .operand = "[A [B]]",
     .max_operands = 2,
     .selects = Mode::compare,
     .completes = Completion::check,
     .form = 7,
     .form_words = {"--console"},
     .help = "compare two checks, each a number from --history or a report\n"
             "file (default: the two newest); with --console in the terminal"},
    {.name = "--chart",
     .operand = "OUT",
     .min_operands = 1,
     .max_operands = 1,
     .needs = "a file name",
     .takes = modes(Mode::show_report),
     .clashes = {"--technical"},
     .completes = Completion::file,
     .form = 8,
     .help = "with --show-report: also draw the report's chart to OUT (PNG, SVG)"},
    // A soak is one run with a report of its own: no verdict files.
    {.name = "--soak",
     .operand = "DURATION",
     .min_operands = 1,
     .max_operands = 1,
     .needs = "a length",
     .takes = CHECK_MODES,
     .accepts = SOAK_LENGTH,
     .excludes = {"--save-report", "--save-technical"},
     .clashes = {"--latency"},
     .form = 9,
     .form_words = {"--buffer", "--notes", "--output", "--jack", "--json"},
     .help = "with --console: keep playing the check's workload for DURATION\n"
             "(90s, 20m, 2h; " +
             typed_length(SOAK_LENGTH.least) + " to " + typed_length(SOAK_LENGTH.most) +
             ") and count every glitch with its time;\n"
             "exit status " +
             std::to_string(CONSOLE_PASSED) + " without a glitch, " +
             std::to_string(CONSOLE_NOT_PASSED) +
             " with any. Ctrl-C ends it early\n"
             "and keeps what it played"},
    {.name = "--buffer",
     .operand = "N",
     .min_operands = 1,
     .max_operands = 1,
     .needs = "a number",
     .takes = CHECK_MODES,
     .accepts = OperandRule{.kind = OperandRule::Kind::one_of,
                            .choices = {diagnostic::SIZES.begin(), diagnostic::SIZES.end()}},
     .only_with = {"--soak", "--latency"},
     .help = "with --soak or --latency: the buffer size (default: the last\n"
             "check's)"},
    {.name = "--notes",
     .operand = "N",
     .min_operands = 1,
     .max_operands = 1,
     .needs = "a number",
     .takes = CHECK_MODES,
     .accepts = OperandRule{.kind = OperandRule::Kind::whole, .least = 1, .most = SOAK_MAX_NOTES},
     .only_with = {"--soak"},
     .help = "with --soak: the note count (default: the last check's)"},
    {.name = "--jack",
     .takes = CHECK_MODES,
     .only_with = {"--soak", "--latency"},
     .help = "with --soak or --latency: play through the running JACK server,\n"
             "at its buffer and rate (JACK_DEFAULT_SERVER names it); a soak\n"
             "counts its xruns"},
    // The delay is measured alone: no series, no soak, no verdict files.
    {.name = "--latency",
     .takes = CHECK_MODES,
     .excludes = {"--save-report", "--save-technical", "--notes"},
     .form = 10,
     .form_words = {"--buffer", "--output", "--jack", "--json"},
     .help = "with --console: time the delay from key to sound with " +
             std::to_string(diagnostic::LATENCY_NOTES) +
             " short\n"
             "clicks through the output, at the last check's recommended buffer\n"
             "(or " +
             std::to_string(LATENCY_DEFAULT_BUFFER) + "); exit status " +
             std::to_string(CONSOLE_PASSED) + " when it measured, " +
             std::to_string(CONSOLE_NOT_PASSED) + " when it could not"},
    {.name = "--help",
     .short_name = "-h",
     .info = true,
     .listing = Listing::synopsis,
     .form = 4,
     .help = "print this help and exit"},
    {.name = "--version",
     .short_name = "-V",
     .info = true,
     .listing = Listing::synopsis,
     .form = 4,
     .help = "print the version and exit"},
    capture_option("--smoke", "DIR", 1, "a destination directory"),
    capture_option("--smoke-cancel", "DIR", 1, "a destination directory"),
    capture_option("--preview", "IMAGE", 1, "an image file"),
    capture_option("--report-preview", "REPORT IMAGE", 2, "a report file and an image file"),
    capture_option("--geeks-preview", "REPORT IMAGE", 2, "a report file and an image file"),
    toolkit_option("-platform", true),
    toolkit_option("-platformpluginpath", true),
    toolkit_option("-platformtheme", true),
    toolkit_option("-plugin", true),
    toolkit_option("-qwindowgeometry", true),
    toolkit_option("-qwindowicon", true),
    toolkit_option("-qwindowtitle", true),
    toolkit_option("-session", true),
    toolkit_option("-style", true),
    toolkit_option("-stylesheet", true),
    toolkit_option("-display", true),
    toolkit_option("-geometry", true),
    toolkit_option("-reverse", false),
    toolkit_option("-widgetcount", false),
    toolkit_option("-nograb", false),
    toolkit_option("-dograb", false),
    toolkit_option("-sync", false),
};

// The words of the form `row` leads, "[--x]" for each optional one.
std::string form_of(const OptionRow& row) {
    // Bare names only: "--save-report" stays without FILE here, and synopsis_word() adds it when
    // the form is laid out. As no option name holds a blank, the layout code can split a form at
    // blanks.
    std::string form = row.name;
    // --repeat selects no mode of its own but takes Mode::check, which --console selects, so its
    // form starts "--console --repeat"; in the same way --chart gives "--show-report --chart".
    if (!row.selects) {
        // An option of a mode is shown after the option that chooses it.
        for (const OptionRow& chooser : option_table()) {
            if (chooser.selects && (row.takes & modes(*chooser.selects)) != 0) {
                form = chooser.name + " " + form;
                break;
            }
        }
    }
    for (const std::string& word : row.form_words) {
        form += " [" + word + "]";
    }
    return form;
}

} // namespace

// Not to be called while the globals of other files are being made: the table is itself made at
// start-up, and the order between files is not fixed.
const std::vector<OptionRow>& option_table() {
    return OPTION_ROWS;
}

// Matches the full name or the full short name, with no abbreviations, and gives nullptr for
// anything else. The pointer is into the table and lives as long as it does.
const OptionRow* find_option(std::string_view name) {
    const auto& table = option_table();
    const auto found = std::find_if(table.begin(), table.end(), [name](const OptionRow& row) {
        // Without the test for an empty short name, an empty `name` would match the first row that
        // has none.
        return row.name == name || (!row.short_name.empty() && row.short_name == name);
    });
    return found == table.end() ? nullptr : &*found;
}

// Looks at what a row selects, not at what it takes: Mode::check gives --console, not --repeat. A
// mode that no row selects, such as Mode::window, gives nullptr.
const OptionRow* option_choosing(Mode mode) {
    const auto& table = option_table();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [mode](const OptionRow& row) { return row.selects == mode; });
    return found == table.end() ? nullptr : &*found;
}

const std::vector<std::string>& synopsis_forms() {
    static const std::vector<std::string> forms = [] {
        // Slot 0 is the window's form, with no options; the other slots are the rows' form
        // numbers, and 0 in a row means that it leads no form.
        std::vector<std::string> made = {""}; // the window's
        for (const OptionRow& row : option_table()) {
            if (row.form == 0) {
                continue;
            }
            // Rows need not come in the order of their numbers. After form 3 there are four slots;
            // --repeat with form 5 makes them six, and slot 4 stays empty until --help and
            // --version fill it. A number that no row used would stay an empty form and show as a
            // bare "veltric".
            if (made.size() <= static_cast<std::size_t>(row.form)) {
                made.resize(static_cast<std::size_t>(row.form) + 1);
            }
            // Taken after the resize, which can move the strings and leave an earlier reference
            // dangling.
            std::string& form = made[static_cast<std::size_t>(row.form)];
            const std::string names =
                row.short_name.empty() ? form_of(row) : row.short_name + " | " + form_of(row);
            // Rows with the same number share one form with a bar between them, as --help and
            // --version do with 4; a short name is put before the long one in the same way.
            form += (form.empty() ? "" : " | ") + names;
        }
        return made;
    }();
    return forms;
}

const std::vector<ExitStatusRow>& exit_status_rows() {
    const std::string passed = std::to_string(CONSOLE_PASSED);
    const std::string failed = std::to_string(CONSOLE_NOT_PASSED);
    const std::string usage = std::to_string(CONSOLE_USAGE);
    const std::string cancelled = std::to_string(CONSOLE_CANCELLED) + " cancelled";
    // Both --help and the man page show the rows in this order, with the mode as the label. The
    // numbers come from the CONSOLE_ constants and follow a change to them, but the outcomes are
    // plain text and have to be kept in step with the code that returns each status.
    static const std::vector<ExitStatusRow> rows = {
        {"--console", passed + " passed, " + failed + " not passed or could not finish, " +
                          cancelled + " (Ctrl-C)"},
        {"--repeat", passed + " when more than half of the runs passed, " + failed +
                         " otherwise, " + cancelled},
        {"--soak", passed + " without a glitch, " + failed +
                       " with any or when the run could not finish, " + cancelled + ", " + usage +
                       " when --buffer is not the JACK server's"},
        {"--latency", passed + " measured, " + failed + " when it could not measure, " + cancelled +
                          ", " + usage + " when --buffer is not the JACK server's"},
        {"--show-report", passed + " shown, " + failed +
                              " when there is no report to show or the chart cannot be drawn, " +
                              usage + " for --technical of a soak"},
        {"--compare", passed + " compared, " + failed + " when a report cannot be read, " + usage +
                          " when a check is not in the history or the two cannot be compared"},
        {"--list-outputs", passed + " listed, " + failed + " when no sound server is reachable"},
        {"--history", passed},
        {"--help, --version", passed + ", or " + failed + " when the text cannot be written"},
        {"the window", passed + " once closed, " + failed + " without a display"},
        {"every mode", usage + " for a mistake on the command line"},
    };
    return rows;
}

// Puts the operand into one word of a form: "[--json]" becomes "[--json FILE]", and "--soak"
// becomes "--soak DURATION". The brackets are taken off for the lookup and put back afterwards.
std::string synopsis_word(const std::string& word) {
    const bool optional = word.starts_with("[");
    // Cuts the first and the last character, so a word that opens with a bracket must also end
    // with one.
    const std::string name = optional ? word.substr(1, word.size() - 2) : word;
    const OptionRow* row = find_option(name);
    if (row == nullptr) {
        // A word that is no option goes back unchanged, such as the "|" between two names.
        return word;
    }
    // Uses the name as it was given, not row->name, so that "-h" stays "-h".
    const std::string shown = row->operand.empty() ? name : name + " " + row->operand;
    return optional ? "[" + shown + "]" : shown;
}

} // namespace veltric
