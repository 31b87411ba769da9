#pragma once
// What a run of the program may leave behind: the private temporary directories it makes
// for each calibration ("Orvalis-Diagnostic-..." below TMPDIR) must be gone when it ends.

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::filesystem::path> leftover_run_dirs(const std::filesystem::path& tmp) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        if (entry.path().filename().string().starts_with("Orvalis-Diagnostic-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

} // namespace test_support
