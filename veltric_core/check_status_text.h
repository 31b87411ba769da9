#pragma once
// The words of a check's status while it runs, the same in the window's status line and the
// terminal's.

#include <string>

namespace veltric {

// The window's status text before the first progress record.
inline constexpr const char* GETTING_READY = "Getting your music test ready\u2026";

// e.g. "Replaying 192 notes in large chords… · 7 trials done · 1:23 of about 2–3 min".
std::string status_text(const std::string& progress, int trials_done, double elapsed_seconds);

} // namespace veltric
