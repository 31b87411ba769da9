#pragma once
// `veltric --show-report FILE [--technical | --chart OUT]`: the verdict (or the technical
// text) of a saved report, as the console run printed it, and with --chart its picture.

#include "veltric/console/options.h"
#include "veltric_core/read_report.h"

#include <string>

namespace veltric {

// Prints the text, of the last kept report when the command names no file; `program` is how
// the user started this program, for the command the verdict ends with. A missing,
// unreadable or non-object file is a message on the error stream and CONSOLE_USAGE. A chart
// that cannot be drawn (no report in the file, or not written) is one and CONSOLE_NOT_PASSED.
// Otherwise returns 0.
int show_report(const ShowReportCommand& command, const std::string& program);

} // namespace veltric
