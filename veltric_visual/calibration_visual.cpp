/*
 * Paints the calibration panel: a ring with a figure, a moving wave, and a column with title,
 * caption and three tiles. A run goes through begin, then progress and trial as records arrive,
 * then finish; each stores its state and calls changed, which refreshes the accessible description
 * and asks for a repaint. display_texts derives the words from that state for painting and
 * description alike, so the two agree. A stored result outranks a running test, and a running test
 * outranks the idle look. The timer moves only the phase, which turns the arcs and shifts the
 * wave.
 */
#include "veltric_visual/calibration_visual.h"

#include "veltric_visual/chart_paint.h"

#include "base/number_text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltric {

using diagnostic::CalibrationReport;
using diagnostic::Stage;
using diagnostic::TrialRecord;

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double PHASE_STEP = 0.035; // radians per tick: one wrap in about 9 s
// Twenty ticks a second, and each one repaints the widget.
constexpr int TICK_MS = 50;
constexpr double RING_X = 112.0; // ring centre's x; its y is half the height
constexpr double RING_RADIUS = 78.0;
// The outer arc reaches x = 112 + 78 + 9 = 199, so the column begins just to the right of it.
constexpr double COLUMN_LEFT = 218.0;
// The tiles end at y = 139 + 65 = 204. At this height the outer arc runs from 28 to 202, so both
// fit inside the panel.
constexpr int MINIMUM_HEIGHT = 230;
constexpr double TITLE_SIZE = 17.0;
constexpr double SMALLEST_FITTED_SIZE = 8.0; // still readable; the labels are 7
constexpr double FIT_STEP = 0.5;
const QString DASH = QStringLiteral("—");

// Render headroom of a trial: the part of the block budget left at the 99th percentile.
// A trial without the figure counts as one with no headroom.
double headroom_of(const TrialRecord& trial) {
    // A 99th percentile of 75 leaves 25. One of 120 would give -20 and is raised to 0.
    return std::max(0.0, 100.0 - trial.render_p99_budget_percent.value_or(100.0));
}

QString count_text(std::int64_t value) {
    return QString::number(value);
}

// Whole per cent, ties to the even neighbour.
QString percent_text(double value) {
    return QString::fromStdString(base::whole_text(value)) + "%";
}

// Width of the right column: never narrower than 200, even past the widget's right edge.
double column_width(double widget_width) {
    // A widget 600 wide gives 600 - 218 - 25 = 357. One 400 wide would give 157 and gets 200.
    return std::max(200.0, widget_width - COLUMN_LEFT - 25);
}

// The largest point size up to `size`, in half-point steps, at which `text` fits on one line
// `width` pixels wide on `device`; the smallest fitted size when even that does not fit.
double fitting_size(const QString& text, double size, bool bold, double width,
                    const QPaintDevice* device) {
    // Tries 17, 16.5 and so on down to 8.5 for the title. The size 8 is returned without being
    // measured, so text at that size may still be too wide.
    for (double candidate = size; candidate > SMALLEST_FITTED_SIZE; candidate -= FIT_STEP) {
        if (QFontMetricsF(chart_paint::chart_font(candidate, bold), device)
                .horizontalAdvance(text) <= width) {
            return candidate;
        }
    }
    return SMALLEST_FITTED_SIZE;
}

// Pairs a value with its label so that display_texts can choose both in one step before it copies
// them into the separate arrays.
struct Tile {
    QString value;
    QString label;
};

} // namespace

CalibrationVisual::CalibrationVisual(QWidget* parent, bool plain_language)
    : QWidget(parent), plain_language_(plain_language) {
    // The timer is only set up here and starts in begin, so an idle widget does not repaint by
    // itself. The call to changed at the end gives the description its first text.
    setMinimumHeight(MINIMUM_HEIGHT);
    timer_.setInterval(TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &CalibrationVisual::animate);
    // A screen reader cannot see the painting: the same words and figures, as text.
    setAccessibleName(QStringLiteral("Music workout"));
    changed();
}

