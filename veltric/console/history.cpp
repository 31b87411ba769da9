/*
 * Prints the kept checks and soaks as a table of aligned columns. show_history loads the entries
 * and sends warnings to the error stream; history_table turns the entries into text, with each row
 * built by line(). Checks and soaks share the same columns, and a row's number is its position in
 * the list, which the comparison command takes as an operand.
 */
#include "veltric/console/history.h"

#include "diagnostic_records/records.h"
#include "diagnostic_records/soak_records.h"
#include "veltric/console/soak_history.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/wording.h"

#include <cstdio>

namespace veltric {

namespace fs = std::filesystem;

namespace {

std::string verdict_of(const std::optional<diagnostic::CalibrationReport>& report) {
    if (!report) {
        return "could not finish";
    }
    return report_passed(*report) ? "passed" : "not passed";
}

std::string line(const std::string& index, const std::string& when, const std::string& verdict,
                 const std::string& held, const std::string& tested, const std::string& buffer,
                 const std::string& series, const std::string& output) {
    // The output's label last: it may be long and hold any characters.
    char text[160];
    // The widths are minimums that add up to 79 characters with the gaps, within the 160 bytes.
    // Longer fields push the row wider, and snprintf cuts what does not fit; the label is appended
    // outside the buffer and so is kept whole.
    std::snprintf(text, sizeof text, "%3s  %-16s  %-16s  %4s  %6s  %6s  %-14s  ", index.c_str(),
                  when.c_str(), verdict.c_str(), held.c_str(), tested.c_str(), buffer.c_str(),
                  series.c_str());
    return text + output + "\n";
}

} // namespace

std::string history_table(const std::vector<HistoryEntry>& entries, const fs::path& folder) {
    if (entries.empty()) {
        return folder.empty() ? "No checks in the history yet.\n"
                              : "No checks in the history yet. Each finished check is kept in " +
                                    folder.string() + "\n";
    }
    std::string text = line("#", "When", "Verdict", "Held", "Tested", "Buffer", "Series", "Output");
    int index = 0;
    for (const HistoryEntry& entry : entries) {
        // A soak reuses the check columns: its notes stand under Held, its glitches under Series,
        // and Tested shows a dash. Both branches raise index, so the numbering has no gaps.
        if (entry.report && diagnostic::is_soak_document(*entry.report)) {
            const SoakHistoryColumns soak = soak_history_columns(*entry.report);
            text += line(std::to_string(++index), entry.when_local, soak.verdict, soak.notes, "-",
                         soak.buffer, soak.glitches, soak.output);
            continue;
        }
        const std::optional<diagnostic::CalibrationReport> report =
            entry.report ? std::optional(diagnostic::CalibrationReport::from_json(*entry.report))
                         : std::nullopt;
        // The zeros passed in below when there is no report are placeholders: this returns "-" and
        // they are not shown.
        const auto number = [&report](int value) {
            return report ? std::to_string(value) : std::string("-");
        };
        const std::string series = entry.series ? entry.series->id + " " +
                                                      std::to_string(entry.series->run) + "/" +
                                                      std::to_string(entry.series->runs)
                                                : "";
        // A finished check may still hold no recommendation, so the report alone is not enough to
        // read a buffer from.
        const std::string buffer = report && report->recommendation
                                       ? std::to_string(report->recommendation->period_size)
                                       : "-";
        const std::string output =
            report && !report->context.device.empty() ? report->context.device : "-";
        text += line(std::to_string(++index), entry.when_local, verdict_of(report),
                     number(report ? report->sustained_note_capacity : 0),
                     number(report ? report->tested_note_capacity : 0), buffer, series, output);
    }
    return text;
}

int show_history() {
    std::vector<std::string> warnings;
    const fs::path folder = history_folder();
    // An empty path means there is nowhere to read from; the table then comes out as the message
    // for an empty history, without a folder name.
    const std::vector<HistoryEntry> entries =
        folder.empty() ? std::vector<HistoryEntry>() : read_history(warnings, folder);
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "veltric: %s\n", warning.c_str());
    }
    const std::string text = history_table(entries, folder);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return CONSOLE_PASSED;
}

} // namespace veltric
