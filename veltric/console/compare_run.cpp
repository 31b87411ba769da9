/*
 * Turns the two operands into two Side values, refuses pairs that cannot be set against each
 * other, and prints or shows the comparison. compare_command reads the history when an operand is
 * missing or is a number, sides() picks what stands for A and B, and history_side or file_side
 * loads each one. A side that cannot be had is reported by throwing NoSuchCheck, which
 * compare_command catches and turns into an exit status. Soaks are printed as text; checks go to
 * the window or through terminal_text.
 */
#include "veltric/console/compare_run.h"

#include "base/utf8.h"
#include "platform/display_session.h"
#include "veltric/compare_window.h"
#include "veltric/console/history.h"
#include "veltric/console/show_report.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/read_report.h"
#include "veltric_core/report_compare.h"
#include "veltric_core/shell_quote.h"
#include "veltric_core/soak_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltric {

namespace {

namespace fs = std::filesystem;

// A, B or both name no check; the message says which and why.
class NoSuchCheck : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A report file that cannot be read or holds no check: no mistake of the command line.
class UnreadableReport : public NoSuchCheck {
public:
    using NoSuchCheck::NoSuchCheck;
};

// A side holds either a soak or checks: when soak is set, checks stays empty, and the later steps
// choose by soak alone.
struct Side {
    CheckSide checks;
    std::string source;       // where it came from: "check 3 of the history", a file
    std::set<fs::path> files; // to tell a side compared with itself
    std::optional<diagnostic::SoakReport> soak; // a soak instead of checks
};

// At most six digits, so std::stoul cannot overflow on what passes here. "12" is a history number,
// while "1234567" and "./3" are taken as file names; "0" passes too and is refused later by
// named_side.
bool is_index(const std::optional<std::string>& operand) {
    return operand && !operand->empty() && operand->size() <= 6 &&
           std::all_of(operand->begin(), operand->end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Resolves links and relative parts so that two spellings of one file give equal set entries. On
// failure the call returns an empty path; the path as given is used then, or unrelated files would
// compare equal.
fs::path same_file(const fs::path& file) {
    std::error_code ignored;
    const fs::path canonical = fs::weakly_canonical(file, ignored);
    return canonical.empty() ? file : canonical;
}

CheckOutcome outcome_of(const std::optional<diagnostic::Json>& report,
                        const std::optional<std::string>& error) {
    return {report ? std::optional(diagnostic::CalibrationReport::from_json(*report))
                   : std::nullopt,
            error.value_or("")};
}

// The entry at `index` (0 = the newest), with the other runs of its series, oldest first.
Side history_side(const std::vector<HistoryEntry>& entries, std::size_t index) {
    const HistoryEntry& chosen = entries[index];
    Side side;
    if (chosen.report && diagnostic::is_soak_document(*chosen.report)) {
        side.soak = diagnostic::SoakReport::from_json(*chosen.report);
        side.files.insert(same_file(chosen.file));
        side.source = "entry " + std::to_string(index + 1) + " of the history";
        return side;
    }
    std::vector<std::size_t> numbers;
    // The entries run from newest to oldest, so walking backwards gives the oldest first. Testing
    // before the decrement lets the unsigned counter handle position 0 and then stop.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const HistoryEntry& entry = entries[i];
        // The chosen entry counts even without a series, so the side is never empty.
        if (i == index ||
            (chosen.series && entry.series && entry.series->id == chosen.series->id)) {
            side.checks.checks.push_back(outcome_of(entry.report, entry.error));
            side.files.insert(same_file(entry.file));
            numbers.push_back(i + 1);
        }
    }
    // The numbers were collected in falling order, so the back is the smallest. For a series at
    // positions 0 to 2 they are 3, 2, 1, and the text reads "checks 1 to 3 of the history".
    side.source = numbers.size() == 1
                      ? "check " + std::to_string(numbers.front()) + " of the history"
                      : "checks " + std::to_string(numbers.back()) + " to " +
                            std::to_string(numbers.front()) + " of the history";
    return side;
}

Side file_side(const std::string& file) {
    SavedOutcome outcome;
    try {
        outcome = saved_outcome(read_report_file(file));
    } catch (const std::exception& error) {
        throw UnreadableReport(error.what());
    }
    if (outcome.report && diagnostic::is_soak_document(*outcome.report)) {
        return {{}, file, {same_file(file)}, diagnostic::SoakReport::from_json(*outcome.report)};
    }
    // Any other JSON object would read as a report of zeros.
    if (outcome.report && !outcome.report->contains("tested_note_capacity")) {
        throw UnreadableReport("the report file " + file + " does not hold a check report");
    }
    // An outcome without a report, as of a check that could not finish, passes the test above and
    // becomes a side of one check with its error text.
    return {{{outcome_of(outcome.report, outcome.error)}}, file, {same_file(file)}, std::nullopt};
}

Side named_side(const std::string& operand, const std::vector<HistoryEntry>& entries,
                const std::string& program) {
    if (!is_index(operand)) {
        return file_side(operand);
    }
    // The caller must have loaded the history for a number to be found. Zero is refused before the
    // subtraction below, which would otherwise wrap around; number 1 is position 0.
    const std::size_t number = std::stoul(operand);
    if (number < 1 || number > entries.size()) {
        throw NoSuchCheck("there is no check " + operand + " in the history; it holds " +
                          std::to_string(entries.size()) + " (" + shell_quoted(program) +
                          " --history lists them)");
    }
    return history_side(entries, number - 1);
}

std::pair<Side, Side> sides(const CompareCommand& command, const std::vector<HistoryEntry>& entries,
                            const std::string& program) {
    const auto newest = [&] {
        if (entries.empty()) {
            throw NoSuchCheck("no check has been kept yet to compare; run the check first: " +
                              shell_quoted(program) + " --console");
        }
        return history_side(entries, 0);
    };
    if (command.a && command.b) {
        return {named_side(*command.a, entries, program), named_side(*command.b, entries, program)};
    }
    if (command.a) {
        Side a = named_side(*command.a, entries, program);
        return {std::move(a), newest()};
    }
    Side b = newest();
    // The newest's own kind: a soak is compared with the soak before it.
    const auto is_soak = [](const HistoryEntry& entry) {
        return entry.report && diagnostic::is_soak_document(*entry.report);
    };
    // b.files holds the runs of the newest check's whole series, so the search passes over all of
    // them. If entries 1 to 3 are one series and entry 4 is a separate check, B is 1 to 3 and A
    // becomes 4.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!b.files.contains(same_file(entries[i].file)) &&
            is_soak(entries[i]) == b.soak.has_value()) {
            return {history_side(entries, i), std::move(b)};
        }
    }
    throw NoSuchCheck("the history holds no other check to compare the newest with; run "
                      "another check, or name two report files");
}

