#pragma once
// A soak as one picture: time played across, the worst callback of each second as a share of
// its budget up, the pass rule's limit as a line, each glitch as a mark above the plot coloured
// by its kind, and the busiest other program named at the worst glitches, where nothing
// else is. The percent axis reaches the highest second. Drawing needs a QGuiApplication for its
// fonts (the offscreen platform will do).

#include "diagnostic_records/soak_records.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QPainter;

namespace veltric {

inline constexpr QSize SOAK_CHART_SIZE{1000, 480};

// Where the chart put its parts, in the chart's own pixels.
struct SoakChartLayout {
    QRectF plot;
    double percent_top = 0.0; // the percent axis runs from 0 to here
    double percent_step = 0.0;
    QRectF limit_words; // "limit 85%"
    struct Tag {
        QString program; // as written, perhaps shortened
        double at_seconds = 0.0;
        QRectF words;
    };
    std::vector<Tag> tags; // the busiest programs written beside their glitches
};

// The layout of the chart drawn at `size`.
SoakChartLayout soak_chart_layout(const diagnostic::SoakReport& report, QSize size);

// Draws the chart into `area` on any paint device; the painter's state is left as it was found.
void paint_soak_chart(QPainter& painter, const QRectF& area, const diagnostic::SoakReport& report);

QImage soak_chart_image(const diagnostic::SoakReport& report, QSize size = SOAK_CHART_SIZE);

// Writes the chart at SOAK_CHART_SIZE to `path` (UTF-8): PNG for ".png", SVG for ".svg" when
// this build has Qt's SVG module. False with a sentence in `error` otherwise.
bool write_soak_chart(const diagnostic::SoakReport& report, const std::string& path,
                      std::string& error);

} // namespace veltric