// To be called after any change to the state that display_texts reads; otherwise the description
// would keep the old words while the painting shows the new ones.
void CalibrationVisual::changed() {
    // The capitals of the labels are the look, not the words; the idle ring shows only the
    // brand.
    const VisualTexts texts = display_texts();
    QStringList parts{texts.title, texts.caption};
    if (running_ || result_) {
        parts << texts.figure + " " + texts.label.toLower();
    }
    for (int i = 0; i < 3; ++i) {
        parts << texts.tile_labels[i].toLower() + ": " + texts.tile_values[i];
    }
    setAccessibleDescription(parts.join(QStringLiteral(". ")));
    update();
}

void CalibrationVisual::begin() {
    running_ = true;
    checked_ = 0;
    // Stands in the tiles until the first progress record brings a count.
    notes_ = 32;
    voices_ = 0;
    headroom_.reset();
    // Has to be cleared, because display_texts looks at the result first and would go on showing
    // the previous run.
    result_.reset();
    caption_ = QStringLiteral("Getting your music test ready");
    timer_.start();
    changed();
}

void CalibrationVisual::progress(const diagnostic::ProgressRecord& item) {
    caption_ = item.text ? QString::fromStdString(*item.text) : QStringLiteral("Testing audio");
    // A record without a count keeps the last one on display.
    if (item.notes) {
        notes_ = *item.notes;
    }
    changed();
}

void CalibrationVisual::trial(const TrialRecord& item) {
    // Only buffer trials count towards the "/ 5" figure in the ring.
    if (item.stage == Stage::buffer) {
        ++checked_;
    }
    // The voices keep the highest peak of the run, while the headroom follows the latest trial.
    voices_ = std::max(voices_, item.peak_synth_voices);
    headroom_ = headroom_of(item);
    changed();
}

void CalibrationVisual::finish(const std::optional<CalibrationReport>& report, bool cancelled) {
    running_ = false;
    timer_.stop();
    result_ = report;
    if (result_) {
        // Finds the trial that backs the reported capacity, so that voices and headroom belong to
        // it and not to whichever trial came last. There is no break, so the latest match wins: a
        // confirmation at 64 notes replaces an earlier polyphony trial at 64. Without a match the
        // figures of the run remain.
        const TrialRecord* deciding = nullptr;
        for (const TrialRecord& trial : result_->trials) {
            if (trial.passed && trial.test_notes == result_->tested_note_capacity &&
                (trial.stage == Stage::polyphony || trial.stage == Stage::confirmation)) {
                deciding = &trial;
            }
        }
        if (deciding != nullptr) {
            voices_ = deciding->peak_synth_voices;
            headroom_ = headroom_of(*deciding);
        }
    }
    // Cancelling is asked first, so its caption wins even when a report came along.
    if (cancelled) {
        caption_ = QStringLiteral("Test cancelled. No settings were changed.");
    } else if (result_ && result_->recommendation) {
        caption_ = QStringLiteral("Your performance profile is ready");
    } else if (result_) {
        caption_ = QStringLiteral("Your computer needs another look");
    } else {
        caption_ = QStringLiteral("Ready when you are");
    }
    changed();
}

void CalibrationVisual::animate() {
    // Kept within one full turn so that the phase does not grow without limit. Only a repaint
    // follows, not changed, since the words stay the same.
    phase_ = std::fmod(phase_ + PHASE_STEP, TWO_PI);
    update();
}

