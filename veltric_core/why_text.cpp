/*
 * Turns the report's why record into two texts that share a heading: findings_text gives the
 * findings alone, and technical_why_text puts the measurements behind them first. Both collect
 * lines in a vector and join them at the end, so neither text ends with a line break and the
 * caller adds its own. add_findings serves both and differs only in the indent. A report without a
 * why record yields an empty string, which callers take as a sign to leave the section out.
 */
#include "veltric_core/why_text.h"

#include "base/join_text.h"
#include "base/number_text.h"
#include "diagnostic_records/why_records.h"

#include <cstddef>
#include <string>
#include <vector>

namespace veltric {
namespace {
// Named apart from the other files' helpers, which a unity build puts in the same unit.
namespace why_words {

using diagnostic::CalibrationReport;
using diagnostic::FindingRecord;
using diagnostic::ProgramUsageRecord;
using diagnostic::TrialRecord;

std::string share_text(double value) {
    return base::percent_text(value, 1);
}

// Shares of programs are stated against one core, not the whole machine, and the words say so to
// keep them apart from the steal and pressure shares.
std::string of_a_core(double core_percent) {
    return share_text(core_percent) + " of one core";
}

std::string program_text(const ProgramUsageRecord& program) {
    std::string text = "\"" + program.name + "\"";
    if (program.processes > 1) {
        text += " (" + std::to_string(program.processes) + " processes)";
    }
    return text + ": " + of_a_core(program.core_percent);
}

// The index counts from 0 and the text from 1: index 2 with 256 samples and 32 notes reads "Trial
// 3 (..., 256 samples, 32 notes)". An index beyond the list leaves just the number, and a trial
// without a stage shows "?" in its place.
std::string trial_text(int index, const std::vector<TrialRecord>& trials) {
    std::string text = "Trial " + std::to_string(index + 1);
    if (index >= 0 && static_cast<std::size_t>(index) < trials.size()) {
        const TrialRecord& trial = trials[static_cast<std::size_t>(index)];
        text += " (" + std::string(trial.stage ? diagnostic::stage_name(*trial.stage) : "?") +
                ", " + std::to_string(trial.period_size) + " samples, " +
                std::to_string(trial.test_notes) + " notes)";
    }
    return text;
}

void add_findings(std::vector<std::string>& lines, const std::vector<FindingRecord>& findings,
                  const std::string& indent) {
    // The numbers follow the order in the record; nothing is sorted here. The three extra spaces
    // below line up with the text after "1. ".
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const FindingRecord& finding = findings[i];
        lines.push_back(indent + std::to_string(i + 1) + ". " + finding.what);
        lines.push_back(indent + "   Evidence: " + finding.evidence);
        lines.push_back(indent + "   What to change: " + finding.change);
    }
}

} // namespace why_words
} // namespace

using namespace why_words;

std::string findings_text(const CalibrationReport& report) {
    if (!report.why || report.why->findings.empty()) {
        return {};
    }
    // One operand has to be a std::string, since two character pointers cannot be added.
    std::vector<std::string> lines{WHY_HEADING + std::string(":")};
    add_findings(lines, report.why->findings, "");
    return base::join_text(lines, "\n");
}

namespace {
namespace why_words {

// The technical text's parts, each appended to `lines`: the other programs over the live
// phases, the failed trials one by one, and the audio system's facts.
void add_other_programs(std::vector<std::string>& lines, const diagnostic::UsageRecord& usage) {
    lines.push_back("Other programs during the live phases (" +
                    diagnostic::format_fixed(usage.seconds, 1) + " s):");
    // An empty list gets a line of its own, and the total below is still printed.
    if (usage.top.empty()) {
        lines.emplace_back("  none used the processor");
    }
    for (const ProgramUsageRecord& program : usage.top) {
        lines.push_back("  " + program_text(program));
    }
    lines.push_back("  All other programs together: " + of_a_core(usage.others_core_percent));
    // The steal and pressure figures are optional. A missing one drops its line, so that an
    // unknown value is not read as zero.
    if (usage.steal_percent) {
        lines.push_back("  Taken by the virtual machine's host (steal): " +
                        share_text(*usage.steal_percent) + " of the processor time");
    }
    if (usage.cpu_pressure_percent) {
        lines.push_back("  Some task waited for a processor (pressure): " +
                        share_text(*usage.cpu_pressure_percent) + " of the time");
    }
}

void add_failed_trials(std::vector<std::string>& lines, const diagnostic::WhyRecord& why,
                       const std::vector<TrialRecord>& trials) {
    lines.emplace_back("Failed trials, and whether another program was busy:");
    if (why.trial_usage.empty()) {
        lines.emplace_back("  none failed at the audio output");
    }
    for (const diagnostic::TrialUsageRecord& trial : why.trial_usage) {
        // The record holds an index into the report's trials, so both must come from the same
        // report.
        std::string line = "  " + trial_text(trial.trial, trials) + ": ";
        // There are three cases: a busiest program at or above the limit is called busy, one below
        // it is named but not blamed, and with no program at all the line says so.
        if (trial.top && trial.top->core_percent >= diagnostic::BUSY_PROGRAM_CORE_PERCENT) {
            line += "busy, " + program_text(*trial.top);
        } else if (trial.top) {
            line += "no other program was busy (the busiest, " + program_text(*trial.top) + ")";
        } else {
            line += "no other program used the processor";
        }
        // The sound system is mentioned only when it used some processor time, while the share of
        // all others closes each line.
        if (trial.sound_system_core_percent > 0.0) {
            line += "; the sound system " + of_a_core(trial.sound_system_core_percent);
        }
        lines.push_back(line + "; all others " + of_a_core(trial.others_core_percent));
    }
}

void add_audio_system(std::vector<std::string>& lines, const diagnostic::WhyRecord& why) {
    lines.emplace_back("The audio system:");
    for (const diagnostic::SystemFactRecord& fact : why.audio_system) {
        lines.push_back("  " + fact.name + ": " + fact.value + " (" + fact.source + ")");
    }
    // This is an optional yes or no, so the first test asks whether the value is known and the
    // second reads it. Swapping them would read an absent value.
    lines.push_back("  The audio thread had realtime scheduling: " +
                    std::string(!why.audio_thread_realtime   ? "unknown"
                                : *why.audio_thread_realtime ? "yes"
                                                             : "no"));
}

} // namespace why_words
} // namespace

std::string technical_why_text(const CalibrationReport& report) {
    if (!report.why) {
        return {};
    }
    const diagnostic::WhyRecord& why = *report.why;
    std::vector<std::string> lines{std::string(WHY_HEADING) + ":", ""};
    add_other_programs(lines, why.other_programs);
    lines.emplace_back("");
    add_failed_trials(lines, why, report.trials);
    lines.emplace_back("");
    add_audio_system(lines, why);
    lines.emplace_back("");
    if (why.findings.empty()) {
        lines.emplace_back("Findings: none (nothing this check measured points to a cause)");
    } else {
        // The heading promises an order that add_findings takes over from the record, so whoever
        // fills the record has to sort it.
        lines.emplace_back("Findings, the one that explains the most failed trials first:");
        add_findings(lines, why.findings, "  ");
    }
    return base::join_text(lines, "\n");
}

} // namespace veltric
