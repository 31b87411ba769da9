/*
 * Turns a finished soak report into a short ranked list of likely causes. Busy programs, host
 * steal and refused realtime are judged separately, and each judgement may yield nothing.
 * soak_findings then merges them: programs on the audio thread's own processor lead in the order
 * the report ranked them, everything else follows by the share of glitches it explains, and the
 * tail is cut. The report is only read and nothing is kept between calls.
 */
#include "diagnostic_core/soak_findings.h"

#include "diagnostic_core/findings.h"
#include "diagnostic_core/program_blame.h"
#include "diagnostic_core/realtime_grant.h"
#include "diagnostic_records/records.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace diagnostic {

namespace {

// Rounds to a whole percent, halves away from zero: 12.5 becomes "13 %" and 0.4 becomes "0 %".
std::string percent_words(double percent) {
    return std::to_string(static_cast<long long>(std::llround(percent))) + " %";
}

// "it was the busiest other program at 2 of the 4 glitches"; a run's single glitch, the usual
// one of a run that a moment's stop interrupted, is told as one.
std::string busiest_at_words(std::ptrdiff_t named, std::size_t glitches) {
    // Zero glitches do not reach this point, because busy_programs returns early on an empty list.
    if (glitches == 1) {
        return named == 1 ? "it was the busiest other program at the one glitch"
                          : "it was not the busiest other program at the one glitch";
    }
    return "it was the busiest other program at " + std::to_string(named) + " of the " +
           std::to_string(glitches) + " glitches";
}

std::string count_of_glitches(std::int64_t count, std::size_t glitches) {
    // With a single glitch, a count other than 1 is worded as none.
    if (glitches == 1) {
        return count == 1 ? "the one glitch" : "none of the one glitch";
    }
    return std::to_string(count) + " of the " + std::to_string(glitches) + " glitches";
}

// A finding together with the fact soak_findings orders by, so that the order does not depend on
// the wording of the record.
struct ProgramFinding {
    FindingRecord record;
    bool audio_processor = false;
};

// Each ranked program that explains a real share of the glitches (program_blame.h).
std::vector<ProgramFinding> busy_programs(const SoakReport& report) {
    std::vector<ProgramFinding> found;
    if (report.glitches.empty()) {
        return found;
    }
    const std::size_t glitches = report.glitches.size();
    for (const SoakProgramRecord& program : report.programs) {
        // Counts the glitches where this program was both the busiest one and busy enough to
        // matter. Being the busiest on a nearly idle machine is no evidence, so the threshold
        // applies too, and a glitch without a usage reading counts as 0 % of a core.
        const auto named = std::count_if(
            report.glitches.begin(), report.glitches.end(), [&program](const SoakGlitchRecord& g) {
                return g.busiest_program == program.name &&
                       g.busiest_core_percent.value_or(0.0) >= BUSY_PROGRAM_CORE_PERCENT;
            });
        ProgramEvidence evidence;
        evidence.events = static_cast<std::int64_t>(glitches);
        evidence.busiest_at = named;
        // This count and the one for the audio processor may be absent from a report; absent is
        // taken as no glitches, which adds no evidence against the program.
        evidence.while_busy = program.glitches_while_busy.value_or(0);
        evidence.events_core_percent = program.glitch_seconds_core_percent;
        evidence.others_core_percent = program.other_seconds_core_percent;
        evidence.on_audio_processor = program.glitches_on_audio_processor.value_or(0);
        const std::optional<Blame> blame = blame_for(evidence);
        // No blame means the evidence is too weak for a finding, so the program is left out
        // altogether, not listed with a low share.
        if (!blame) {
            continue;
        }
        FindingRecord finding;
        finding.kind = FINDING_BUSY_PROGRAM;
        // Starts in lower case because the first branch below puts it in the middle of a sentence;
        // the other branch opens with it and raises the first letter.
        std::string used = "it used " + percent_words(program.glitch_seconds_core_percent) +
                           " of a core on average in the seconds with glitches";
        // The comparison figure is missing when no second free of glitches was read, and the words
        // then say so instead of showing 0 %, which would look like a strong contrast.
        used +=
            program.other_seconds_core_percent
                ? " and " + percent_words(*program.other_seconds_core_percent) + " in the others"
                : ", and every second had glitches, so there is nothing to compare against";
        const std::string busiest = busiest_at_words(named, glitches);
        // Both conditions are needed: the blame picks this wording, and the processor number must
        // be present before it is dereferenced below.
        if (blame->audio_processor && program.audio_processor) {
            const std::string cpu = std::to_string(*program.audio_processor);
            finding.what = "Another program, " + program.name +
                           ", ran on the audio thread's own processor when the glitches happened.";
            finding.evidence = "It was busy on processor " + cpu +
                               ", the one the audio thread ran on, in the seconds of " +
                               count_of_glitches(evidence.on_audio_processor, glitches) + "; " +
                               used + "; " + busiest + ".";
            finding.change = "Close " + program.name +
                             " while you play, or keep it off the audio thread's processor.";
        } else {
            finding.what =
                "Another program, " + program.name + ", was busy when the glitches happened.";
            used.front() = 'I';
            finding.evidence = used + "; " + busiest + ".";
            finding.change =
                "Close " + program.name + " while you play, or play at a larger buffer.";
        }
        // The later sort compares these rounded shares, so 0.504 and 0.496 both become 0.5 and
        // keep their earlier order.
        finding.explained_share = round_to(blame->share, 2);
        found.push_back({std::move(finding), blame->audio_processor});
    }
    return found;
}

std::optional<FindingRecord> host_steal(const SoakReport& report) {
    double steal = 0.0;
    int seconds = 0;
    for (const SoakSecondRecord& second : report.seconds) {
        // Seconds without a steal reading are left out of the sum and of the divisor, so they do
        // not dilute the mean: readings of 10 and 20 in two of three glitch seconds give 15, not
        // 10.
        if (second.glitches > 0 && second.steal_percent) {
            steal += *second.steal_percent;
            ++seconds;
        }
    }
    // The test for zero comes first and guards the division.
    if (seconds == 0 || steal / seconds < HOST_STEAL_PERCENT) {
        return std::nullopt;
    }
    FindingRecord finding;
    finding.kind = FINDING_HOST_STEAL;
    finding.what = "The host of this virtual machine took processor time when the glitches "
                   "happened.";
    finding.evidence = "Steal time was " + percent_words(steal / seconds) + " on average in the " +
                       std::to_string(seconds) + " seconds with glitches.";
    finding.change = "Give the virtual machine dedicated processors, or play on the host.";
    // Steal is not matched to single glitches, so the share is fixed and not computed; at 1.0 it
    // sorts ahead of any finding with a smaller share.
    finding.explained_share = 1.0;
    return finding;
}

} // namespace

