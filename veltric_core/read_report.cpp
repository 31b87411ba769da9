#include "veltric_core/read_report.h"

#include "base/errno_error.h"
#include "base/utf8.h"
#include "diagnostic_records/records.h"
#include "platform/path_text.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace veltric {

using diagnostic::Json;

namespace {

// Arguments are UTF-8 text; a name that is not names no file rather than another one (as on
// Windows, path_text.h), and the messages that quote it stay UTF-8.
std::string as_utf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        base::append_utf8(out, base::next_code_point(text, i).value_or(U'\uFFFD'));
    }
    return out;
}

[[noreturn]] void cannot_read(const std::string& name, const std::string& reason) {
    throw std::runtime_error("cannot read the report file " + name + ": " + reason);
}

// errno right after a failed open or read; a stream that failed without one was cut short.
[[noreturn]] void cannot_read_errno(const std::string& name) {
    cannot_read(name, base::errno_text(errno != 0 ? errno : EIO));
}

// The whole file; errno is read at once after the failed call: the stream says nothing else
// about why.
std::string file_bytes(const std::string& name) {
    if (name.empty()) {
        cannot_read(name, "No file name specified");
    }
    const std::filesystem::path path = platform::path_from_utf8(name);
    std::error_code ignored;
    // A folder opens for reading on Linux and fails only on its first read.
    if (std::filesystem::is_directory(path, ignored)) {
        cannot_read(name, "file to open is a directory");
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cannot_read_errno(name);
    }
    try {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            cannot_read_errno(name);
        }
        return bytes;
    } catch (const std::ios_base::failure&) {
        // The stream's buffer throws when a read fails (an I/O error).
        cannot_read_errno(name);
    }
}

} // namespace

Json read_report_file(std::string_view path) {
    const std::string name = as_utf8(path);
    const std::string bytes = file_bytes(name);
    Json report = Json::parse(bytes, nullptr, false);
    if (report.is_discarded()) {
        throw std::runtime_error("the report file " + name + " does not hold valid JSON");
    }
    if (!report.is_object()) {
        throw NotAReportError("the report file " + name +
                              " does not hold a report (a JSON object)");
    }
    return report;
}

SavedOutcome saved_outcome(const diagnostic::Json& document) {
    const auto kind = document.find(diagnostic::KIND_MEMBER);
    if (kind != document.end() && *kind == diagnostic::KIND_RESULT) {
        const auto report = document.find(diagnostic::REPORT_MEMBER);
        if (report == document.end() || !report->is_object()) {
            throw std::runtime_error("a \"result\" record without a report object");
        }
        return {*report, std::nullopt};
    }
    // The form --json and result.json take when a run ended without a report.
    if (document.size() == 1 && document.contains("error")) {
        const diagnostic::Json& error = document["error"];
        if (error.is_string()) {
            return {std::nullopt, error.get<std::string>()};
        }
        if (error.is_null()) {
            return {};
        }
    }
    return {document, std::nullopt};
}

} // namespace veltric
