/*
 * Builds the outcome text of a run without a report, and joins title and body for printing.
 */
#include "veltric/console/verdict_text.h"

#include "veltric/run_supervisor.h"

namespace veltric {

std::pair<std::string, std::string> unfinished_verdict(const std::optional<std::string>& error) {
    std::string body = UNFINISHED_TEXT;
    // An empty error text counts as none, which avoids a label with nothing after it.
    if (error && !error->empty()) {
        body += "\n\nDiagnostic error: " + *error;
    }
    return {UNFINISHED_TITLE, body};
}

std::string printed_verdict(const std::string& title, const std::string& body) {
    return title + "\n\n" + body + "\n";
}

} // namespace veltric
