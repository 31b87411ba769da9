#include "diagnostic_core/progress_log.h"

#include "platform/file_append.h"

namespace diagnostic {

std::optional<std::filesystem::path> PROGRESS_PATH;

Json make_record(const std::string& kind, Fields fields) {
    Json record = Json::object();
    record["kind"] = kind;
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
    platform::append_to_file(*PROGRESS_PATH, encode_record_line(record));
}

void emit(const std::string& kind, Fields fields) {
    emit_record(make_record(kind, fields));
}

} // namespace diagnostic
