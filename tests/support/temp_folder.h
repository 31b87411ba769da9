#pragma once
// A private folder for one test's files below the system's temporary location, removed with
// everything in it afterwards. The name is fresh on every construction, so runs of other
// users, other build trees and earlier crashed runs never share or block it.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

class TempFolder {
public:
    explicit TempFolder(const std::string& stem = "veltric-test") {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        // create_directory reports an existing name as "not created": draw again.
        do {
            path_ = base / (stem + "-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }

    // A subfolder, created if needed.
    std::filesystem::path folder(const std::string& name) const {
        std::filesystem::create_directories(path_ / name);
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

} // namespace test_support
