/*
 * Holds one soak report and draws the chart from it. Starting, adding a record and showing the
 * finished report each change that report and ask for a repaint, which renders a new picture at
 * the widget's current size.
 */
#include "veltric_visual/soak_timeline.h"

#include "veltric_core/soak_live.h"
#include "veltric_visual/soak_chart.h"

#include <QPainter>

#include <utility>

namespace veltric {

SoakTimeline::SoakTimeline(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Timeline of the run"));
    setMinimumSize(480, 230);
}

void SoakTimeline::begin(diagnostic::SoakReport start) {
    report_ = std::move(start);
    update();
}

void SoakTimeline::add(const diagnostic::SoakStatusRecord& status) {
    add_soak_status(report_, status);
    // Only schedules a paint, so records that arrive before the event loop runs share one drawing.
    update();
}

void SoakTimeline::show_report(diagnostic::SoakReport report) {
    report_ = std::move(report);
    update();
}

QImage SoakTimeline::picture() const {
    return soak_chart_image(report_, size());
}

void SoakTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture());
}

} // namespace veltric
