#pragma once
// The supervisor's side of the progress log. One reader object per run: it remembers the
// byte offset just past the last complete line it consumed, so every poll reads only what
// the worker appended since.

#include "diagnostic_records/json_text.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace diagnostic {

// The decoding under LogReader, on bytes in memory: appends to `records` the records of the
// complete lines of `bytes` (LF or CRLF line ends), only the kinds LogReader::poll keeps,
// and returns the bytes those lines take, line ends included. A trailing line without its
// line end is not consumed.
std::size_t read_log_lines(std::string_view bytes, std::vector<Json>& records);

class LogReader {
public:
    explicit LogReader(std::filesystem::path path);

    // Complete records appended since the last poll, in order; only the kinds "progress",
    // "trial", "result", "error" and a soak's "soak_status". A trailing line without its line
    // end is left for a later poll. A missing file yields nothing.
    std::vector<Json> poll();

    // Back to the start of the file; call after emptying it for a new run.
    void reset() { offset_ = 0; }
    std::uint64_t offset() const { return offset_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::uint64_t offset_ = 0;
};

} // namespace diagnostic