// Leaves its colour and font set on the painter, so code that draws lines afterwards has to set
// its own pen.
void CalibrationVisual::text(QPainter& painter, const QRectF& rect, const QString& text,
                             double size, const QColor& color, bool bold, Qt::Alignment align) {
    painter.setPen(color);
    painter.setFont(chart_paint::chart_font(size, bold));
    painter.drawText(rect, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

double CalibrationVisual::title_size() const {
    // Measured on this widget and against the width that paint_column gives the title, so the size
    // holds for the screen it is painted on.
    return fitting_size(display_texts().title, TITLE_SIZE, true, column_width(width()), this);
}

VisualTexts CalibrationVisual::display_texts() const {
    VisualTexts out;
    const bool held = result_.has_value();
    const int held_capacity = held ? result_->tested_note_capacity : 0;
    if (held) {
        out.figure = count_text(held_capacity);
        out.label = QStringLiteral("TESTED NOTES");
    } else if (running_ && plain_language_) {
        out.figure = count_text(notes_);
        out.label = QStringLiteral("NOTES TOGETHER");
    } else if (running_) {
        // Capped, so a seventh buffer trial still reads "5 / 5".
        out.figure = QString::number(std::min(checked_, 5)) + QStringLiteral(" / 5");
        out.label = QStringLiteral("CHECKS COMPLETED");
    } else {
        out.figure = QStringLiteral("OV");
        out.label = QStringLiteral("VELTRIC");
    }
    out.title = held       ? QStringLiteral("Calibration complete")
                : running_ ? QStringLiteral("Giving your computer a workout")
                           : QStringLiteral("Make room for the music");
    out.caption = caption_;

    // With a result this is the tested capacity; before that it is the count now being played.
    const QString capacity = count_text(held ? held_capacity : notes_);
    Tile tiles[3];
    if (plain_language_) {
        // The plain view shows a dash while idle, because the stored count belongs to no test
        // then.
        tiles[0] = {held || running_ ? capacity : DASH, QStringLiteral("NOTES TOGETHER")};
        tiles[1] =
            held ? Tile{count_text(result_->sustained_note_capacity), QStringLiteral("HELD NOTES")}
                 : Tile{QStringLiteral("Hard"), QStringLiteral("MUSIC WORKOUT")};
        tiles[2] = {running_ && !held ? QStringLiteral("Testing") : QStringLiteral("Ready"),
                    QStringLiteral("YOUR RESULT")};
    } else {
        tiles[0] = {capacity,
                    held ? QStringLiteral("TESTED NOTES") : QStringLiteral("NOTES IN TEST")};
        if (held) {
            const auto& recommendation = result_->recommendation;
            // A result can lack a recommendation, and then there is no buffer size to name.
            tiles[1] = {recommendation ? count_text(recommendation->period_size) : DASH,
                        QStringLiteral("RECOMMENDED BUFFER")};
        } else {
            // Zero means that no trial has reported voices yet, so it shows as a dash.
            tiles[1] = {voices_ > 0 ? count_text(voices_) : DASH, QStringLiteral("VOICES IN TEST")};
        }
        // The optional keeps "no trial yet" apart from a measured zero: the first shows a dash,
        // the second "0%".
        tiles[2] = {headroom_ ? percent_text(*headroom_) : DASH, QStringLiteral("RENDER HEADROOM")};
    }
    for (int i = 0; i < 3; ++i) {
        out.tile_values[i] = tiles[i].value;
        out.tile_labels[i] = tiles[i].label;
    }
    return out;
}

void CalibrationVisual::paintEvent(QPaintEvent*) {
    const double w = width();
    const double h = height();
    const bool held = result_.has_value();
    // One colour serves the arc, the figure and the wave: green for a running test or a result,
    // blue when idle.
    const QColor ring(running_ || held ? "#56e6c4" : "#38bfe6");

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Panel.
    const QRectF panel(1, 1, w - 2, h - 2);
    QLinearGradient gradient(panel.topLeft(), panel.bottomRight());
    gradient.setColorAt(0, QColor("#0e2935"));
    gradient.setColorAt(1, QColor("#07141f"));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor("#24485a"), 1));
    painter.drawRoundedRect(panel, 16, 16);

    // The same words for every paint.
    const VisualTexts words = display_texts();
    const QPointF centre(RING_X, h / 2);
    // Has to come before paint_wave. It leaves the painter without a brush, and the wave, which
    // sets only a pen, would otherwise be filled with the panel's gradient.
    paint_ring(painter, centre, ring, words);
    paint_wave(painter, centre, ring);
    paint_column(painter, words);
}

