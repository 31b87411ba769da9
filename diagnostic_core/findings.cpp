/*
 * Turns the measurements of a check's failed trials into a short ranked list of plain-language
 * findings. findings_for collects the indexes of the trials that failed with the driver open, then
 * hands them to four judges: busy programs, missing realtime priority, power saving and host
 * steal. Each judge appends candidates to one shared list, or returns without adding anything when
 * its evidence is absent. A candidate carries its finished text and the number of failed trials it
 * explains, which decides its rank and share once all four have run. The judges do not read each
 * other's results, but their calling order settles ties.
 */
#include "diagnostic_core/findings.h"

#include "base/join_text.h"
#include "diagnostic_core/program_blame.h"
#include "diagnostic_records/pass_rule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace diagnostic {
namespace {
// Named apart from the other files' helpers, which a unity build puts in the same unit.
namespace why_findings {

// Pairs the record to be reported with what only the ranking needs. The judges enter the record's
// explained_share as 0.0; findings_for fills it in after sorting.
struct FindingCandidate {
    FindingRecord record;
    int explained = 0; // failed trials
    // A program busy on the audio thread's own processor: ahead of every other finding.
    bool first = false;
};

// Rounds to a whole number, halves away from zero: 27.5 reads "28 %".
std::string percent(double value) {
    return std::to_string(std::lround(value)) + " %";
}

// A program's use in words: a share of one core, or cores when it kept several busy.
std::string cores(double core_percent) {
    // The limit follows the rounding in percent: 99.4 still reads "99 % of one processor core",
    // while 99.5 would round up to a full 100 % and is told in cores instead, as 250 is with "2.5
    // processor cores".
    if (core_percent < 99.5) {
        return percent(core_percent) + " of one processor core";
    }
    return format_fixed(core_percent / 100.0, 1) + " processor cores";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// "during 3 of the 5 failed trials", for a phrase that follows a statement.
std::string during(int count, int failed) {
    // A single failed trial has its own wording, and count is not looked at. Testing it first
    // keeps "all 1 failed trials" from being written below.
    if (failed == 1) {
        return "during the failed trial";
    }
    if (count == failed) {
        return failed == 2 ? "during both failed trials"
                           : "during all " + std::to_string(failed) + " failed trials";
    }
    return "during " + std::to_string(count) + " of the " + std::to_string(failed) +
           " failed trials";
}

// Matches by the record's own trial index, not by its position, so the usage list may skip trials.
// The pointer leads into in.trial_usage and is good only as long as `in` is; null means nothing
// was recorded for that trial.
const TrialUsageRecord* usage_of(const FindingInputs& in, int trial) {
    for (const TrialUsageRecord& usage : in.trial_usage) {
        if (usage.trial == trial) {
            return &usage;
        }
    }
    return nullptr;
}

// The worst callback as a percent of its budget; none when nothing was judged.
std::optional<double> judged(const BudgetPercent& worst) {
    // The marker value counts as "nothing judged" only together with `whole`. A value equal to it
    // without that flag is returned as a measurement.
    if (worst.whole && worst.value == BudgetPercent::nothing_judged().value) {
        return std::nullopt;
    }
    return worst.value;
}

// A program busiest during failed trials: in how many, how busy, and on which processor.
struct BusyProgram {
    // At least 1 in every entry busy_ranked makes, since the entry is created and counted in the
    // same step. The divisions by it in the sort and in busy_evidence rely on that.
    int trials = 0;
    double sum = 0.0;
    double most = 0.0;
    int on_audio_processor = 0; // failed trials, and the processor
    // Means something only while on_audio_processor is above 0; the last such trial in index order
    // sets it.
    int processor = 0;
};

// The programs busiest during a failed trial, each above BUSY_PROGRAM_CORE_PERCENT: the one
// busy during the most failed trials first, among equals the busier.
std::vector<std::pair<std::string, BusyProgram>> busy_ranked(const FindingInputs& in,
                                                             const std::vector<int>& failed) {
    std::map<std::string, BusyProgram> programs;
    for (const int trial : failed) {
        const TrialUsageRecord* usage = usage_of(in, trial);
        // A skipped trial adds to no program, yet it stays in the total of failed trials that the
        // callers measure against. Gaps in the usage data therefore weaken the case against a
        // program rather than strengthen it.
        if (usage == nullptr || !usage->top ||
            usage->top->core_percent < BUSY_PROGRAM_CORE_PERCENT) {
            continue;
        }
        // Programs are told apart by name alone: two processes of the same name, each busiest in a
        // different trial, are added up as one program.
        BusyProgram& busy = programs[usage->top->name];
        ++busy.trials;
        busy.sum += usage->top->core_percent;
        busy.most = std::max(busy.most, usage->top->core_percent);
        if (usage->top_on_audio_processor) {
            ++busy.on_audio_processor;
            busy.processor = *usage->top_on_audio_processor;
        }
    }
    // The map hands the programs over sorted by name, and the stable sort keeps that order among
    // full equals, so the same measurements give the same ranking on each run.
    std::vector<std::pair<std::string, BusyProgram>> ranked(programs.begin(), programs.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second.trials != b.second.trials) {
            return a.second.trials > b.second.trials;
        }
        return a.second.sum / a.second.trials > b.second.sum / b.second.trials;
    });
    return ranked;
}

// The evidence sentence of a busy program out of `total` failed trials.
std::string busy_evidence(const FindingInputs& in, const std::string& name, const BusyProgram& busy,
                          int total, bool on_audio_processor) {
    // The mean covers only the trials in which the program was the busiest. With 60 % and 80 % in
    // two of five failed trials the sentence says 70 % on average during 2 of the 5, at most 80 %.
    const double mean = busy.sum / busy.trials;
    std::string evidence;
    if (on_audio_processor) {
        evidence = "It ran on processor " + std::to_string(busy.processor) +
                   ", the one the audio thread ran on, " + during(busy.on_audio_processor, total) +
                   ". ";
    }
    evidence += quoted(name) + " used " + cores(mean);
    if (busy.trials > 1) {
        evidence +=
            " on average " + during(busy.trials, total) + " (at most " + cores(busy.most) + ").";
    } else {
        evidence += " " + during(busy.trials, total) + ".";
    }
    // The sentence about the whole check appears only when the program is also in the list for the
    // live phases; otherwise the evidence ends with the failed trials.
    for (const ProgramUsageRecord& program : in.live_usage.top) {
        if (program.name == name) {
            evidence += " Over the whole check it used " + cores(program.core_percent) + ".";
        }
    }
    return evidence;
}

void busy_programs(const FindingInputs& in, const std::vector<int>& failed,
                   std::vector<FindingCandidate>& out) {
    const int total = static_cast<int>(failed.size());
    for (const auto& [name, busy] : busy_ranked(in, failed)) {
        // The soak's rule: the busiest during a real share of the failed trials. The trials
        // that passed are no control to compare with, as a soak's quiet seconds are: they
        // asked less of the machine, so a program as busy then may still explain the failures.
        ProgramEvidence blame_evidence;
        blame_evidence.events = total;
        blame_evidence.busiest_at = busy.trials;
        // The same number as busiest_at, because the usage records name only the busiest program
        // of each trial: there is no count of trials in which it was busy but not on top.
        blame_evidence.while_busy = busy.trials;
        // Spread over all failed trials, unlike the mean in the evidence text: 60 % and 80 % in
        // two of five trials give 140 / 5 = 28 % here. A program that was busy in few of the
        // failures thus weighs less.
        blame_evidence.events_core_percent = busy.sum / total;
        blame_evidence.on_audio_processor = busy.on_audio_processor;
        const std::optional<Blame> blame = blame_for(blame_evidence);
        if (!blame) {
            continue;
        }
        const std::string evidence = busy_evidence(in, name, busy, total, blame->audio_processor);
        const int explained = std::max(busy.trials, busy.on_audio_processor);
        // The same program yields one finding, never both: the audio-processor wording wins, and
        // its final `true` sets `first`, which puts it ahead of candidates that explain more
        // trials.
        if (blame->audio_processor) {
            out.push_back({{FINDING_BUSY_PROGRAM,
                            "Another program, " + quoted(name) +
                                ", ran on the audio thread's own processor while the failed "
                                "trials ran.",
                            evidence,
                            "Close " + quoted(name) +
                                " (or keep it off the audio thread's processor) and run the "
                                "check again.",
                            0.0},
                           explained,
                           true});
            continue;
        }
        out.push_back(
            {{FINDING_BUSY_PROGRAM,
              "Another program, " + quoted(name) +
                  ", kept the processor busy while the failed trials ran.",
              evidence,
              "Close " + quoted(name) + " (or stop what it is doing) and run the check again.",
              0.0},
             explained});
    }
}

// How late the failed trials' callbacks were: the trials with a late gap or an overlong
// callback, their late gaps, and the slowest callback among them.
struct Lateness {
    int trials = 0;
    int callbacks = 0;
    std::optional<double> slowest;
};

// The indexes in `failed` must be positions in in.trials, as findings_for builds them; they are
// used without a range check.
Lateness lateness_of(const FindingInputs& in, const std::vector<int>& failed) {
    Lateness late;
    for (const int trial : failed) {
        const TrialRecord& record = in.trials[static_cast<std::size_t>(trial)];
        const auto worst = judged(record.callback_worst_budget_percent);
        // A trial with nothing judged is not overlong, but its late gaps can still make it count
        // as late.
        const bool overlong = worst && *worst >= MAX_WORST_PERCENT;
        if (record.late_callback_gaps == 0 && !overlong) {
            continue;
        }
        ++late.trials;
        late.callbacks += record.late_callback_gaps;
        // The first late trial with a judged callback seeds the maximum; until then `slowest`
        // stays empty and the evidence leaves that detail out.
        if (worst) {
            late.slowest = std::max(late.slowest.value_or(*worst), *worst);
        }
    }
    return late;
}

// What the system says about realtime priority, as clauses, and the steps that would allow it.
struct RealtimeFacts {
    std::vector<std::string> system;
    std::vector<std::string> steps;
};

// Each fact may be unknown, and an unknown one adds neither a clause nor a step. `system` can
// therefore end up empty, while `steps` never does.
RealtimeFacts realtime_facts(const platform::AudioSystemFacts& facts) {
    RealtimeFacts said;
    const auto& rtprio = facts.realtime_priority_limit.value;
    if (rtprio) {
        // A limit that was read but has no soft value means unlimited, which differs from a limit
        // that could not be read.
        said.system.push_back("the realtime priority limit is " +
                              (rtprio->soft ? std::to_string(*rtprio->soft) : "unlimited"));
    }
    if (facts.in_audio_group.value) {
        said.system.push_back(*facts.in_audio_group.value
                                  ? "this user is in the \"audio\" group"
                                  : "this user is not in the \"audio\" group");
        if (!*facts.in_audio_group.value) {
            said.steps.push_back("add yourself to the \"audio\" group (sudo usermod -aG audio "
                                 "$USER) and log in again");
        }
    }
    if (facts.rtkit_running.value) {
        said.system.push_back(*facts.rtkit_running.value ? "rtkit is running"
                                                         : "rtkit is not running");
        if (!*facts.rtkit_running.value) {
            said.steps.push_back("install and start rtkit (sudo apt install rtkit)");
        }
    }
    // Comparing the optional with 0 is true only for a limit that is set and is zero. An unlimited
    // one has no value, compares unequal and leads to no step.
    if (rtprio && rtprio->soft == 0u) {
        said.steps.push_back("allow the \"audio\" group realtime priority with the line "
                             "\"@audio - rtprio 95\" in /etc/security/limits.d/audio.conf");
    }
    // Reached when nothing known about the system stands in the way, for example with the user in
    // the group, rtkit running and a limit of 95. The advice then turns to the sound server, so
    // the remedy text is never left without a step.
    if (said.steps.empty()) {
        said.steps.push_back("check that the sound server may give its clients realtime priority "
                             "(its realtime or RTKit setting)");
    }
    return said;
}

void without_realtime(const FindingInputs& in, const std::vector<int>& failed,
                      std::vector<FindingCandidate>& out) {
    // An unknown state compares unequal to false and returns here too: only a thread known to lack
    // realtime priority can give this finding.
    if (in.audio_thread_realtime != false) {
        return;
    }
    const Lateness late = lateness_of(in, failed);
    // Missing realtime priority alone is no finding; at least one failed trial must also have been
    // late.
    if (late.trials == 0) {
        return;
    }
    std::vector<std::string> details;
    if (late.callbacks > 0) {
        details.push_back(std::to_string(late.callbacks) +
                          (late.callbacks == 1 ? " late callback" : " late callbacks"));
    }
    if (late.slowest) {
        details.push_back("the slowest took " + percent(*late.slowest) + " of its time budget");
    }
    std::string evidence = "The audio thread ran without realtime priority, and it was late " +
                           during(late.trials, static_cast<int>(failed.size())) + " (" +
                           base::join_text(details, ", ") + ").";
    const RealtimeFacts said = realtime_facts(in.facts);
    if (!said.system.empty()) {
        std::string sentence = base::join_text(said.system, ", ", " and ");
        // The clauses begin in lower case so that they can be joined in any combination. The test
        // for an empty list above makes front() valid here.
        sentence.front() = static_cast<char>(std::toupper(sentence.front()));
        evidence += " " + sentence + ".";
    }
    out.push_back({{FINDING_NO_REALTIME,
                    "The audio thread had to wait its turn like any other program, because it "
                    "was not allowed realtime priority.",
                    evidence,
                    "Allow realtime priority for audio: " + base::join_text(said.steps, "; ") +
                        ". Then run the check again.",
                    0.0},
                   late.trials});
}

// The power-saving governors among the processors', with how many processors have each.
std::map<std::string, int> saving_governors(const std::vector<platform::CoreGovernor>& governors) {
    std::map<std::string, int> saving;
    for (const platform::CoreGovernor& core : governors) {
        if (core.governor == "powersave" || core.governor == "conservative") {
            ++saving[core.governor];
        }
    }
    return saving;
}

// The buffer trials' render p99s that were measured (above 0).
std::vector<double> buffer_render_p99s(const std::vector<TrialRecord>& trials) {
    std::vector<double> p99s;
    for (const TrialRecord& trial : trials) {
        // Zero values must stay out: a lowest value of 0 would make any positive value pass the
        // ratio test in power_saving.
        if (trial.stage == Stage::buffer && trial.render_p99_budget_percent &&
            *trial.render_p99_budget_percent > 0.0) {
            p99s.push_back(*trial.render_p99_budget_percent);
        }
    }
    return p99s;
}

void power_saving(const FindingInputs& in, const std::vector<int>& failed,
                  std::vector<FindingCandidate>& out) {
    const auto& governors = in.facts.governors.value;
    if (!governors) {
        return;
    }
    const std::map<std::string, int> saving = saving_governors(*governors);
    if (saving.empty()) {
        return;
    }
    const std::vector<double> p99s = buffer_render_p99s(in.trials);
    // Too few values say little about spread. The check also guarantees that minmax_element below
    // has elements to point at.
    if (static_cast<int>(p99s.size()) < BUFFER_TRIALS_FOR_SPREAD) {
        return;
    }
    const auto [lowest, highest] = std::minmax_element(p99s.begin(), p99s.end());
    // Passed trials count in this spread as well. With 10, 14 and 25 % the limit is 2.0 * 10 = 20
    // and 25 exceeds it; with 10, 14 and 20 % there is no finding, as exactly twice is not enough.
    if (!(*highest > RENDER_SPREAD_RATIO * *lowest)) {
        return;
    }
    // A wide spread matters only if it reached a failure, so this counts the failed buffer trials
    // above the same limit. If the slow trials all passed, the governor explains nothing and no
    // finding is made.
    int slow_failed = 0;
    for (const int trial : failed) {
        const TrialRecord& record = in.trials[static_cast<std::size_t>(trial)];
        if (record.stage == Stage::buffer && record.render_p99_budget_percent &&
            *record.render_p99_budget_percent > RENDER_SPREAD_RATIO * *lowest) {
            ++slow_failed;
        }
    }
    if (slow_failed == 0) {
        return;
    }
    // When processors differ, the text names the saving governor that most of them have. On a tie
    // max_element keeps the first in name order, so "conservative" comes before "powersave".
    const auto most =
        std::max_element(saving.begin(), saving.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const int cores = static_cast<int>(governors->size());
    std::string evidence =
        "The processor's speed setting (governor) is " + quoted(most->first) + " on " +
        (most->second == cores
             ? "every processor"
             : std::to_string(most->second) + " of " + std::to_string(cores) + " processors") +
        ", and the time to compute the sound (99th percentile) varied from " + percent(*lowest) +
        " to " + percent(*highest) + " of the time budget between the buffer trials: more than " +
        "twice as long in the slowest. The slow ones include " +
        (slow_failed == 1 ? "one" : std::to_string(slow_failed)) + " of the " +
        std::to_string(failed.size()) + " failed trials.";
    out.push_back({{FINDING_POWER_SAVING,
                    "The processor saves power by slowing down (" + quoted(most->first) +
                        "), so the sound took much longer to compute in some trials.",
                    evidence,
                    "Let the processor run at full speed while you make music: choose the "
                    "\"performance\" governor (for example: sudo cpupower frequency-set -g "
                    "performance) or a performance power profile, then run the check again.",
                    0.0},
                   slow_failed});
}

void host_steal(const FindingInputs& in, const std::vector<int>& failed,
                std::vector<FindingCandidate>& out) {
    const auto& steal = in.live_usage.steal_percent;
    // The share has to reach the limit over the whole check and again in at least one failed trial
    // below. A host that was busy only while other trials ran is not blamed.
    if (!steal || *steal < HOST_STEAL_PERCENT) {
        return;
    }
    int stolen_trials = 0;
    for (const int trial : failed) {
        const TrialUsageRecord* usage = usage_of(in, trial);
        if (usage != nullptr && usage->steal_percent &&
            *usage->steal_percent >= HOST_STEAL_PERCENT) {
            ++stolen_trials;
        }
    }
    if (stolen_trials == 0) {
        return;
    }
    out.push_back({{FINDING_HOST_STEAL,
                    "This computer is a virtual machine, and its host took processor time "
                    "away from it.",
                    "The host held back " + percent(*steal) +
                        " of the processor time during the check (steal time), and at least " +
                        percent(HOST_STEAL_PERCENT) + " " +
                        during(stolen_trials, static_cast<int>(failed.size())) + ".",
                    "Give the virtual machine processor cores of its own or a less busy host, "
                    "or run the music software on a computer directly.",
                    0.0},
                   stolen_trials});
}

} // namespace why_findings
} // namespace