// Columns by characters, not bytes: the table holds "—" and "·".
std::string padded(const std::string& text, std::size_t columns) {
    // The counts are unsigned, so they are compared before subtracting: a text wider than the
    // column would otherwise wrap to a huge padding. A "—" takes three bytes but counts as one, so
    // at 4 columns it gets 3 spaces.
    return text + std::string(columns > base::code_point_count(text)
                                  ? columns - base::code_point_count(text)
                                  : 0,
                              ' ');
}

std::string terminal_text(const Side& a, const Side& b) {
    const Comparison comparison = compare(a.checks, b.checks);
    std::string text = "A: " + side_label(a.checks) + " (" + a.source + ")\n" +
                       "B: " + side_label(b.checks) + " (" + b.source + ")\n\n";
    std::vector<TableRow> rows = comparison_table(comparison.a, comparison.b);
    // The headings go in before the widths are measured, so a column is never narrower than its
    // title.
    rows.insert(rows.begin(), {"Measure", "A", "B"});
    std::size_t measure = 0;
    std::size_t column_a = 0;
    for (const TableRow& row : rows) {
        measure = std::max(measure, base::code_point_count(row.measure));
        column_a = std::max(column_a, base::code_point_count(row.a));
    }
    for (const TableRow& row : rows) {
        text += padded(row.measure, measure + 3) + padded(row.a, column_a + 3) + row.b + "\n";
    }
    text += "\n" + std::string(BUFFER_ROWS_NOTE) +
            "\n\nConclusion: " + conclusion_text(comparison.conclusion) + " — " + comparison.why +
            "\n";
    return text;
}

} // namespace

int compare_command(const CompareCommand& command, int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "veltric";
    std::vector<HistoryEntry> entries;
    // With two file names the history is not opened and none of its warnings appear. Otherwise
    // sides() relies on the entries filled here; without a history folder they stay empty and it
    // refuses.
    if (!command.a || !command.b || is_index(command.a) || is_index(command.b)) {
        std::vector<std::string> warnings;
        if (const fs::path folder = history_folder(); !folder.empty()) {
            entries = read_history(warnings, folder);
        }
        for (const std::string& warning : warnings) {
            std::fprintf(stderr, "veltric: %s\n", warning.c_str());
        }
    }
    std::pair<Side, Side> ab;
    try {
        ab = sides(command, entries, program);
        // Sets of files are compared, not operands: 1 and 2 from the same series both grow to that
        // whole series and are refused, as are two paths that lead to one file.
        if (ab.first.files == ab.second.files) {
            throw NoSuchCheck("A and B are the same check (" + ab.first.source +
                              "); name two different ones");
        }
        if (ab.first.soak.has_value() != ab.second.soak.has_value()) {
            throw NoSuchCheck("A soak cannot be compared with a check (" +
                              (ab.first.soak ? ab.first.source : ab.second.source) +
                              " is a soak): name two soaks or two checks");
        }
    } catch (const NoSuchCheck& error) {
        std::fprintf(stderr, "veltric: %s\n", error.what());
        // One handler takes both kinds, since UnreadableReport derives from NoSuchCheck; the cast
        // tells a bad file from a wrong operand.
        return dynamic_cast<const UnreadableReport*>(&error) != nullptr ? CONSOLE_NOT_PASSED
                                                                        : CONSOLE_USAGE;
    }
    const auto& [a, b] = ab;
    // Two soaks compare in the terminal: their figures are a rate and a second, no chart.
    if (a.soak) {
        const std::string text = soak_comparison_text(*a.soak, a.source, *b.soak, b.source);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return CONSOLE_PASSED;
    }
    if (!command.console && platform::has_desktop_session()) {
        return show_compare_window(argc, argv, a.checks, b.checks);
    }
    const std::string text = terminal_text(a, b);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return CONSOLE_PASSED;
}

} // namespace veltric
