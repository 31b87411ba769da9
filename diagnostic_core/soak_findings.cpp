#include "diagnostic_core/soak_findings.h"

#include "diagnostic_core/findings.h"
#include "diagnostic_core/realtime_grant.h"

#include <algorithm>
#include <cmath>

namespace diagnostic {

namespace {

std::string percent_words(double percent) {
    return std::to_string(static_cast<long long>(std::llround(percent))) + " %";
}

// "it was the busiest other program at 2 of the 4 glitches"; a run's single glitch, the usual
// one of a run that a moment's stop interrupted, is told as one.
std::string busiest_at_words(std::ptrdiff_t named, std::size_t glitches) {
    if (glitches == 1) {
        return named == 1 ? "it was the busiest other program at the one glitch"
                          : "it was not the busiest other program at the one glitch";
    }
    return "it was the busiest other program at " + std::to_string(named) + " of the " +
           std::to_string(glitches) + " glitches";
}

// The program ranked first, when it was busy in the glitch seconds and busier than elsewhere.
std::optional<FindingRecord> busy_program(const SoakReport& report) {
    if (report.glitches.empty() || report.programs.empty()) {
        return std::nullopt;
    }
    const SoakProgramRecord& program = report.programs.front();
    if (program.glitch_seconds_core_percent < BUSY_PROGRAM_CORE_PERCENT ||
        program.glitch_seconds_core_percent <= program.other_seconds_core_percent) {
        return std::nullopt;
    }
    const auto named = std::count_if(
        report.glitches.begin(), report.glitches.end(),
        [&program](const SoakGlitchRecord& g) { return g.busiest_program == program.name; });
    FindingRecord finding;
    finding.kind = FINDING_BUSY_PROGRAM;
    finding.what = "Another program, " + program.name + ", was busy when the glitches happened.";
    finding.evidence = "It used " + percent_words(program.glitch_seconds_core_percent) +
                       " of a core on average in the seconds with glitches and " +
                       percent_words(program.other_seconds_core_percent) + " in the others; " +
                       busiest_at_words(named, report.glitches.size()) + ".";
    finding.change = "Close " + program.name + " while you play, or play at a larger buffer.";
    finding.explained_share =
        static_cast<double>(named) / static_cast<double>(report.glitches.size());
    return finding;
}

std::optional<FindingRecord> host_steal(const SoakReport& report) {
    double steal = 0.0;
    int seconds = 0;
    for (const SoakSecondRecord& second : report.seconds) {
        if (second.glitches > 0 && second.steal_percent) {
            steal += *second.steal_percent;
            ++seconds;
        }
    }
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
    finding.explained_share = 1.0;
    return finding;
}

} // namespace

std::vector<FindingRecord> soak_findings(const SoakReport& report,
                                         const std::optional<platform::ThreadScheduling>& thread,
                                         const platform::AudioSystemFacts& facts,
                                         std::optional<bool> jack_server_realtime) {
    std::vector<FindingRecord> findings;
    const auto late =
        std::count_if(report.glitches.begin(), report.glitches.end(),
                      [](const SoakGlitchRecord& g) { return g.kind == GLITCH_LATE_GAP; });
    for (auto finding : {busy_program(report), host_steal(report),
                         realtime_refused_finding(thread, facts, late,
                                                  static_cast<std::int64_t>(report.glitches.size()),
                                                  jack_server_realtime)}) {
        if (finding) {
            findings.push_back(std::move(*finding));
        }
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const FindingRecord& a, const FindingRecord& b) {
                         return a.explained_share > b.explained_share;
                     });
    if (findings.size() > MAX_FINDINGS) {
        findings.resize(MAX_FINDINGS);
    }
    return findings;
}

} // namespace diagnostic
