#pragma once
// A soak as one picture: time played across, the worst callback of each second as a share of
// its budget up, the pass rule's limit as a line, each glitch as a mark above the plot coloured
// by its kind, and the busiest other program named at the worst glitches. Drawing needs a
// QGuiApplication for its fonts (the offscreen platform will do).

#include "diagnostic_records/soak_records.h"

#include <QImage>
#include <QSize>

#include <string>

namespace veltric {

inline constexpr QSize SOAK_CHART_SIZE{1000, 480};

QImage soak_chart_image(const diagnostic::SoakReport& report, QSize size = SOAK_CHART_SIZE);

// Writes the chart to `path` (UTF-8) as PNG; false with a sentence in `error` otherwise.
bool write_soak_chart(const diagnostic::SoakReport& report, const std::string& path,
                      std::string& error);

} // namespace veltric
