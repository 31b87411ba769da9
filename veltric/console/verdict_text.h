#pragma once
// The texts console mode prints as the outcome of a run, shared by the check itself and by
// --show-report so that both print the same thing for the same report.

#include <optional>
#include <string>
#include <utility>

namespace veltric {

// (title, body) of a run that ended without a report: the window's "could not finish"
// notice, then "Diagnostic error: ..." when the run left an error text.
std::pair<std::string, std::string> unfinished_verdict(const std::optional<std::string>& error);

// The title, an empty line, the body and a final line break: the verdict file's text
// without its heading.
std::string printed_verdict(const std::string& title, const std::string& body);

} // namespace veltric
