#pragma once
// The arithmetic of the key-to-sound measurement, apart from any driver: finding a note's
// onset in what the monitor plays back, and the figures over the notes.

#include "diagnostic_records/latency_records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// A sample above this magnitude (-60 dBFS) is sound. Far above what a resampler's ringing or
// a volume's rounding leaves in silence, far below the note's first milliseconds.
inline constexpr float ONSET_LEVEL = 1e-3F;
// The quiet an onset on the monitor must follow, so that the end of one note is never the
// start of the next.
inline constexpr double ONSET_QUIET_SECONDS = 0.02;

// The onsets in the blocks the monitor hands back, in order.
class OnsetFinder {
public:
    explicit OnsetFinder(int sample_rate) : rate_(sample_rate) {}

    struct Onset {
        double played_at = 0.0;      // monotonic seconds
        double device_seconds = 0.0; // what the device reported for that block
    };

    // One block: per frame its largest magnitude, and when its first frame plays.
    void add(const float* peaks, std::size_t frames, double first_played_at, double device_seconds);
    // The first onset that plays at or after `since`.
    std::optional<Onset> first_since(double since) const;
    // Whether the newest frames have been quiet for `seconds` (false before any block).
    bool quiet_for(double seconds) const;

private:
    int rate_;
    std::size_t quiet_frames_ = 0;
    bool heard_any_ = false; // a block has come: quiet before it is not known
    std::vector<Onset> onsets_;
};

// One note, in monotonic seconds.
struct NoteTiming {
    double key_at = 0.0;   // the key was pressed (the note-on was sent)
    double ours_at = 0.0;  // its first sample in our callback's output: callback start + frames
    double heard_at = 0.0; // the server plays that sample
    // The part of heard_at - ours_at the device reports; none where the server's figure holds it.
    std::optional<double> device_seconds;
};

// The figures of `notes` (at least one): the medians of each part and of the whole, the whole's
// least and most, in milliseconds rounded to 0.01.
LatencyRecord summarise_latency(const std::vector<NoteTiming>& notes, int buffer,
                                std::optional<int> periods, const std::string& through);

} // namespace diagnostic
