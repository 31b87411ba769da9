/*
 * Deletes temporary run folders whose owning process has ended. The owner's process id is part of
 * the folder name, so run_folder_template and run_folder_owner must agree on the layout: prefix,
 * id, dash, RANDOM_LENGTH characters. The cleanup parses each name and skips folders that are
 * foreign, its own or still in use.
 */
#include "veltric/abandoned_runs.h"

#include "base/integer_text.h"
#include "platform/child_lifetime.h"

#include <cctype>
#include <string_view>

namespace veltric {

namespace {

constexpr std::size_t RANDOM_LENGTH = 6;

bool all_of(std::string_view text, int (*test)(int)) {
    for (const char c : text) {
        if (!test(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

std::string run_folder_template(std::int64_t owner_pid) {
    return TEMP_PREFIX + std::to_string(owner_pid) + "-" + std::string(RANDOM_LENGTH, 'X');
}

std::int64_t run_folder_owner(const std::string& name) {
    const std::string_view prefix = TEMP_PREFIX;
    if (name.size() <= prefix.size() + 1 + RANDOM_LENGTH || name.rfind(prefix, 0) != 0) {
        return 0;
    }
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    // The dash is located from the end, where the length is fixed: for a rest of "1234-abc123", 11
    // - 6 - 1 = 4, so the id is "1234".
    const std::size_t dash = rest.size() - RANDOM_LENGTH - 1;
    const std::string_view pid = rest.substr(0, dash);
    // At most 18 digits, so the number always fits; a leading zero is never written.
    if (rest[dash] != '-' || !all_of(pid, std::isdigit) || pid.size() > 18 || pid[0] == '0' ||
        !all_of(rest.substr(dash + 1), std::isalnum)) {
        return 0;
    }
    return static_cast<std::int64_t>(base::parse_decimal_integer(pid)->saturated);
}

int remove_abandoned_run_folders(const std::filesystem::path& temp) {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
        const std::int64_t owner = run_folder_owner(entry.path().filename().string());
        if (owner == 0 || owner == platform::current_process_id() ||
            platform::process_running(owner) || !platform::is_own_folder(entry.path())) {
            continue;
        }
        std::error_code failed;
        // On failure remove_all returns the largest unsigned value, so the count test alone would
        // pass. Zero means the folder was already gone.
        if (std::filesystem::remove_all(entry.path(), failed) > 0 && !failed) {
            ++removed;
        }
    }
    return removed;
}

} // namespace veltric
