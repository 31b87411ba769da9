/*
 * Settles a soak's buffer first and its notes second, because the notes taken from a kept check
 * depend on the buffer, then writes a sentence giving the reasons. last_kept_check searches the
 * history for both soak_plan and last_kept_buffer. keep_playing_plan needs only the one report and
 * leaves the first line empty.
 */
#include "veltric_core/soak_plan.h"

#include "diagnostic_records/records.h"
#include "diagnostic_records/soak_records.h"
#include "veltric_core/soak_choice.h"
#include "veltric_core/soak_text.h"

namespace veltric {

namespace {

// The newest kept check that recommended a buffer.
struct KeptCheck {
    diagnostic::CalibrationReport report;
    std::string when;

    std::optional<int> held_at(int buffer) const { return soak_notes_held_at(report, buffer); }
};

// Stops at the first match, which is the newest given the history's order. A check without a
// recommendation is passed over for an older one, so a returned KeptCheck has its recommendation
// set and callers read it without testing.
std::optional<KeptCheck> last_kept_check(const std::vector<HistoryEntry>& history) {
    for (const HistoryEntry& entry : history) {
        // Soaks are kept in the same history and must be skipped before the document is read as a
        // CalibrationReport.
        if (!entry.report || diagnostic::is_soak_document(*entry.report)) {
            continue;
        }
        auto report = diagnostic::CalibrationReport::from_json(*entry.report);
        if (report.recommendation) {
            return KeptCheck{std::move(report), entry.when_local};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<KeptBuffer> last_kept_buffer(const std::vector<HistoryEntry>& history) {
    const std::optional<KeptCheck> kept = last_kept_check(history);
    if (!kept) {
        return std::nullopt;
    }
    return KeptBuffer{kept->report.recommendation->period_size, kept->when};
}

SoakPlan soak_plan(const SoakAsk& ask, const std::vector<HistoryEntry>& history,
                   std::optional<int> server_buffer, bool graph_quantum) {
    SoakPlan plan;
    const bool buffer_set = ask.buffer || server_buffer;
    // With both buffer and notes settled by the caller, the history is not searched and no report
    // is parsed.
    const std::optional<KeptCheck> kept =
        buffer_set && ask.notes ? std::nullopt : last_kept_check(history);
    std::string buffer_why;
    std::string notes_why;
    // The server's buffer wins even over one asked for.
    if (server_buffer) {
        plan.buffer = *server_buffer;
        buffer_why = "the JACK server's buffer";
    } else if (ask.buffer) {
        plan.buffer = *ask.buffer;
        buffer_why = "the buffer as asked";
    } else if (kept) {
        plan.buffer = kept->report.recommendation->period_size;
        buffer_why = "the buffer the last kept check (" + kept->when + ") recommended";
    } else {
        plan.buffer = SOAK_DEFAULT_BUFFER;
        buffer_why = "the default buffer, as no kept check recommends one";
    }
    // Looked up at the buffer chosen above, not the recommended one: if the check recommended 256
    // and the server runs at 512, only a passed sustain trial at 512 gives notes, else the default
    // is used.
    const std::optional<int> held = kept ? kept->held_at(plan.buffer) : std::nullopt;
    if (ask.notes) {
        plan.notes = *ask.notes;
        notes_why = "the notes as asked";
    } else if (held) {
        plan.notes = *held;
        notes_why =
            buffer_set ? "the notes that check held at that buffer" : "the notes it held there";
    } else {
        plan.notes = SOAK_DEFAULT_NOTES;
        notes_why = kept ? "the default notes, as that check held none at this buffer"
                         : "the default notes";
    }
    const double seconds = ask.seconds;
    if (server_buffer && graph_quantum) {
        // The buffer played is known only once callbacks come: the status line tells it.
        plan.first_line =
            "Playing for " + soak_length_text(seconds) + " with " + std::to_string(plan.notes) +
            " notes: the JACK server announces buffer " + std::to_string(plan.buffer) +
            "; it plays at the graph's quantum, which the status line shows; " + notes_why + ".\n";
        return plan;
    }
    plan.first_line = "Playing for " + soak_length_text(seconds) + " at buffer " +
                      std::to_string(plan.buffer) + " with " + std::to_string(plan.notes) +
                      " notes: " + buffer_why + ", " + notes_why + ".\n";
    return plan;
}

SoakPlan keep_playing_plan(const diagnostic::CalibrationReport& report) {
    SoakPlan plan;
    // Without a recommendation the plan keeps its default buffer, and the notes are looked up
    // there.
    if (report.recommendation) {
        plan.buffer = report.recommendation->period_size;
    }
    plan.notes = soak_notes_held_at(report, plan.buffer).value_or(SOAK_DEFAULT_NOTES);
    return plan;
}

} // namespace veltric
