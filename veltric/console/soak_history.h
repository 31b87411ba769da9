#pragma once
// How --history lists a kept soak: in the check's columns, its length where the verdict
// stands, its notes as held, and its glitches in the series column.

#include "diagnostic_records/json_text.h"

#include <string>

namespace veltric {

struct SoakHistoryColumns {
    std::string verdict; // "soak 40 s", "soak 2 h" (and "stopped" or "unfinished")
    std::string notes;
    std::string buffer;
    std::string glitches; // "no glitch", "3 glitches"
    std::string output;
};

SoakHistoryColumns soak_history_columns(const diagnostic::Json& document);

} // namespace veltric
