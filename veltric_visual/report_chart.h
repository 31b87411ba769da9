#pragma once
// A finished check as one picture: every trial a mark at its buffer size (across, equal steps
// per doubling) and note count (up, log scale), passed and failed told apart by shape as well
// as colour, the busiest block's budget percent beside each mark, the held-note trials in a
// column of their own, the recommended buffer as a band, and the verdict, output and summary
// (with the headroom beyond the reference load) above.
// One drawing code serves the window, the compare view and the chart files. Drawing needs a
// QGuiApplication for its fonts (the offscreen platform will do).

#include "diagnostic_records/records.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace veltric {

// The size the chart files are written at; the chart is laid out for it and scales to others.
inline constexpr QSize REPORT_CHART_SIZE{900, 560};

// Where paint_report_chart puts things inside `area`, in the painter's coordinates.
struct ReportChartLayout {
    QRectF plot;                       // buffer size across, note count up
    QRectF held_band;                  // the held-note trials, on the same note scale
    std::optional<QRectF> recommended; // the recommended buffer's band inside `plot`
    // The centre of each trial's mark, in the report's trial order; none for a trial without
    // a buffer size or note count to place it by.
    std::vector<std::optional<QPointF>> marks;
};

ReportChartLayout report_chart_layout(const diagnostic::CalibrationReport& report,
                                      const QRectF& area);

// Draws the chart into `area`; the painter's state is left as it was found.
// The chart's words and figures as text, one line each, for a screen reader: the verdict, the
// summary line, every placed trial and the recommended buffer.
QString report_chart_text(const diagnostic::CalibrationReport& report);

void paint_report_chart(QPainter& painter, const QRectF& area,
                        const diagnostic::CalibrationReport& report);

// The chart on its own image of `size`.
QImage report_chart_image(const diagnostic::CalibrationReport& report,
                          QSize size = REPORT_CHART_SIZE);

// Writes the chart at REPORT_CHART_SIZE to `path` (UTF-8): PNG for ".png", SVG for ".svg"
// when this build has Qt's SVG module. False with a sentence in `error` otherwise.
bool write_report_chart(const diagnostic::CalibrationReport& report, const std::string& path,
                        std::string& error);

} // namespace veltric