std::vector<FindingRecord> soak_findings(const SoakReport& report,
                                         const std::optional<platform::ThreadScheduling>& thread,
                                         const platform::AudioSystemFacts& facts,
                                         const std::optional<JackServerRealtime>& jack_server) {
    std::vector<ProgramFinding> programs = busy_programs(report);
    // A program on the audio thread's own processor took that thread's time: it comes first.
    std::stable_sort(programs.begin(), programs.end(),
                     [](const ProgramFinding& a, const ProgramFinding& b) {
                         // Only the flag is compared; the stable sort leaves programs with the
                         // same flag in the order of the report.
                         return a.audio_processor && !b.audio_processor;
                     });
    std::vector<FindingRecord> first;
    std::vector<FindingRecord> findings;
    // The leading programs are held apart so that the sort by share below cannot move them behind
    // a finding with a larger share.
    for (ProgramFinding& program : programs) {
        (program.audio_processor ? first : findings).push_back(std::move(program.record));
    }
    const auto late =
        std::count_if(report.glitches.begin(), report.glitches.end(),
                      [](const SoakGlitchRecord& g) { return g.kind == GlitchKind::late_gap; });
    // The elements of a braced list are const, so each is copied into finding; moving the record
    // out of that copy is then possible. The program findings are already in the list, so they
    // stay ahead of these two when shares are equal.
    for (auto finding : {host_steal(report),
                         realtime_refused_finding(thread, facts, late,
                                                  static_cast<std::int64_t>(report.glitches.size()),
                                                  jack_server)}) {
        if (finding) {
            findings.push_back(std::move(*finding));
        }
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const FindingRecord& a, const FindingRecord& b) {
                         return a.explained_share > b.explained_share;
                     });
    findings.insert(findings.begin(), std::make_move_iterator(first.begin()),
                    std::make_move_iterator(first.end()));
    // The cut comes after the leading programs are put in front, so what drops off first is the
    // finding with the smallest share.
    if (findings.size() > MAX_FINDINGS) {
        findings.resize(MAX_FINDINGS);
    }
    return findings;
}

} // namespace diagnostic
