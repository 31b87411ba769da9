#pragma once
// The soak chart as a widget: the window's timeline of a soak, gathered from the worker's
// status records while it plays and redrawn with each (once a second), then the finished
// report's own.

#include "diagnostic_records/soak_records.h"

#include <QImage>
#include <QWidget>

namespace veltric {

class SoakTimeline : public QWidget {
    Q_OBJECT

public:
    explicit SoakTimeline(QWidget* parent = nullptr);

    // Starts afresh from what is known before the first second: buffer, notes, output.
    void begin(diagnostic::SoakReport start);
    // One status record of the soak under way.
    void add(const diagnostic::SoakStatusRecord& status);
    // The finished soak's report.
    void show_report(diagnostic::SoakReport report);

    const diagnostic::SoakReport& report() const { return report_; }
    // The picture as drawn at the widget's size.
    QImage picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    diagnostic::SoakReport report_;
};

} // namespace veltric
