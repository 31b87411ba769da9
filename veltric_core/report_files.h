#pragma once
// The files of a finished check: the file form of its report (the window's and the console's
// --json file, the kept last report, the history) and the verdict file of "Save report", and
// the one way they are written.

#include "diagnostic_records/json_text.h"

#include <filesystem>
#include <optional>
#include <string>

namespace veltric {

// The report's file form: the report when `result` holds a non-empty one, else
// {"error": error-or-null}; progress-log encoding, no line break after it.
std::string report_file_text(const std::optional<diagnostic::Json>& result,
                             const std::optional<std::string>& error);

// The verdict file's text: "Orvalis Veltric", an empty line, the title, an empty line, the
// body, and no final line break.
std::string verdict_file_text(const std::string& title, const std::string& body);

// Writes `text` (UTF-8, "\n" line breaks, which become the platform's) to `path` whole or not
// at all (platform::write_whole_file). Returns false when it could not, the old file left as
// it was, with the system's reason in `reason` when one is given.
bool write_text_file(const std::filesystem::path& path, const std::string& text,
                     std::string* reason = nullptr);

} // namespace veltric
