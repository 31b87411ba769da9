#pragma once
// The texts of a check's end that console mode prints and saves, shared by the check itself
// and by --show-report so that both print the same thing for the same report.

#include "diagnostic_records/json_text.h"
#include "diagnostic_records/records.h"
#include "veltric_core/wording.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace veltric {

// (title, body) of a run that ended without a report: the "could not finish" notice for
// `audience`, then "Diagnostic error: ..." when the run left an error text.
std::pair<std::string, std::string> unfinished_verdict(const std::optional<std::string>& error,
                                                       Audience audience);

// The title, an empty line, the body and a final line break: the verdict file's text
// without its heading.
std::string printed_verdict(const std::string& title, const std::string& body);

// The closing paragraph of a verdict in the terminal, which has no "Info for geeks" button:
// the command that prints the technical text. `program` is how the user started this
// program; `file` the report file as the user named it, or absent for the last kept report,
// whose place `kept` then names on a line of its own.
std::string details_paragraph(const std::string& program, const std::optional<std::string>& file,
                              const std::filesystem::path& kept);

// A terminal's verdict body (plain_report's for the terminal, or unfinished_verdict's) with
// `details`, when not empty, as a paragraph of its own at its end.
std::string terminal_body(const std::string& body, const std::string& details);

// One line for after the verdict when the report's limitations say the system did not grant
// a raised priority or realtime scheduling; empty otherwise.
std::string realtime_hint(const diagnostic::CalibrationReport& report);

// What the terminal prints after a check's verdict, each part followed by "\n" and preceded by
// a blank line: the findings of what to try first, then the realtime hint unless a finding
// already says how to allow realtime scheduling, then the headroom line. Empty when there is
// none of them.
std::string after_verdict_text(const diagnostic::CalibrationReport& report);

// Every text of a finished check's outcome, built once from what the run left; the console
// then only prints and saves them.
struct CheckTexts {
    std::optional<diagnostic::CalibrationReport> report; // none: the run left no report
    std::string report_file;                             // report_file_text
    std::string title;                                   // the terminal's verdict
    std::string body;                                    // ... without its details paragraph
    std::string after_verdict;                           // after_verdict_text, or empty
    std::string verdict_file; // the window's "Save report" file, word for word
    std::string technical;    // the technical text, as "Info for geeks" shows it

    bool passed() const;
    // What the terminal prints: the verdict with `details` (details_paragraph's, or empty) as
    // its last paragraph, then after_verdict.
    std::string printed(const std::string& details) const;
};

// The texts of a run that left `result` (the worker's report or nothing), `error` and the
// system facts `system` captured at its start.
CheckTexts check_texts(const std::optional<diagnostic::Json>& result,
                       const std::optional<std::string>& error,
                       const std::optional<diagnostic::SystemInfo>& system);

} // namespace veltric
