#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Opens `path` for appending (creating it), writes `bytes` in a single write and closes it,
// sharing the file so another process may read it meanwhile. Throws std::runtime_error with
// the system's message and the path when any step fails.
void append_to_file(const std::filesystem::path& path, std::string_view bytes);

// The platform's text line end: "\r\n" on Windows, "\n" elsewhere.
const char* text_line_end();

} // namespace platform
