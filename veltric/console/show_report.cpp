#include "veltric/console/show_report.h"

#include "diagnostic_records/received_report.h"
#include "diagnostic_records/soak_records.h"
#include "veltric/last_report.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/read_report.h"
#include "veltric_core/shell_quote.h"
#include "veltric_core/soak_text.h"
#include "veltric_core/verdict_text.h"
#include "veltric_core/wording.h"
#include "veltric_visual/report_chart.h"
#include "veltric_visual/soak_chart.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <type_traits>

namespace veltric {

using diagnostic::Json;

namespace {

QtMessageHandler qt_handler = nullptr;

// Qt warns when a session has no XDG_RUNTIME_DIR (root through su, a cron job), although
// drawing a file offscreen never uses that folder; every other message goes on as before.
void drop_runtime_dir_warning(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (qt_handler != nullptr) {
        qt_handler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, text)));
    }
}

// The filter above, while the chart is drawn.
class QuietRuntimeDir {
public:
    QuietRuntimeDir() { qt_handler = qInstallMessageHandler(drop_runtime_dir_warning); }
    ~QuietRuntimeDir() { qInstallMessageHandler(qt_handler); }
    QuietRuntimeDir(const QuietRuntimeDir&) = delete;
    QuietRuntimeDir& operator=(const QuietRuntimeDir&) = delete;
};

// Writes the chart of `report` (a check's or a soak's) to `path`; false after saying why not.
template <class Report>
bool write_chart(const Report& report, const std::string& path, const std::string& program) {
    const QuietRuntimeDir quiet;
    // Drawing needs a GUI application for its fonts; it opens no window, so it needs no display.
    std::string name = program;
    std::string platform_option = "-platform";
    std::string offscreen = "offscreen";
    char* argv[] = {name.data(), platform_option.data(), offscreen.data(), nullptr};
    int argc = 3;
    const QGuiApplication app(argc, argv);
    std::string error;
    bool written = false;
    if constexpr (std::is_same_v<Report, diagnostic::SoakReport>) {
        written = write_soak_chart(report, path, error);
    } else {
        written = write_report_chart(report, path, error);
    }
    if (written) {
        return true;
    }
    // The error is a sentence that names the file already.
    std::fprintf(stderr, "veltric: %s\n", error.c_str());
    return false;
}

// A kept soak: its summary, as the run printed it.
int show_soak_report(const Json& document, const ShowReportCommand& command,
                     const std::string& file, const std::string& program) {
    if (command.technical) {
        std::fprintf(stderr, "veltric: %s holds a soak, which has no technical text\n",
                     file.c_str());
        return CONSOLE_USAGE;
    }
    const diagnostic::SoakReport report = diagnostic::SoakReport::from_json(document);
    const std::string text = soak_summary_text(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!command.chart) {
        return CONSOLE_PASSED;
    }
    std::fflush(stdout);
    return write_chart(report, *command.chart, program) ? 0 : CONSOLE_NOT_PASSED;
}

} // namespace

int show_report(const ShowReportCommand& command, const std::string& program) {
    const std::filesystem::path kept = command.file ? std::filesystem::path() : last_report_path();
    if (!command.file && (kept.empty() || !std::filesystem::exists(kept))) {
        std::fprintf(stderr, "veltric: no report has been kept yet; run the check first: %s\n",
                     (shell_quoted(program) + " --console").c_str());
        // Nothing to show is no mistake of the command line.
        return CONSOLE_NOT_PASSED;
    }
    const std::string file = command.file ? *command.file : kept.string();
    Json document;
    SavedOutcome outcome;
    try {
        document = read_report_file(file);
    } catch (const std::exception& error) {
        // A file that cannot be read or holds no report is no mistake of the command line.
        std::fprintf(stderr, "veltric: %s\n", error.what());
        return CONSOLE_NOT_PASSED;
    }
    if (diagnostic::is_soak_document(document)) {
        return show_soak_report(document, command, file, program);
    }
    try {
        outcome = saved_outcome(document);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltric: the report file %s holds %s\n", file.c_str(), error.what());
        return CONSOLE_NOT_PASSED;
    }
    // As the check printed it.
    const CheckTexts texts = check_texts(outcome.report, outcome.error, std::nullopt);
    const std::string text = command.technical
                                 ? texts.technical + "\n"
                                 : texts.printed(details_paragraph(program, command.file, kept));
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!command.chart) {
        return CONSOLE_PASSED;
    }
    std::fflush(stdout);
    if (!texts.report) {
        std::fprintf(stderr, "veltric: no chart: the check in %s could not finish\n", file.c_str());
        return CONSOLE_NOT_PASSED;
    }
    return write_chart(*texts.report, *command.chart, program) ? 0 : CONSOLE_NOT_PASSED;
}

} // namespace veltric
