#pragma once
// The words the user reads: the live status line, the verdict and the technical report.
// Pure functions without Qt (the console mode prints the same texts). They never fail: the
// records they take hold the fallbacks of every member a received record lacked. Texts use
// "\n" as line break, end without one and hold the typographic characters as UTF-8.

#include "diagnostic_records/records.h"

#include <optional>
#include <string>
#include <utility>

namespace veltric {

// Who reads a verdict: the window, which shows the details under "Info for geeks", or the
// terminal, which names a command for them in a paragraph of its own.
enum class Audience { window, terminal };

// The last paragraph of every verdict in the window: where it shows the details.
inline constexpr const char* DETAILS_IN_WINDOW =
    "For details about your computer and the measurements, choose Info for geeks.";

// What a front says when a finished run could not be kept (in the history, as the last
// report), before the system's reason: "The report could not be kept: No space left on
// device". A console run then ends as one that did not pass: nobody may think it kept.
inline constexpr const char* REPORT_NOT_KEPT = "The report could not be kept: ";

// The notice of a run that ended without a report (worker error, crash, or no start).
inline constexpr const char* UNFINISHED_TITLE = "The test could not finish";
// Its text; the window's ends by pointing at the details it can show.
std::string unfinished_text(Audience audience = Audience::window);

// One status line for a "progress" record (its stage, and its notes, 32 when it has none),
// e.g. "Replaying 192 notes in large chords…".
std::string plain_progress(const diagnostic::ProgressRecord& item);

// The verdict for a finished calibration report: (title, body). Passed when the report holds
// a recommendation and a tested capacity of at least 32; otherwise the body lists every
// reason found in the trials as "• " bullets.
// The window's body ends with DETAILS_IN_WINDOW, the terminal's without it.
std::pair<std::string, std::string> plain_report(const diagnostic::CalibrationReport& report,
                                                 Audience audience = Audience::window);

// The rule behind plain_report's verdict: a recommendation and a tested capacity of at least
// 32 (the console mode's exit status follows it).
bool report_passed(const diagnostic::CalibrationReport& report);

// The "Info for geeks" text: system facts (from the report's "system_info", else `system`),
// the method and caveats, "Diagnostic error: ..." when `error` is given and not empty, and
// the whole report as indented JSON when `report` is given and not empty. The report stays
// the document as it was received: the text shows it member for member, in its own order,
// members of other versions included.
std::string technical_report(const std::optional<diagnostic::Json>& report = std::nullopt,
                             const std::optional<diagnostic::SystemInfo>& system = std::nullopt,
                             const std::optional<std::string>& error = std::nullopt);

} // namespace veltric
