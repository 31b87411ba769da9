#pragma once
// The animated status panel of the main window: a ring with a moving arc and a small wave,
// a title and caption, and three tiles with figures. The widget decides nothing; the window
// drives it with begin / progress / trial / finish. Everything runs on the GUI thread (the
// operations come from the window's handlers, the animation timer fires on the same thread).
// Each paint rebuilds every brush, pen, font and path from the state fields: nothing is cached.

#include "diagnostic_records/records.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;

namespace veltric {

// The words and figures that a paint draws for the current state.
struct VisualTexts {
    QString figure; // centre of the ring
    QString label;  // under the figure
    QString title;
    QString caption;
    QString tile_values[3];
    QString tile_labels[3];
};

class CalibrationVisual : public QWidget {
    Q_OBJECT

public:
    // Technical wording unless `plain_language` (the main window uses the plain wording).
    explicit CalibrationVisual(QWidget* parent = nullptr, bool plain_language = false);

    // A calibration starts: running, counters reset, the animation timer started.
    void begin();
    // A "progress" record whose "text" already holds the plain-language line.
    void progress(const diagnostic::ProgressRecord& item);
    // A TrialRecord as it arrives.
    void trial(const diagnostic::TrialRecord& item);
    // The worker has ended, with its CalibrationReport or without one.
    void finish(const std::optional<diagnostic::CalibrationReport>& report = std::nullopt,
                bool cancelled = false);
    // One animation step (the timer calls it every 50 ms).
    void animate();

    // State, read-only for the window and the tests.
    bool plain_language() const { return plain_language_; }
    bool running() const { return running_; }
    double phase() const { return phase_; }
    int checked() const { return checked_; }
    int notes() const { return notes_; }
    int voices() const { return voices_; }
    std::optional<double> headroom() const { return headroom_; }
    const std::optional<diagnostic::CalibrationReport>& result() const { return result_; }
    const QString& caption() const { return caption_; }
    const QTimer& timer() const { return timer_; }
    // Worked out afresh from the state fields at every call (paintEvent uses it too).
    VisualTexts display_texts() const;

    // The title's point size at the current width: 17, or smaller only when the title would
    // not fit on one line of the column.
    double title_size() const;

    // Draws one string on one line, vertically centred, with `align` horizontally.
    static void text(QPainter& painter, const QRectF& rect, const QString& text, double size = 12,
                     const QColor& color = QColor("#d9ebf3"), bool bold = false,
                     Qt::Alignment align = Qt::AlignLeft);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // After every change of state: the accessible description (what a paint would show) and
    // a repaint. The animation alone changes no words.
    void changed();
    // paintEvent's parts, back to front: the ring round the figure (centred at `centre`), the
    // wave under it, and the right column with its title, caption and tiles.
    void paint_ring(QPainter& painter, QPointF centre, const QColor& ring,
                    const VisualTexts& words) const;
    void paint_wave(QPainter& painter, QPointF centre, const QColor& ring) const;
    void paint_column(QPainter& painter, const VisualTexts& words) const;

    bool plain_language_;
    bool running_ = false;
    double phase_ = 0.0;
    int checked_ = 0;
    int notes_ = 32;
    int voices_ = 0;
    std::optional<double> headroom_;
    std::optional<diagnostic::CalibrationReport> result_;
    QString caption_ = QStringLiteral("Ready when you are");
    QTimer timer_;
};

} // namespace veltric
