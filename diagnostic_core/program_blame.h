#pragma once
// When another program is to blame: the one rule of a soak's findings and a check's. A program
// is a finding only when it explains a real share of the glitches (or of the failed trials):
// it was the busiest other program at them, or it was clearly busier while they happened than
// otherwise. A program as busy without them explains nothing, however often it was the busiest;
// one that was busy on the audio thread's own processor took that thread's time directly.

#include <cstdint>
#include <optional>

namespace diagnostic {

// A program is a finding only from this share of the glitches (or failed trials). From runs:
// the programs wrongly blamed explained none (0 of 27 glitches in a JACK soak whose glitches
// all came from two 0.3 s stops of the worker, 0 of 3 in a 10 s soak, 0 of 101 in a 40 s JACK
// soak refused realtime beside a bursting program on another processor), the bursty program
// rightly blamed explained 149 of 158 (94 %), and one bursting on the audio thread's processor
// beside a machine busy compiling was busy there at 36 of 129 (28 %). A quarter is far above
// none and still names a program that explains a part beside another cause.
inline constexpr double EXPLAINED_SHARE_FLOOR = 0.25;
// Clearly busier while the glitches happened: this many times as busy as otherwise, and by at
// least BUSY_PROGRAM_CORE_PERCENT of a core. From runs on a machine busy compiling: the
// compiler at 882 against 807 % (x1.09) was the busiest at 44 of 45 glitches that two stops of
// the worker and the load on the server caused, a constant busy loop at 100 against 99 %, a
// program bursting at a rhythm of its own at 40 against 25 % (+15 points), other copies of
// this program busy with runs of their own at 255 against 171 % (x1.49, yet the busiest at 119
// of 129 glitches): none caused them.
inline constexpr double CLEARLY_BUSIER_RATIO = 1.5;

// What was measured of one program, over a run's glitches or a check's failed trials (the
// events); seconds stand for trials in a check.
struct ProgramEvidence {
    std::int64_t events = 0;
    std::int64_t busiest_at = 0;      // events at which it was the busiest other program, and busy
    std::int64_t while_busy = 0;      // events in the seconds in which it was busy
    double events_core_percent = 0.0; // its mean in the seconds with events
    // Its mean in the seconds without; none when every second had events.
    std::optional<double> others_core_percent;
    // Events in the seconds in which it was busy on the audio thread's processor.
    std::int64_t on_audio_processor = 0;
};

struct Blame {
    double share = 0.0; // of the events it explains, 0 to 1
    // Explained by its running on the audio thread's processor: that evidence ranks first.
    bool audio_processor = false;
    // Whether it was clearly busier with the events than without; none: nothing to compare.
    std::optional<bool> clearly_busier;
};

// None when it explains less than EXPLAINED_SHARE_FLOOR of the events.
std::optional<Blame> blame_for(const ProgramEvidence& evidence);

} // namespace diagnostic
