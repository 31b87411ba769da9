#pragma once
// The verdict dialog and the technical ("Info for geeks") dialog. Both are modal: each call
// builds a new dialog whose parent is `context.parent`, runs it with exec() (timers and
// process signals keep running) and returns when it is closed.
//
// Usage from the main window:
//
//     veltric::ReportContext context{this, look,
//                                    [this] { return system_; },
//                                    [this] { return error_; }};
//     veltric::show_summary(context, title, body, result_);   // verdict
//     veltric::show_geeks(context, result_);                  // "Info for geeks"
//
// Saving writes UTF-8 without a byte-order mark in text mode (CR LF on Windows, "\n" kept on
// Linux), replacing an existing file. A file that cannot be written is reported in one line
// above the buttons ("Could not save the report to PATH: REASON"); the dialog stays open and
// can be used again.

#include "diagnostic_records/records.h"
#include "veltric/look.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace veltric {

// Asks the user for a file name: (parent, caption, suggested name, filter) -> chosen path,
// empty when cancelled. The default is QFileDialog::getSaveFileName.
using FileNameQuestion = std::function<QString(
    QWidget* parent, const QString& caption, const QString& suggested_name, const QString& filter)>;

QString ask_save_file_name(QWidget* parent, const QString& caption, const QString& suggested_name,
                           const QString& filter);

struct ReportContext {
    QWidget* parent = nullptr; // the main window
    LookValues look;           // the start-up look values (work area for the dialog size)
    // The window's captured SystemInfo, read when a technical dialog opens.
    std::function<diagnostic::SystemInfo()> system;
    // The window's current error text, read when a technical dialog opens, so that one opened
    // from a refusal dialog still shows the error of the latest run.
    std::function<std::optional<std::string>()> error;
    // Seam for tests: the file-name question of both save buttons.
    FileNameQuestion ask_file_name = ask_save_file_name;
};

// Verdict dialog "Your Veltric report": brand header, `title` as heading, `body` as plain
// text, buttons "Save report" (only with a non-empty report), "Info for geeks" (opens the
// technical dialog for this report on top) and "OK". Title and body are UTF-8.
void show_summary(const ReportContext& context, const std::string& title, const std::string& body,
                  const std::optional<diagnostic::Json>& report);

// Technical dialog "Orvalis • Info for geeks": technical_report(report, system, error) as
// plain text, buttons "Save technical report" and "OK".
void show_geeks(const ReportContext& context, const std::optional<diagnostic::Json>& report);

} // namespace veltric
