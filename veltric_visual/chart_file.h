#pragma once
// A chart as a file: PNG for ".png", SVG for ".svg" when this build has Qt's SVG module. The
// check's chart and the soak's chart both go through here, so that they take the same names and
// say the same words when a file cannot be written.

#include <QSize>
#include <QString>

#include <functional>
#include <string>

class QPainter;
class QRectF;

namespace veltric {

// An SVG's words are drawn by the viewer with whatever font it has (DejaVu Sans is about a
// tenth wider than the Noto Sans measured here, Verdana a fifth): a chart drawn for a file of
// that kind leaves that much room after every word that something else follows.
inline constexpr double SVG_TEXT_SLACK = 1.25;

// Draws the whole chart into `area`, background included; `text_slack` is how much wider than
// measured its words may come out (1 on a picture, SVG_TEXT_SLACK in an SVG).
using ChartPaint = std::function<void(QPainter& painter, const QRectF& area, double text_slack)>;

// Writes the chart of `size` to `path` (UTF-8); `title` names the SVG's drawing. False with a
// sentence in `error` otherwise.
bool write_chart_file(const std::string& path, QSize size, const QString& title,
                      const ChartPaint& paint, std::string& error);

} // namespace veltric
