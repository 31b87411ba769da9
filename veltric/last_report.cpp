/*
 * Finds the program's state folder, creates it with owner-only rights and writes the last report
 * there. keep_as_last_report wraps keep_last_report, which resolves the path, makes the folder and
 * only then writes. A failure travels up as an exception and leaves the wrapper as a reason text.
 */
#include "veltric/last_report.h"

#include "platform/state_folder.h"
#include "platform/whole_file.h"

#include <stdexcept>
#include <system_error>

namespace veltric {

namespace fs = std::filesystem;

fs::path state_folder() {
    const fs::path state = platform::user_state_folder();
    return state.empty() ? state : state / "veltric";
}

namespace {

void make_private_folder(const fs::path& folder) {
    std::error_code error;
    // The base directory rules ask for owner-only folders.
    if (fs::create_directories(folder, error)) {
        // create_directories is true only when it made the folder, so one that already exists
        // keeps its permissions.
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    if (error) {
        throw platform::WriteError(folder, error.message());
    }
}

} // namespace

void make_state_folder(const fs::path& folder) {
    // create_directories would also make a missing parent, but without narrowing its permissions,
    // so the top folder gets a call of its own first.
    if (const fs::path top = state_folder(); !top.empty() && folder.parent_path() == top) {
        make_private_folder(top);
    }
    make_private_folder(folder);
}

fs::path last_report_path() {
    const fs::path folder = state_folder();
    return folder.empty() ? folder : folder / "last-report.json";
}

void keep_last_report(const std::string& text) {
    const fs::path path = last_report_path();
    if (path.empty()) {
        throw platform::WriteError(path, NO_STATE_FOLDER);
    }
    make_state_folder(path.parent_path());
    platform::write_whole_file(path, text);
}

std::optional<std::string> keep_as_last_report(const std::string& text) {
    try {
        keep_last_report(text);
        return std::nullopt;
    } catch (const platform::WriteError& failure) {
        return failure.reason();
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
}

} // namespace veltric
