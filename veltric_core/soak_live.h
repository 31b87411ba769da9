#pragma once
// A soak as it plays, for the window's live timeline: the worker's once-a-second status
// records gathered into a SoakReport that the soak chart can draw, and the line under it.

#include "diagnostic_records/soak_records.h"

#include <optional>
#include <string>

namespace veltric {

// Adds one status record to `live`: its totals, the seconds that ended (a second told again
// replaces its earlier figures) and its glitches, at most MAX_KEPT_GLITCHES in all.
void add_soak_status(diagnostic::SoakReport& live, const diagnostic::SoakStatusRecord& status);

// The report of a soak whose worker ended without writing one (killed, crashed): what its
// status records held (`live`, as add_soak_status gathered them, with the buffer, notes and
// output it was started with), ended early for `why`, finished at `finished_at` (seconds
// since the Unix epoch). Kept as any soak is, and listed as cut.
diagnostic::SoakReport cut_soak_report(diagnostic::SoakReport live, const std::string& why,
                                       double finished_at);

// "Measuring at buffer 256 with 128 notes · 1:23 so far · 2 glitches, the last at 1:02": the
// soak is measured, never played aloud, so the words promise no sound.
std::string soak_live_text(const diagnostic::SoakReport& live,
                           const std::optional<double>& last_glitch_at);

// "Played 1:23 at buffer 256 with 128 notes: 2 glitches. Kept in the history.", and why it
// ended early when it did. With `not_kept`, REPORT_NOT_KEPT and it instead of "Kept in the
// history.".
std::string soak_ended_text(const diagnostic::SoakReport& report,
                            const std::optional<std::string>& not_kept = std::nullopt);

} // namespace veltric
