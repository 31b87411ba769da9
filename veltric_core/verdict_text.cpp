/*
 * Builds the texts that end a console check out of verdicts, hints and reports worded elsewhere.
 * check_texts is the centre: it first turns the raw result into a typed report, because the
 * verdict, the part after it and the passed state all depend on whether that report exists. A run
 * without one gets the unfinished notice instead. The details paragraph joins only when printed is
 * called, so the stored body stays without it.
 */
#include "veltric_core/verdict_text.h"

#include "diagnostic_records/received_report.h"
#include "diagnostic_records/why_records.h"
#include "veltric_core/headroom_text.h"
#include "veltric_core/latency_text.h"
#include "veltric_core/report_files.h"
#include "veltric_core/shell_quote.h"
#include "veltric_core/why_text.h"
#include "veltric_core/wording.h"

#include <algorithm>
#include <tuple>

namespace veltric {

using diagnostic::Json;

std::pair<std::string, std::string> unfinished_verdict(const std::optional<std::string>& error,
                                                       Audience audience) {
    std::string body = unfinished_text(audience);
    if (error && !error->empty()) {
        body += "\n\nDiagnostic error: " + *error;
    }
    return {UNFINISHED_TITLE, body};
}

std::string printed_verdict(const std::string& title, const std::string& body) {
    return title + "\n\n" + body + "\n";
}

std::string details_paragraph(const std::string& program, const std::optional<std::string>& file,
                              const std::filesystem::path& kept) {
    // The program and the file both go through shell_quoted because they are part of a command
    // line. The kept path below is only read, so it is added as it is.
    std::string text =
        "For details about your computer and the measurements, run: " + shell_quoted(program) +
        " --show-report";
    if (file) {
        return text + " " + shell_quoted(*file) + " --technical";
    }
    return text + " --technical\nThe report is kept in " + kept.string();
}

std::string terminal_body(const std::string& body, const std::string& details) {
    return details.empty() ? body : body + "\n\n" + details;
}

std::string realtime_hint(const diagnostic::CalibrationReport& report) {
    for (const std::string& item : report.limitations) {
        // Either limitation is enough, and the first match returns, so a report with both still
        // gives one hint.
        if (item == diagnostic::PRIORITY_NOT_RAISED || item == diagnostic::AUDIO_NOT_REALTIME) {
            return "Hint: realtime scheduling was not permitted. Allowing it (the audio group's "
                   "rtprio and memlock limits, or rtkit) often lets audio run with smaller "
                   "buffers.";
        }
    }
    return {};
}

std::string after_verdict_text(const diagnostic::CalibrationReport& report) {
    std::string text;
    // A printed verdict ends with a single line break, so the "\n" in front of each part is what
    // makes the blank line.
    if (const std::string findings = findings_text(report); !findings.empty()) {
        text += "\n" + findings + "\n";
    }
    // A finding of this kind already covers realtime scheduling, so the shorter hint would repeat
    // it. A report without a why record counts as not having the finding.
    const bool realtime_found =
        report.why && std::ranges::any_of(report.why->findings, [](const auto& finding) {
            return finding.kind == diagnostic::FINDING_NO_REALTIME;
        });
    if (const std::string hint = realtime_hint(report); !hint.empty() && !realtime_found) {
        text += "\n" + hint + "\n";
    }
    if (const std::string headroom = headroom_line(report); !headroom.empty()) {
        text += "\n" + headroom + "\n";
    }
    if (const std::optional<std::string> latency = report_latency_line(report)) {
        text += "\n" + *latency + "\n";
    }
    return text;
}

bool CheckTexts::passed() const {
    return report && report_passed(*report);
}

std::string CheckTexts::printed(const std::string& details) const {
    return printed_verdict(title, terminal_body(body, details)) + after_verdict;
}

CheckTexts check_texts(const std::optional<Json>& result, const std::optional<std::string>& error,
                       const std::optional<diagnostic::SystemInfo>& system) {
    CheckTexts texts;
    if (auto received = diagnostic::received_report(result)) {
        // Moving is possible because received is not read again; technical_report below works from
        // result itself.
        texts.report = std::move(received->typed);
    }
    // Reads texts.report at the moment of the call, so the report must be stored before the first
    // use.
    const auto verdict_for = [&](Audience audience) {
        return texts.report ? plain_report(*texts.report, audience)
                            : unfinished_verdict(error, audience);
    };
    texts.report_file = report_file_text(result, error);
    std::tie(texts.title, texts.body) = verdict_for(Audience::terminal);
    if (texts.report) {
        texts.after_verdict = after_verdict_text(*texts.report);
    }
    // The saved verdict carries the window's wording, so the verdict is built a second time for
    // that audience.
    const auto [window_title, window_body] = verdict_for(Audience::window);
    texts.verdict_file = verdict_file_text(window_title, window_body);
    texts.technical = technical_report(result, system, error);
    return texts;
}

} // namespace veltric
