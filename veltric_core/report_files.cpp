/*
 * Builds the saved forms of a check's report and verdict as strings, and writes such text to disk.
 * The text functions touch no file; the platform's line ending comes in only when write_text_file
 * turns a text into bytes, so callers hand over plain "\n" breaks.
 */
#include "veltric_core/report_files.h"

#include "diagnostic_records/received_report.h"
#include "platform/file_append.h"
#include "platform/whole_file.h"

#include <string_view>

namespace veltric {

using diagnostic::Json;

std::string report_file_text(const std::optional<Json>& result,
                             const std::optional<std::string>& error) {
    if (const auto received = diagnostic::received_report(result)) {
        return diagnostic::to_log_json(received->document);
    }
    // Reached for an absent result and for one that received_report turns down; the "error" key is
    // written either way, null without a message.
    Json content = Json::object();
    content["error"] = error ? Json(*error) : Json(nullptr);
    return diagnostic::to_log_json(content);
}

std::string verdict_file_text(const std::string& title, const std::string& body) {
    return "Orvalis Veltric\n\n" + title + "\n\n" + body;
}

bool write_text_file(const std::filesystem::path& path, const std::string& text,
                     std::string* reason) {
    // Text mode: each "\n" becomes the platform's line ending (CR LF on Windows).
    const std::string_view end = platform::text_line_end();
    std::string bytes;
    if (end == "\n") {
        bytes = text;
    } else {
        bytes.reserve(text.size() + text.size() / 16);
        for (const char c : text) {
            if (c == '\n') {
                bytes.append(end);
            } else {
                bytes.push_back(c);
            }
        }
    }
    // Only a WriteError becomes false, and `reason` stays untouched on success; other exceptions
    // reach the caller.
    try {
        platform::write_whole_file(path, bytes);
        return true;
    } catch (const platform::WriteError& failure) {
        if (reason != nullptr) {
            *reason = failure.reason();
        }
        return false;
    }
}

} // namespace veltric
