/*
 * Weighs the evidence on one program and gives the largest share of the events it can explain, or
 * none below the floor. Comparing its load with and without the events decides which counts may
 * speak for it.
 */
#include "diagnostic_core/program_blame.h"

#include "diagnostic_records/why_records.h"

#include <algorithm>

namespace diagnostic {

std::optional<Blame> blame_for(const ProgramEvidence& e) {
    if (e.events <= 0) {
        return std::nullopt;
    }
    const auto share = [&e](std::int64_t count) {
        return std::clamp(static_cast<double>(count) / static_cast<double>(e.events), 0.0, 1.0);
    };
    Blame blame;
    if (e.others_core_percent) {
        const double others = *e.others_core_percent;
        // All three must hold: 255 against 171 fails the ratio, as 1.5 * 171 is 256.5.
        blame.clearly_busier = e.events_core_percent >= BUSY_PROGRAM_CORE_PERCENT &&
                               e.events_core_percent >= CLEARLY_BUSIER_RATIO * others &&
                               e.events_core_percent - others >= BUSY_PROGRAM_CORE_PERCENT;
    }
    // As busy without the events as with them, its being the busiest at them says nothing.
    const double busiest = blame.clearly_busier == false ? 0.0 : share(e.busiest_at);
    // With nothing to compare, clearly_busier is unset: busiest_at still counts, while_busy does
    // not.
    const double busy = blame.clearly_busier == true ? share(e.while_busy) : 0.0;
    blame.share = std::max(busiest, busy);
    // This count holds even for a program as busy without the events.
    if (const double shared = share(e.on_audio_processor); shared >= EXPLAINED_SHARE_FLOOR) {
        blame.audio_processor = true;
        blame.share = std::max(blame.share, shared);
    }
    if (!blame.audio_processor && blame.share < EXPLAINED_SHARE_FLOOR) {
        return std::nullopt;
    }
    return blame;
}

} // namespace diagnostic
