#pragma once
// What a soak plays after a check: the buffer it recommended and the notes it held there, the
// one rule for the terminal's soak and the window's keep-playing button.

#include "diagnostic_records/records.h"

#include <optional>

namespace veltric {

// The most notes a passed held-note trial of `report` held at `buffer`; at the recommended
// buffer the report's held capacity when no held-note trial there passed. None otherwise.
std::optional<int> soak_notes_held_at(const diagnostic::CalibrationReport& report, int buffer);

} // namespace veltric
