#include "diagnostic_core/progress_log.h"

#include "platform/file_append.h"

namespace diagnostic {

std::optional<std::filesystem::path> PROGRESS_PATH;

namespace {
// A log that an append left ending in a fragment it could not cut off. The next record then
// starts with a line end, so the fragment becomes one broken line that readers skip instead
// of a prefix that spoils the record. The worker's main thread appends, and once the stall
// watch's thread does (trial.cpp), for the last record before it ends the process: the main
// thread is then blocked in the watched call and cannot append beside it.
std::optional<std::filesystem::path> fragment_in;
} // namespace

Json make_record(const std::string& kind, Fields fields) {
    Json record = Json::object();
    record[KIND_MEMBER] = kind;
    for (const auto& [name, value] : fields)
        record[name] = value;
    return record;
}

std::string encode_record_line(const Json& record) {
    return to_log_json(record) + platform::text_line_end();
}

void emit_record(const Json& record) {
    if (!PROGRESS_PATH)
        throw std::runtime_error("The progress log path is not set");
    const std::string line = encode_record_line(record);
    const bool after_fragment = fragment_in == PROGRESS_PATH;
    try {
        platform::append_to_file(*PROGRESS_PATH,
                                 after_fragment ? platform::text_line_end() + line : line);
    } catch (const platform::AppendError& failure) {
        if (failure.fragment_left())
            fragment_in = PROGRESS_PATH;
        throw;
    }
    if (after_fragment)
        fragment_in.reset();
}

void emit(const std::string& kind, Fields fields) {
    emit_record(make_record(kind, fields));
}

void emit_progress(const ProgressRecord& progress) {
    emit_record(progress.to_json());
}

void emit_trial(const TrialRecord& trial) {
    emit(KIND_TRIAL, {{TRIAL_MEMBER, trial.to_json()}});
}

void emit_result(const CalibrationReport& report) {
    emit(KIND_RESULT, {{REPORT_MEMBER, report.to_json()}});
}

void emit_error(const std::string& text) {
    emit(KIND_ERROR, {{TEXT_MEMBER, text}});
}

} // namespace diagnostic
