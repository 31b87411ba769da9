#pragma once
// The worker's side of the progress log: one JSON object per line, appended and never read.

#include "diagnostic_records/records.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace diagnostic {

// The worker's log path: set once by worker mode before the calibration starts.
extern std::optional<std::filesystem::path> PROGRESS_PATH;

using Fields = std::initializer_list<std::pair<const char*, Json>>;

// Builds {"kind": kind, fields...} in that order.
Json make_record(const std::string& kind, Fields fields);

// Appends one record to PROGRESS_PATH: open, one write of the whole line, close.
// Throws std::runtime_error with the file system's message when it cannot. A failed append
// leaves the log in step: it ends with a whole line, or the next record starts a new one.
void emit(const std::string& kind, Fields fields);
void emit_record(const Json& record);

// The four kinds of record, each with its content.
void emit_progress(const ProgressRecord& progress);
void emit_trial(const TrialRecord& trial);
void emit_result(const CalibrationReport& report);
void emit_error(const std::string& text);

// The encoded line as emit writes it, line end included (CR LF on Windows).
std::string encode_record_line(const Json& record);

} // namespace diagnostic
