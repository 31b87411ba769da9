#pragma once
// The texts of a soak in the terminal: the live status line, and the summary that the run
// prints at its end and --show-report prints again.

#include "diagnostic_records/soak_records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace veltric {

// "1:23", "1:02:03": a time played.
std::string clock_text(double seconds);

// "12 glitches" where none was a near miss, else "3 dropouts, 45 near misses": a near miss
// (diagnostic::is_near_miss) is worded apart from the glitches that kept the music waiting.
std::string glitch_tally_text(std::int64_t glitches, std::int64_t near_misses);

// "40 s", "20 min", "2 h 30 min": a length as the soak's texts give it.
std::string soak_length_text(double seconds);

// "no glitch", "1 glitch", "12 glitches", or glitch_tally_text's words with near misses.
std::string glitch_count_text(std::int64_t count, std::int64_t near_misses = 0);

// "Playing 0:12 of 0:40 · 2046 callbacks · worst 92 % of the budget · 2 glitches, last at 0:11.932"
std::string soak_status_text(const diagnostic::SoakStatusRecord& status);

// The glitches the summary lists, those that matter most, in time order; the report keeps
// them all.
inline constexpr std::size_t SUMMARY_GLITCHES = 20;

// The summary: what played, the glitches with their times and the busiest program then, how
// the programs ranked, realtime, and why the run ended early. Ends with a line break.
std::string soak_summary_text(const diagnostic::SoakReport& report);

// Glitches per hour of play; none for a run too short to tell (under a second played).
std::optional<double> glitches_per_hour(const diagnostic::SoakReport& report);

// Two soaks side by side (glitches per hour, the worst second) and the conclusion for B
// against A, with why: "Better" or "Worse" where their glitches over the seconds played differ
// by the test of two rates (same_rate_p_value below SAME_RATE_LEVEL), else "No clear
// difference". Ends with a line break.
std::string soak_comparison_text(const diagnostic::SoakReport& a, const std::string& a_source,
                                 const diagnostic::SoakReport& b, const std::string& b_source);

// The console exit status a soak's report calls for: 0 without a glitch, 1 with any or when it
// could not finish; a run the user stopped is 130 (CONSOLE_CANCELLED) whatever it found.
int soak_exit_status(const diagnostic::SoakReport& report);

} // namespace veltric