void CalibrationVisual::paint_ring(QPainter& painter, QPointF centre, const QColor& ring,
                                   const VisualTexts& words) const {
    const bool held = result_.has_value();
    const double cx = centre.x();
    const double cy = centre.y();
    // Track and arc.
    const QRectF ring_rect(cx - RING_RADIUS, cy - RING_RADIUS, 2 * RING_RADIUS, 2 * RING_RADIUS);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor("#1b4050"), 6));
    painter.drawEllipse(ring_rect);

    painter.setPen(QPen(ring, 5, Qt::SolidLine, Qt::RoundCap));
    if (running_) {
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The minus
        // turns the arc clockwise: a phase of pi / 2 gives -90 * 16 = -1440. The length 1680 is
        // 105 degrees.
        painter.drawArc(ring_rect, static_cast<int>(-phase_ * 180.0 / std::numbers::pi * 16), 1680);
        painter.setPen(QPen(QColor("#39a9d3"), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring_rect.adjusted(-9, -9, 9, 9),
                        static_cast<int>(phase_ * 80.0 / std::numbers::pi * 16), 1088);
    } else if (held && result_->recommendation) {
        // 5760 sixteenths are 360 degrees, so a recommendation closes the ring.
        painter.drawArc(ring_rect, 0, 5760);
    } else {
        // Starts at 25 degrees and spans 245, leaving the ring open both when idle and when a
        // result has no recommendation.
        painter.drawArc(ring_rect, 400, 3920);
    }

    // Centre figure and label.
    text(painter, QRectF(cx - 70, cy - 39, 140, 48), words.figure, 25, ring, true,
         Qt::AlignHCenter);
    text(painter, QRectF(cx - 80, cy + 8, 160, 25), words.label, 8, QColor("#99bbc9"), true,
         Qt::AlignHCenter);
}

void CalibrationVisual::paint_wave(QPainter& painter, QPointF centre, const QColor& ring) const {
    const double amplitude = running_ ? 8 : 4;
    QPainterPath wave;
    // The points lie 0.93 apart and run from 46 left of the centre to about 46 right of it.
    for (int i = 0; i < 100; ++i) {
        // Twice the phase moves the wave by two whole periods per turn, so it does not jump when
        // the phase wraps to zero.
        const QPointF point(centre.x() - 46 + 0.93 * i,
                            centre.y() + 49 + std::sin(0.14 * i - 2 * phase_) * amplitude);
        if (i == 0) {
            wave.moveTo(point);
        } else {
            wave.lineTo(point);
        }
    }
    painter.setPen(QPen(ring, 1.5));
    painter.drawPath(wave);
}

void CalibrationVisual::paint_column(QPainter& painter, const VisualTexts& words) const {
    const double column = column_width(width());
    text(painter, QRectF(COLUMN_LEFT, 22, column, 30), QStringLiteral("TUNED TO YOUR COMPUTER"), 11,
         QColor("#56e6c4"), true);
    text(painter, QRectF(COLUMN_LEFT, 51, column, 35), words.title, title_size(), QColor("#f0fbff"),
         true);
    text(painter, QRectF(COLUMN_LEFT, 90, column, 34), words.caption, 11, QColor("#a6c9d8"), false);

    // Tiles.
    const double tile_width = (column - 20) / 3;
    for (int i = 0; i < 3; ++i) {
        const double x = COLUMN_LEFT + i * (tile_width + 10);
        painter.setBrush(QColor("#0b202b"));
        painter.setPen(QPen(QColor("#294958"), 1));
        painter.drawRoundedRect(QRectF(x, 139, tile_width, 65), 8, 8);
        // The text starts 10 inside the tile and stops 8 before its right edge.
        text(painter, QRectF(x + 10, 143, tile_width - 18, 36), words.tile_values[i], 19,
             QColor("#e9f9ff"), true);
        text(painter, QRectF(x + 10, 176, tile_width - 18, 25), words.tile_labels[i], 7,
             QColor("#93b5c4"), true);
    }
}

} // namespace veltric
