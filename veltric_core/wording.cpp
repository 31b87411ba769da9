/*
 * Words the status line, the verdict and the technical report from typed records. plain_report and
 * technical_report each gather their pieces in a vector and join them last, paragraphs with an
 * empty line between them and technical lines with a single break. The verdict rests on
 * report_passed, and a failed one gets its reasons from failure_reasons. The technical report
 * reads the received document twice over: as it arrived, for the printed JSON, and in typed form,
 * for the lines derived from it.
 */
#include "veltric_core/wording.h"

#include "base/join_text.h"
#include "diagnostic_records/pass_rule.h"
#include "diagnostic_records/received_report.h"
#include "diagnostic_records/trial_ladder.h"
#include "platform/platform_texts.h"
#include "veltric_core/headroom_text.h"
#include "veltric_core/latency_text.h"
#include "veltric_core/program.h"
#include "veltric_core/why_text.h"

#include <string_view>
#include <vector>

namespace veltric {

using diagnostic::CalibrationReport;
using diagnostic::Json;
using diagnostic::Stage;
using diagnostic::SystemInfo;
using diagnostic::TrialRecord;

namespace {

// Also the note count that the status line falls back on when a progress record has none.
constexpr int PASSING_NOTES = diagnostic::PASSING_NOTES;
// Taken from the end of the ladder, so the texts that name the limit follow a change to it.
constexpr int HIGHEST_NOTES = diagnostic::NOTE_LADDER.back(); // the largest the calibration tries
// Bytes in 1024 * 1024 * 1024, the divisor for the memory line.
constexpr double GIB = 1073741824.0;

// The reasons of a failed verdict, in their fixed order; every trial counts, whatever its
// stage and whether it passed.
std::vector<std::string> failure_reasons(const CalibrationReport& report) {
    // The flags gather over all trials before a reason is written, so a problem seen in ten trials
    // still gives one bullet. One trial that opened the driver is enough to drop the speaker
    // reason; a report without trials therefore gives that reason.
    bool driver_opened = false;
    bool late = false;
    bool busy = false;
    bool callback_failed = false;
    for (const TrialRecord& trial : report.trials) {
        driver_opened = driver_opened || trial.driver_open;
        late = late || trial.late_callback_gaps != 0;
        // Reaching a limit exactly already counts as busy. A missing 99th percentile counts as 0
        // here, which leaves the decision to the worst block.
        busy = busy || trial.render_worst_budget_percent.value >= diagnostic::MAX_WORST_PERCENT ||
               trial.render_p99_budget_percent.value_or(0.0) >= diagnostic::MAX_P99_PERCENT;
        callback_failed = callback_failed || !trial.callback_errors.empty();
    }
    std::vector<std::string> reasons;
    if (!driver_opened) {
        reasons.emplace_back("We could not use your selected speakers or headphones.");
    }
    if (late) {
        reasons.emplace_back("Your computer sometimes kept the music waiting.");
    }
    if (busy) {
        reasons.emplace_back("Your computer had too little spare time to keep up comfortably.");
    }
    if (callback_failed) {
        reasons.emplace_back("Something went wrong while creating the test sounds.");
    }
    // A report can fail without any of the flags above, for instance when its trials were clean
    // but too few notes were reached. This fallback keeps the bullet list from being empty.
    if (reasons.empty()) {
        reasons.emplace_back("Your computer did not pass our final check with " +
                             std::to_string(PASSING_NOTES) + " notes playing together.");
    }
    return reasons;
}

// A count that the facility may not know: decimal, or "?".
std::string count_or_unknown(const std::optional<int>& count) {
    return count ? std::to_string(*count) : "?";
}

} // namespace

std::string plain_progress(const diagnostic::ProgressRecord& item) {
    const std::string notes = std::to_string(item.notes.value_or(PASSING_NOTES));
    // The stage decides first, and the record's text is consulted only when none of these four
    // stages applies.
    if (item.stage == Stage::sustain) {
        return "Holding " + notes + " notes together…";
    }
    if (item.stage == Stage::polyphony) {
        return "Replaying " + notes + " notes in large chords…";
    }
    if (item.stage == Stage::confirmation) {
        return "Making sure the result is reliable…";
    }
    if (item.stage == Stage::buffer) {
        return "Checking smooth music playback…";
    }
    // The latency run is recognised by its exact progress text, so the constant and the sender's
    // text have to stay the same. A record without text does not match and gets the general line
    // below.
    if (item.text == diagnostic::LATENCY_PROGRESS) {
        return "Timing the delay from key to sound: you will hear 20 short clicks…";
    }
    return "Getting the test sounds ready…";
}

// Both the wording of the verdict and CheckTexts::passed ask here, so the words and the outcome
// cannot disagree.
bool report_passed(const CalibrationReport& report) {
    return diagnostic::passed_check(report);
}

std::string unfinished_text(Audience audience) {
    std::string text = "The test stopped before it could give you a result. Check your speakers "
                       "or headphones and try again.\n\nNo settings were changed.";
    // Only the window has the button this sentence names. It continues the last paragraph and does
    // not open a new one.
    if (audience == Audience::window) {
        text += " Choose Info for geeks if you need the error details.";
    }
    return text;
}

std::pair<std::string, std::string> plain_report(const CalibrationReport& report,
                                                 Audience audience) {
    // These are two different results: tested is the count reached with repeated chords, held the
    // count reached with sustained notes.
    const int tested = report.tested_note_capacity;
    const int held = report.sustained_note_capacity;
    const bool ceiling = report.note_capacity_is_ceiling;
    const bool passed = report_passed(report);

    std::string title;
    std::vector<std::string> paragraphs;
    if (passed) {
        title = "Great news! Your computer passed.";
        paragraphs.push_back("Your computer played " + std::to_string(held) +
                             " notes together in our held-note test.");
        paragraphs.push_back("It also handled " + std::to_string(tested) +
                             " notes at once when we played large chords again and again. This "
                             "is the tougher part of the test.");
        // Either sign is enough: the held notes reached the top of the ladder, or the report
        // itself marks its capacity as limited by the check.
        if (held == HIGHEST_NOTES || ceiling) {
            paragraphs.push_back(std::to_string(HIGHEST_NOTES) +
                                 " notes is the highest number we check. Passing that stage "
                                 "means your computer may be able to handle more.");
        }
        paragraphs.emplace_back(
            "These results give you an idea of what to expect from Orvalis with the sounds and "
            "music used in this test. Different sounds, songs and other programs running on "
            "your computer can change the result.");
    } else {
        title = "Hmm… we might have a problem.";
        paragraphs.emplace_back("We could not give your computer a passing result because:");
        std::vector<std::string> bullets;
        for (const auto& reason : failure_reasons(report)) {
            bullets.push_back("• " + reason);
        }
        // The bullets are joined with single breaks into one paragraph, since the final join would
        // otherwise put an empty line between them.
        paragraphs.push_back(base::join_text(bullets, "\n"));
        paragraphs.emplace_back("Close other busy programs, check your speakers or headphones, "
                                "and try again. Orvalis may still work with simpler music or "
                                "different sounds.");
    }
    paragraphs.emplace_back("This short test is a guide, not a promise. It does not measure the "
                            "delay you hear when playing a key.");
    paragraphs.emplace_back("No settings have been changed. Your results stay on your computer.");
    // Has to stay the last paragraph added, because the window's verdict is expected to end with
    // it.
    if (audience == Audience::window) {
        paragraphs.emplace_back(DETAILS_IN_WINDOW);
    }
    return {title, base::join_text(paragraphs, "\n\n")};
}

namespace {

// A report's own facts stand even when it gives none (null or another kind: the fallbacks);
// the facts captured by the caller only fill in for a report without them.
SystemInfo facts_to_show(const std::optional<diagnostic::ReceivedReport>& received,
                         const std::optional<SystemInfo>& system) {
    // The pointer separates a missing member from one that is null. A null member still sets it,
    // so from_json supplies the fallbacks and the caller's facts are not mixed in. It points into
    // received, which outlives its use here.
    const Json* reported = nullptr;
    if (received) {
        if (const auto it = received->document.find(diagnostic::SYSTEM_INFO_MEMBER);
            it != received->document.end()) {
            reported = &*it;
        }
    }
    return reported ? SystemInfo::from_json(*reported) : system.value_or(SystemInfo{});
}

// The machine, then what the check plays and what its figures mean.
std::vector<std::string> machine_and_method_lines(const SystemInfo& facts) {
    // Converted before dividing, so that the fraction survives: 8589934592 bytes give 8.0, and
    // 12884901888 give 12.0.
    const double ram = static_cast<double>(facts.ram_total_bytes) / GIB;
    // Label, settings sentence and caveat differ by platform, so they are fetched and not written
    // out here.
    const platform::PlatformTexts& texts = platform::platform_texts();
    // An empty string in this list becomes a blank line once the caller joins it.
    return {
        // Not `std::string(...) + VERSION`: GCC 12 warns falsely (-Warray-bounds) on that.
        "Orvalis Veltric " + std::string(VERSION),
        "CPU: " + facts.cpu_model,
        "RAM: " + diagnostic::format_fixed(ram, 1) + " GB usable",
        "Cores: " + count_or_unknown(facts.physical_cores) + " physical / " +
            count_or_unknown(facts.logical_processors) + " logical",
        texts.system_label + facts.os,
        "Architecture: " + facts.architecture,
        "",
        "Method: the Orvalis synthesis/sequencer engine at 44.1 kHz, eight parts, reverb and "
        "chorus, an original 512 MiB four-layer reference SoundFont, and separate held-note and "
        "rapid-retrigger tests up to " +
            std::to_string(HIGHEST_NOTES) + " MIDI notes. " + std::string(texts.settings_sentence),
        "",
        "The note count is a measured result for this workload, not a universal maximum. Sample "
        "voices differ from MIDI notes. " +
            std::string(texts.conversion_caveat) +
            " Audible dropouts and acoustic latency are not measured.",
    };
}

// The report as it was captured, then what the texts read from it, each after a blank line.
void add_measurements(std::vector<std::string>& lines, const diagnostic::ReceivedReport& received) {
    lines.emplace_back("");
    lines.emplace_back("Captured measurements:");
    // Printed from the document and not from the typed record, so members that the record does not
    // know still appear.
    lines.push_back(diagnostic::to_pretty_json(received.document));
    // This section and the two after it are optional. Each brings its own blank line, so a missing
    // one leaves no gap.
    if (const std::string why = technical_why_text(received.typed); !why.empty()) {
        lines.emplace_back("");
        lines.push_back(why);
    }
    if (const std::string headroom = headroom_line(received.typed); !headroom.empty()) {
        lines.emplace_back("");
        lines.push_back(headroom);
    }
    if (const auto latency = report_latency_line(received.typed)) {
        lines.emplace_back("");
        lines.push_back(*latency);
    }
}

} // namespace

std::string technical_report(const std::optional<Json>& report,
                             const std::optional<SystemInfo>& system,
                             const std::optional<std::string>& error) {
    // Without a usable report the text still holds the machine and the method, and the error if
    // there is one.
    const std::optional<diagnostic::ReceivedReport> received = diagnostic::received_report(report);
    std::vector<std::string> lines = machine_and_method_lines(facts_to_show(received, system));
    // The error stands before the measurements, where the long JSON cannot push it out of sight.
    // Both may be present in one text.
    if (error && !error->empty()) {
        lines.emplace_back("");
        lines.push_back("Diagnostic error: " + *error);
    }
    if (received) {
        add_measurements(lines, *received);
    }
    return base::join_text(lines, "\n");
}

} // namespace veltric
