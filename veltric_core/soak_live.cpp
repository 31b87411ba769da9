/*
 * Folds a running soak's status records into one SoakReport and words that report while it plays
 * and once it has ended. The caller owns the report and hands it to add_soak_status with each
 * record in turn; cut_soak_report then closes it when the worker left none. Totals are overwritten
 * by each record, while seconds and glitches build up.
 */
#include "veltric_core/soak_live.h"

#include "veltric_core/soak_text.h"
#include "veltric_core/wording.h"

namespace veltric {

void add_soak_status(diagnostic::SoakReport& live, const diagnostic::SoakStatusRecord& status) {
    live.seconds_played = status.seconds_played;
    live.seconds_asked = status.seconds_asked;
    live.callbacks = status.callbacks;
    live.worst_budget_percent = status.worst_budget_percent;
    live.glitch_count = status.glitches;
    live.near_misses = status.near_misses;
    live.buffer = status.buffer;
    live.sample_rate = status.sample_rate;
    for (const diagnostic::SoakSecondRecord& second : status.seconds) {
        // Keeps the seconds in rising order without repeats: after 4 and 5, a second 5 replaces
        // the last entry, 6 is appended and a late 4 is dropped.
        if (live.seconds.empty() || second.second > live.seconds.back().second) {
            live.seconds.push_back(second);
        } else if (second.second == live.seconds.back().second) {
            live.seconds.back() = second;
        }
    }
    for (const diagnostic::SoakGlitchRecord& glitch : status.new_glitches) {
        // A glitch past the cap is still in glitch_count, which comes from the status record and
        // not from this list.
        if (live.glitches.size() == diagnostic::MAX_KEPT_GLITCHES) {
            break;
        }
        live.glitches.push_back(glitch);
    }
    // Follows from the two counts, so it also holds when the status counted a glitch that no
    // record listed.
    live.glitch_list_cut = static_cast<std::size_t>(live.glitch_count) > live.glitches.size();
}

diagnostic::SoakReport cut_soak_report(diagnostic::SoakReport live, const std::string& why,
                                       double finished_at) {
    live.ended_early = why;
    live.finished_at = finished_at;
    // As the worker's own report chooses it: the second with the slowest callback.
    double worst = -1.0;
    // Starting below zero lets a second at 0 % be chosen. Seconds without callbacks are passed
    // over, and among equals the earliest stays.
    for (const diagnostic::SoakSecondRecord& second : live.seconds) {
        if (second.callbacks > 0 && second.worst_budget_percent > worst) {
            worst = second.worst_budget_percent;
            live.worst_second = second.second;
        }
    }
    return live;
}

std::string soak_live_text(const diagnostic::SoakReport& live,
                           const std::optional<double>& last_glitch_at) {
    std::string text = "Measuring at buffer " + std::to_string(live.buffer) + " with " +
                       std::to_string(live.notes) + " notes \u00b7 " +
                       clock_text(live.seconds_played) + " so far \u00b7 ";
    text += glitch_count_text(live.glitch_count, diagnostic::near_miss_count(live));
    if (live.glitch_count > 0 && last_glitch_at) {
        text += ", the last at " + clock_text(*last_glitch_at);
    }
    return text;
}

std::string soak_ended_text(const diagnostic::SoakReport& report,
                            const std::optional<std::string>& not_kept) {
    std::string text =
        "Played " + clock_text(report.seconds_played) + " at buffer " +
        std::to_string(report.buffer) + " with " + std::to_string(report.notes) +
        " notes: " + glitch_count_text(report.glitch_count, diagnostic::near_miss_count(report)) +
        ". " + (not_kept ? REPORT_NOT_KEPT + *not_kept + "." : "Kept in the history.");
    if (report.ended_early) {
        text += " " + *report.ended_early;
    }
    return text;
}

} // namespace veltric
