#pragma once
// The texts console mode prints as the outcome of a run, shared by the check itself and by
// --show-report so that both print the same thing for the same report.

#include "diagnostic_core/json_text.h"
#include "diagnostic_core/records.h"
#include "veltric/core/wording.h"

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

} // namespace veltric