std::vector<FindingRecord> findings_for(const FindingInputs& inputs) {
    namespace w = why_findings;
    // Only trials that reached the sound output can have been slowed by the machine.
    std::vector<int> failed;
    // The index kept here is the trial's identity from now on: it selects from in.trials and is
    // compared with the `trial` field of the usage records.
    for (std::size_t i = 0; i < inputs.trials.size(); ++i) {
        if (!inputs.trials[i].passed && inputs.trials[i].driver_open) {
            failed.push_back(static_cast<int>(i));
        }
    }
    // Also protects the divisions by the number of failed trials, in busy_programs and in the
    // share below.
    if (failed.empty()) {
        return {};
    }
    std::vector<w::FindingCandidate> candidates;
    w::busy_programs(inputs, failed, candidates);
    w::without_realtime(inputs, failed, candidates);
    w::power_saving(inputs, failed, candidates);
    w::host_steal(inputs, failed, candidates);
    // Among findings that explain as many failed trials, the order above stands: a busy
    // program can be closed at once, the other remedies take longer.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const w::FindingCandidate& a, const w::FindingCandidate& b) {
                         // Compared before the counts: a program on the audio thread's processor
                         // that explains one failed trial still precedes a finding that explains
                         // four.
                         if (a.first != b.first) {
                             return a.first;
                         }
                         return a.explained > b.explained;
                     });
    std::vector<FindingRecord> findings;
    for (w::FindingCandidate& candidate : candidates) {
        // The cut comes after the sort, so what is dropped is what ranks lowest.
        if (findings.size() == MAX_FINDINGS) {
            break;
        }
        // Three of five failed trials give 0.6. One trial may be explained by several findings, so
        // the shares need not add up to 1.
        candidate.record.explained_share = round_to(
            static_cast<double>(candidate.explained) / static_cast<double>(failed.size()), 2);
        findings.push_back(std::move(candidate.record));
    }
    return findings;
}

} // namespace diagnostic
