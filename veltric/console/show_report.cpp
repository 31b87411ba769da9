#include "veltric/console/show_report.h"

#include "veltric/capture_modes.h"
#include "veltric/console/verdict_text.h"
#include "veltric/shell/wording.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace veltric {

using diagnostic::Json;

SavedOutcome saved_outcome(const Json& document) {
    const auto kind = document.find("kind");
    if (kind != document.end() && *kind == "result") {
        const auto report = document.find("report");
        if (report == document.end() || !report->is_object()) {
            throw std::runtime_error("a \"result\" record without a report object");
        }
        return {*report, std::nullopt};
    }
    // The form --json and result.json take when a run ended without a report.
    if (document.size() == 1 && document.contains("error")) {
        const Json& error = document["error"];
        if (error.is_string()) {
            return {std::nullopt, error.get<std::string>()};
        }
        if (error.is_null()) {
            return {};
        }
    }
    return {document, std::nullopt};
}

int show_report(const ShowReportCommand& command) {
    Json document;
    SavedOutcome outcome;
    try {
        document = read_report_file(QString::fromStdString(command.file));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltric: %s\n", error.what());
        return CONSOLE_USAGE;
    }
    try {
        outcome = saved_outcome(document);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltric: The report file %s holds %s\n", command.file.c_str(),
                     error.what());
        return CONSOLE_USAGE;
    }
    std::string text;
    if (command.technical) {
        text = technical_report(outcome.report, std::nullopt, outcome.error) + "\n";
    } else {
        const auto [title, body] =
            outcome.report ? plain_report(*outcome.report) : unfinished_verdict(outcome.error);
        text = printed_verdict(title, body);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace veltric
