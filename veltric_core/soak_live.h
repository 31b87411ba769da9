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

// "Measuring at buffer 256 with 128 notes · 1:23 so far · 2 glitches, the last at 1:02": the
// soak is measured, never played aloud, so the words promise no sound.
std::string soak_live_text(const diagnostic::SoakReport& live,
                           const std::optional<double>& last_glitch_at);

// "Played 1:23 at buffer 256 with 128 notes: 2 glitches. Kept in the history.", and why it
// ended early when it did.
std::string soak_ended_text(const diagnostic::SoakReport& report);

} // namespace veltric
