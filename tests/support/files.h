#pragma once
// Whole files as bytes, for tests that compare what a program wrote byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// The file's bytes; "" when it is missing or unreadable (a process may vanish from /proc
// between listing and reading).
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // libstdc++ throws from a read that fails after the file opened: a process that ended in
    // between makes reading its /proc files fail with ESRCH.
    try {
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    } catch (const std::ios_base::failure&) {
        return "";
    }
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace test_support
