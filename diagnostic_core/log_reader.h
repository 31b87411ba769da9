#pragma once
// The supervisor's side of the progress log. One reader object per run: it remembers the
// byte offset just past the last complete line it consumed, so every poll reads only what
// the worker appended since.

#include "diagnostic_core/json_text.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace diagnostic {

class LogReader {
public:
    explicit LogReader(std::filesystem::path path);

    // Complete records appended since the last poll, in order; only the kinds "progress",
    // "trial", "result" and "error". A trailing line without its line end is left for a later
    // poll. A missing file yields nothing.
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
