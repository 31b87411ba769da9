/*
 * Reads a whole file into a string, with failures given back as an empty optional.
 */
#include "base/text_file.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace base {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::error_code error;
    // Some systems let a folder be opened like a file and fail only on reading, so folders are
    // ruled out first.
    if (std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace base
