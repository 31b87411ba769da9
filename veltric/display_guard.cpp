#include "veltric/display_guard.h"

#include "veltric_core/exit_status.h"
#include "veltric_core/shell_quote.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace veltric {

namespace {

// The handler is a plain function: its state lives here, guarded because Qt may log from
// any thread.
std::mutex held_mutex;
QtMessageHandler previous_handler = nullptr;
std::vector<std::pair<QtMsgType, QString>> held_messages;
std::string fatal_line;

void hold_message(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt would abort() once this returns: end here, before anything needs cleaning up.
        std::fputs(fatal_line.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(CONSOLE_NOT_PASSED);
    }
    const std::lock_guard lock(held_mutex);
    held_messages.emplace_back(type, text);
}

} // namespace

std::string no_display_line(const std::string& program) {
    return "veltric: no display to open the window on; run the check in this terminal "
           "instead: " +
           shell_quoted(program) + " --console\n";
}

DisplayGuard::DisplayGuard(const std::string& program) {
    fatal_line = no_display_line(program);
    previous_handler = qInstallMessageHandler(hold_message);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previous_handler);
    std::vector<std::pair<QtMsgType, QString>> messages;
    {
        const std::lock_guard lock(held_mutex);
        messages.swap(held_messages);
    }
    for (const auto& [type, text] : messages) {
        qt_message_output(type, QMessageLogContext(), text);
    }
}

} // namespace veltric
