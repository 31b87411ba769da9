/*
 * Builds the paths of the program's state folder and writes files there as a whole.
 * keep_last_report goes in a fixed order, path, folder, file, since QSaveFile needs the folder to
 * exist. Failures along the way become std::runtime_error with a reason.
 */
#include "veltric/console/last_report.h"

#include "platform/state_folder.h"

#include <QSaveFile>
#include <QString>

#include <stdexcept>
#include <system_error>

namespace veltric {

namespace fs = std::filesystem;

fs::path state_folder() {
    const fs::path state = platform::user_state_folder();
    // An empty path stays empty; joined, it would become the relative path "veltric".
    return state.empty() ? state : state / "veltric";
}

namespace {

void make_private_folder(const fs::path& folder) {
    std::error_code error;
    // The base directory rules ask for owner-only folders.
    if (fs::create_directories(folder, error)) {
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    if (error) {
        throw std::runtime_error(folder.string() + ": " + error.message());
    }
}

} // namespace

void make_state_folder(const fs::path& folder) {
    // The top folder comes first: create_directories would make a missing parent too, but only the
    // last folder is then given owner-only permissions.
    if (const fs::path top = state_folder(); !top.empty() && folder.parent_path() == top) {
        make_private_folder(top);
    }
    make_private_folder(folder);
}

void write_whole_file(const fs::path& path, const std::string& text) {
    QSaveFile file(QString::fromStdString(path.string()));
    const auto size = static_cast<qint64>(text.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size ||
        !file.commit()) {
        throw std::runtime_error(path.string() + ": " + file.errorString().toStdString());
    }
}

fs::path last_report_path() {
    const fs::path folder = state_folder();
    return folder.empty() ? folder : folder / "last-report.json";
}

void keep_last_report(const std::string& text) {
    const fs::path path = last_report_path();
    if (path.empty()) {
        throw std::runtime_error("no folder for program state is known (HOME is not set)");
    }
    make_state_folder(path.parent_path());
    write_whole_file(path, text);
}

} // namespace veltric
