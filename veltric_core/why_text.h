#pragma once
// Why a check went as it did, in words: the findings for the terminal, after the verdict, and
// every measurement and setting behind them for the technical text. Pure functions without Qt.

#include "diagnostic_records/records.h"

#include <string>

namespace veltric {

// The heading of both texts.
inline constexpr const char* WHY_HEADING = "What to try first";

// "What to try first:" and the findings numbered, each with its evidence and what to change;
// empty when the report has no findings.
std::string findings_text(const diagnostic::CalibrationReport& report);

// The technical text's section: the other programs during the live phases, each failed trial
// and whether another program was busy during it, the audio system's settings with where each
// was read, and the findings ("none" when there are none). Empty for a report without them.
std::string technical_why_text(const diagnostic::CalibrationReport& report);

} // namespace veltric
