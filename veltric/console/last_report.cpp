#include "veltric/console/last_report.h"

#include "platform/state_folder.h"

#include <QSaveFile>
#include <QString>

#include <stdexcept>
#include <system_error>

namespace veltric {

namespace fs = std::filesystem;

fs::path last_report_path() {
    const fs::path state = platform::user_state_folder();
    return state.empty() ? state : state / "veltric" / "last-report.json";
}

void keep_last_report(const std::string& text) {
    const fs::path path = last_report_path();
    if (path.empty()) {
        throw std::runtime_error("no folder for program state is known (HOME is not set)");
    }
    std::error_code error;
    if (fs::create_directories(path.parent_path(), error)) {
        // The base directory rules ask for owner-only folders.
        fs::permissions(path.parent_path(), fs::perms::owner_all, error);
    }
    if (error) {
        throw std::runtime_error(path.parent_path().string() + ": " + error.message());
    }
    QSaveFile file(QString::fromStdString(path.string()));
    const auto size = static_cast<qint64>(text.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size ||
        !file.commit()) {
        throw std::runtime_error(path.string() + ": " + file.errorString().toStdString());
    }
}

} // namespace veltric
