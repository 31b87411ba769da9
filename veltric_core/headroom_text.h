#pragma once
// The headroom beyond the reference load in words, for the terminal's check and the technical
// text. Pure functions without Qt.

#include "diagnostic_records/records.h"

#include <string>

namespace veltric {

// "Headroom: about 3.1 times the reference load (790 notes at half load)", with "more than"
// for both figures when no measured count reached half its budget; empty for a report without
// measured headroom.
std::string headroom_line(const diagnostic::CalibrationReport& report);

} // namespace veltric
