#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// An append that failed. `fragment_left` says that part of the bytes reached the file and
// could not be taken back: the file then ends in an unfinished line.
class AppendError : public std::runtime_error {
public:
    AppendError(const std::string& message, bool fragment_left)
        : std::runtime_error(message), fragment_left_(fragment_left) {}
    bool fragment_left() const { return fragment_left_; }

private:
    bool fragment_left_;
};

// Opens `path` for appending (creating it), writes `bytes` and closes it, sharing the file so
// another process may read it meanwhile. Bytes that were all written count as written, even
// when closing then fails. When only part of them could be written, that part is cut off
// again, so the file ends where it ended before. Throws AppendError with the system's message
// and the path when the bytes could not be written.
void append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Makes a write beyond the process's file size limit fail with an error instead of ending
// the process (Linux sends SIGXFSZ; Windows has no such limit). For the worker, whose log
// is its only voice: called once at its start.
void report_file_size_limit_as_error();

// The platform's text line end: "\r\n" on Windows, "\n" elsewhere.
const char* text_line_end();

} // namespace platform
