#pragma once
// What a soak plays: the buffer and notes asked for, else those of the newest kept check, else
// the defaults; and the first line that says which and why. The one rule for the terminal's
// soak and the window's keep-playing button.

#include "diagnostic_records/records.h"
#include "veltric_core/history_entry.h"

#include <optional>
#include <string>
#include <vector>

namespace veltric {

// The defaults when none is kept: 256 frames, 128 notes.
inline constexpr int SOAK_DEFAULT_BUFFER = 256;
inline constexpr int SOAK_DEFAULT_NOTES = 128;

// What a soak plays, and the first line that says why.
struct SoakPlan {
    int buffer = SOAK_DEFAULT_BUFFER;
    int notes = SOAK_DEFAULT_NOTES;
    std::string first_line;
};

// What was asked for: the length (for the first line), and the buffer and notes when given.
struct SoakAsk {
    double seconds = 0.0;
    std::optional<int> buffer;
    std::optional<int> notes;
};

// The buffer and notes for `ask`: as asked, else the newest kept check's recommended buffer
// and the most notes it held there, else the defaults. `history` newest first. Through JACK
// the buffer is the server's, `server_buffer`; PipeWire's JACK (`graph_quantum`) announces one
// buffer and plays at its graph's quantum, which the first line says and the status line shows.
SoakPlan soak_plan(const SoakAsk& ask, const std::vector<HistoryEntry>& history,
                   std::optional<int> server_buffer = std::nullopt, bool graph_quantum = false);

// The buffer the newest kept check recommended, and when that check ran (local time); none
// when no kept check recommends one. `history` newest first.
struct KeptBuffer {
    int buffer = 0;
    std::string when;
};
std::optional<KeptBuffer> last_kept_buffer(const std::vector<HistoryEntry>& history);

// What the window's Keep playing plays after `report`, a check that recommended a buffer: that
// buffer and the most notes the check held there, else the default notes.
SoakPlan keep_playing_plan(const diagnostic::CalibrationReport& report);

} // namespace veltric
