#pragma once
// The unattended capture modes of window mode: "--smoke DIR", "--smoke-cancel DIR",
// "--preview IMAGE", "--report-preview REPORT IMAGE" and "--geeks-preview REPORT IMAGE".
// Each drives the main window with single-shot timers and saves pictures of it or of its
// dialogs; each ends the program on its own.

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltric {

class Window;

// True when one argument is exactly one of the five capture flags.
bool has_capture_flag(const std::vector<std::string>& args);

// A flag without its operands, or a report file whose JSON is not an object.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CapturePlan {
    std::optional<QString> smoke;        // destination directory (the last argument)
    std::optional<QString> smoke_cancel; // destination directory (the last argument)
    std::optional<QString> preview;      // image file
    struct ReportPreview {
        bool geeks = false; // "--geeks-preview" wins over "--report-preview"
        QString report_file;
        QString image_file;
    };
    std::optional<ReportPreview> report_preview;

    bool empty() const { return !smoke && !smoke_cancel && !preview && !report_preview; }
};

// Finds the flags among the arguments (without the program name) and their operands.
// Throws UsageError when an operand is missing; an operand that is itself a capture flag
// counts as missing.
CapturePlan parse_capture_plan(const std::vector<std::string>& args);

// Step 7 of window-mode start-up: creates destination directories, reads the report file
// and arms the timers on `window`. Throws like read_report_file (read_report.h), but
// UsageError when the report file's JSON is not an object; nothing is armed then.
void arm_capture_modes(Window& window, const CapturePlan& plan);

} // namespace veltric
