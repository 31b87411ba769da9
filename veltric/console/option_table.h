#pragma once
// The one table of the program's options. The parser (options.cpp) and its error texts, the
// usage and --help texts, the man page and the bash completion (option_docs.h) are all made
// from it, so that they cannot disagree. Adding an option is one row in option_table.cpp:
// the modes it goes with, what its operand must be, the options it needs or cannot be given
// with, and the usage form that shows it; options.cpp then fills its command's field from it.
// A new mode adds a Mode and its row.

#include "veltric/console/operand_rule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltric {

// What an invocation does; each but the window is chosen by one option.
enum class Mode : unsigned {
    window = 1U << 0,
    list_outputs = 1U << 1,
    check = 1U << 2,
    show_report = 1U << 3,
    history = 1U << 4,
    compare = 1U << 5,
};

// A set of modes.
using Modes = unsigned;
constexpr Modes modes(Mode mode) {
    return static_cast<Modes>(mode);
}
constexpr Modes operator|(Mode a, Mode b) {
    return modes(a) | modes(b);
}

// What the shell completes an operand with.
enum class Completion {
    none,
    file,
    output_label, // a label from --list-outputs
    check,        // a number from --history, or a report file
};

// Where an option is shown.
enum class Listing {
    listed,   // --help's list, the man page's OPTIONS and the completion
    synopsis, // --help's synopsis only (--help, --version); still in the man page and completion
    hidden,   // nowhere: the window's capture modes and the toolkit's own options
};

struct OptionRow {
    std::string name{};       // "--output"
    std::string short_name{}; // "-h": the same option in one letter; empty: none
    std::string operand{};    // as the usage shows it ("LABEL", "[FILE]", "[A [B]]"); empty: none
    int min_operands = 0;
    int max_operands = 0;
    std::string needs{};           // the missing operand, as its error names it: "an output label"
    std::optional<Mode> selects{}; // the mode this option chooses
    // The modes it goes with; for an option that chooses a mode, the modes in which it is a
    // flag instead (--console with --compare).
    Modes takes = 0;
    std::optional<OperandRule> accepts{}; // else any text is an operand
    // Options of which one must be given too: "--buffer only goes with --soak".
    std::vector<std::string> only_with{};
    // Options that cannot be given with it, each refused as "--json cannot be combined with
    // --repeat": it changes what the run is, and they do not fit the new one.
    std::vector<std::string> excludes{};
    // The same, refused as "--output and --jack cannot be combined": neither is the other's.
    std::vector<std::string> clashes{};
    bool info = false; // --help, --version
    Listing listing = Listing::listed;
    Completion completes = Completion::none;
    // Where the usage shows the form this option leads: 0 none, else its place after the
    // window's (the forms stay in the order they were added). Options with one place share
    // the form, "-h | --help". The form is the mode's option when this one takes a mode
    // (--console --soak), this option, then `form_words`, each shown as optional.
    int form = 0;
    std::vector<std::string> form_words{};
    // What --help says after the option column: one paragraph, wrapped to fit (a "\n" in it
    // is a blank).
    std::string help{};
};

// Every option; the listed ones in the order --help gives them.
const std::vector<OptionRow>& option_table();

// The row named `name` exactly, by its name or its short name; none for any other text.
const OptionRow* find_option(std::string_view name);

// The option that chooses `mode`; none for the window.
const OptionRow* option_choosing(Mode mode);

// The forms of the usage, made from the rows' `form`, each as the words after "veltric" (the
// window's is empty). A word "--x" stands for the option with its operand, "[--x]" for it
// left out or given.
const std::vector<std::string>& synopsis_forms();

// "--x OPERAND", or "[--x OPERAND]" for "[--x]"; other words as they are.
std::string synopsis_word(const std::string& word);

// What the help and the man page say beside the options; each a paragraph, wrapped to fit.
inline constexpr const char* PROGRAM_PURPOSE =
    "Checks whether this computer can run Orvalis music software: a demanding synthetic\n"
    "workload plays through your audio output, then a verdict tells how many notes it handled\n"
    "and which audio buffer to use.";
inline constexpr const char* WINDOW_AND_TERMINAL =
    "Without options the check opens in a window. In a terminal:";

// What the exit status means, mode by mode, as --help and the man page's EXIT STATUS list it.
struct ExitStatusRow {
    std::string mode{}; // the options that choose it, as the usage shows them
    std::string meaning{};
};
const std::vector<ExitStatusRow>& exit_status_rows();

} // namespace veltric
