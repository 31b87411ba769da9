#include "veltric_core/report_files.h"

#include "diagnostic_records/received_report.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace veltric {

using diagnostic::Json;

std::string report_file_text(const std::optional<Json>& result,
                             const std::optional<std::string>& error) {
    if (const auto received = diagnostic::received_report(result)) {
        return diagnostic::to_log_json(received->document);
    }
    Json content = Json::object();
    content["error"] = error ? Json(*error) : Json(nullptr);
    return diagnostic::to_log_json(content);
}

std::string verdict_file_text(const std::string& title, const std::string& body) {
    return "Orvalis Veltric\n\n" + title + "\n\n" + body;
}

bool write_text_file(const std::filesystem::path& path, const std::string& text,
                     std::string* reason) {
    // errno is read at once after the failed call: the stream sets nothing else to say why.
    const auto failed = [reason] {
        if (reason != nullptr) {
            *reason = std::generic_category().message(errno);
        }
        return false;
    };
    errno = 0;
    // Text mode: each "\n" becomes the platform's line ending (CR LF on Windows).
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) {
        return failed();
    }
    if (!file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush()) {
        return failed();
    }
    file.close();
    if (!file) {
        return failed();
    }
    return true;
}

} // namespace veltric
