#include "veltric_visual/report_chart.h"

#include "veltric_visual/chart_file.h"
#include "veltric_visual/chart_paint.h"
#include "veltric_visual/text_room.h"

#include "diagnostic_records/pass_rule.h"
#include "diagnostic_records/trial_ladder.h"
#include "veltric_core/wording.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace veltric {

using diagnostic::CalibrationReport;
using diagnostic::Stage;
using diagnostic::TrialRecord;

namespace {

using chart_paint::BACKGROUND;
using chart_paint::BAND;
using chart_paint::chart_font;
using chart_paint::draw_text;
using chart_paint::FAIL;
using chart_paint::GRID;
using chart_paint::INK;
using chart_paint::MUTED;
using chart_paint::PANEL;
using chart_paint::PANEL_EDGE;
using chart_paint::PASS;
using chart_paint::text_room;

// The layout is worked out for REPORT_CHART_SIZE; other sizes scale it, within limits that
// keep the words readable in a small view and the marks from growing coarse in a large one.
constexpr double MIN_SCALE = 0.7;
constexpr double MAX_SCALE = 2.0;
constexpr double MARGIN = 16;
constexpr double PLOT_TOP = 84;
constexpr double PLOT_LEFT = 78;
constexpr double HELD_WIDTH = 96;
constexpr double HELD_GAP = 16;
constexpr double BELOW_PLOT = 40; // tick labels and the axis name
constexpr double LEGEND_ROW = 24; // the marks' row, above the legend's words
constexpr double LEGEND_SIZE = 9;
// The legend's words never shrink below this many points on the device (about 11 pixels),
// however small the view (the compare window's charts are scaled down to 0.7).
constexpr double READABLE_LEGEND_SIZE = 8;
constexpr double MARK_RADIUS = 6;
// A ringed mark reaches 9.5 from its centre and a plain one 6, together 15.5, so a step of 18
// keeps a confirmation clear of the trial it repeats. Labels are 16 high and stay apart as well.
constexpr double OVERLAP_STEP = 18; // between marks of trials at the same spot
constexpr double RING_GAP = 3.5;    // around a confirmation's mark
constexpr double PAD_STEPS = 0.5;   // room beyond the first and last buffer size, in doublings
constexpr double NOTE_PAD = 1.3;    // room beyond the lowest and highest note count, a factor

// The note counts a check tries, on the scale even when a report lacks some of them, so that
// charts of different reports line up.
const std::set<int> STANDARD_NOTES(diagnostic::TESTED_NOTE_COUNTS.begin(),
                                   diagnostic::TESTED_NOTE_COUNTS.end());

bool held(const TrialRecord& trial) {
    return trial.stage == Stage::sustain;
}

// Both values go through log2 on the way to a position, so zero or less has no place on the
// scales. Such trials get no mark but keep their index in the list of centres.
bool placeable(const TrialRecord& trial) {
    return trial.period_size > 0 && trial.test_notes > 0;
}

// The busiest block of a trial, rendering or audio callback, in whole percent of its budget.
QString budget_text(const TrialRecord& trial) {
    const double busiest = std::max(trial.render_worst_budget_percent.value,
                                    trial.callback_worst_budget_percent.value);
    // Rounded to a whole number, so 63.6 shows as "64%". A label near the limit can't tell a pass
    // from a failure, which is why the marks go by trial.passed instead.
    return QString::number(busiest, 'f', 0) + "%";
}

QString limit_text(double percent) {
    // Up to four significant digits without trailing zeros: 92.5 gives "92.5%" and 80 gives "80%".
    return QString::number(percent, 'g', 4) + "%";
}

// The "99%" in the text is followed by a space, so arg() doesn't take it for a place marker. Both
// limits go in with one call.
QString legend_words() {
    return QStringLiteral(
               "Beside each mark: the trial's busiest block, rendering or audio callback, "
               "as a share of its time budget. A trial passes below %1 there, with 99% "
               "of its rendered blocks below %2 and no late or failed callback.")
        .arg(limit_text(diagnostic::MAX_WORST_PERCENT), limit_text(diagnostic::MAX_P99_PERCENT));
}

// Everything the painting and the layout share, in the chart's own coordinates: the area's
// size divided by the scale.
struct Geometry {
    QPointF origin;
    double scale = 1;
    QSizeF size;
    QRectF plot;
    QRectF held_band;
    QRectF legend_words;        // below the legend's row of marks
    QStringList summary_lines;  // under the verdict, broken between its parts to fit
    double plot_top = PLOT_TOP; // lower by the summary's lines after the first
    QStringList legend_lines;   // its words, broken to fit
    double legend_line = 0;     // from one line to the next
    std::vector<int> sizes;     // buffer sizes across, ascending
    std::vector<int> notes;     // note counts up, ascending
    double low_size = 0;        // log2 of the scale's ends
    double high_size = 0;
    double low_notes = 0;
    double high_notes = 0;
    double text_slack = 1;            // how much wider than measured the words may come out
    double legend_size = LEGEND_SIZE; // points in the chart's own coordinates

    // Log scale with half a doubling free at each end. With columns from 64 to 1024 the span is 4
    // + 1 = 5 doublings, so 64 sits at 0.5 / 5, a tenth of the way across, and 1024 at nine
    // tenths. The period must be positive.
    double x(int period) const {
        const double span = high_size - low_size + 2 * PAD_STEPS;
        return plot.left() + (std::log2(period) - low_size + PAD_STEPS) / span * plot.width();
    }
    // Subtracts from the bottom because y grows downwards while counts grow upwards. The padding
    // is already in low_notes and high_notes: for 32 to 256 the scale runs from about 24.6 to
    // 332.8, which puts 32 about a tenth of the height up and 256 about nine tenths.
    double y(int count) const {
        const double span = high_notes - low_notes;
        return plot.bottom() - (std::log2(count) - low_notes) / span * plot.height();
    }
    // One doubling of buffer size, across.
    double step() const { return plot.width() / (high_size - low_size + 2 * PAD_STEPS); }
    // The same mapping that paint_report_chart() sets up on the painter with translate and scale;
    // the two must agree or reported positions drift from the drawn ones.
    QPointF to_area(const QPointF& point) const { return origin + point * scale; }
    QRectF to_area(const QRectF& rect) const {
        return {to_area(rect.topLeft()), to_area(rect.bottomRight())};
    }
};

const QString SUMMARY_SEPARATOR = QStringLiteral("  ·  ");
constexpr double SUMMARY_LINE = 16;

QStringList summary_parts(const CalibrationReport& report);

// The summary's parts, as many on a line as fit `width`; a part wider than that alone is cut.
QStringList summary_lines(const CalibrationReport& report, double width, const TextRoom& room) {
    QStringList lines;
    QString line;
    for (const QString& part : summary_parts(report)) {
        const QString longer = line.isEmpty() ? part : line + SUMMARY_SEPARATOR + part;
        if (room.width(longer) <= width || line.isEmpty()) {
            line = longer;
            continue;
        }
        lines << room.elided(line, Qt::ElideRight, width);
        line = part;
    }
    lines << room.elided(line, Qt::ElideRight, width);
    return lines;
}

Geometry geometry(const CalibrationReport& report, const QRectF& area, double text_slack = 1) {
    Geometry g;
    g.text_slack = text_slack;
    g.origin = area.topLeft();
    g.scale = std::clamp(std::min(area.width() / REPORT_CHART_SIZE.width(),
                                  area.height() / REPORT_CHART_SIZE.height()),
                         MIN_SCALE, MAX_SCALE);
    g.size = area.size() / g.scale;
    g.legend_size = std::max(LEGEND_SIZE, READABLE_LEGEND_SIZE / g.scale);
    // The legend's words wrap to as many lines as the width needs; the plot takes the rest.
    const QFont legend_font = chart_font(g.legend_size);
    const double room = g.size.width() - PLOT_LEFT - MARGIN;
    g.legend_lines = TextRoom(legend_font, nullptr, text_slack).wrapped(legend_words(), room);
    g.legend_line = QFontMetricsF(legend_font).lineSpacing();
    const double words_height = g.legend_line * static_cast<double>(g.legend_lines.size());
    g.legend_words = QRectF(PLOT_LEFT, g.size.height() - MARGIN - words_height, room, words_height);
    const double bottom = g.legend_words.top() - LEGEND_ROW - BELOW_PLOT;
    const double held_left = g.size.width() - MARGIN - HELD_WIDTH;
    g.summary_lines = summary_lines(report, g.size.width() - 2 * MARGIN,
                                    TextRoom(chart_font(10), nullptr, text_slack));
    g.plot_top = PLOT_TOP + SUMMARY_LINE * static_cast<double>(
                                               std::max<qsizetype>(1, g.summary_lines.size()) - 1);
    g.plot = QRectF(QPointF(PLOT_LEFT, g.plot_top), QPointF(held_left - HELD_GAP, bottom));
    g.held_band = QRectF(QPointF(held_left, g.plot_top), QPointF(held_left + HELD_WIDTH, bottom));

    std::set<int> sizes(diagnostic::SIZES.begin(), diagnostic::SIZES.end());
    std::set<int> notes = STANDARD_NOTES;
    for (const TrialRecord& trial : report.trials) {
        if (placeable(trial)) {
            notes.insert(trial.test_notes);
            if (!held(trial)) {
                sizes.insert(trial.period_size);
            }
        }
    }
    if (report.recommendation && report.recommendation->period_size > 0) {
        sizes.insert(report.recommendation->period_size);
    }
    g.sizes.assign(sizes.begin(), sizes.end());
    g.notes.assign(notes.begin(), notes.end());
    g.low_size = std::log2(g.sizes.front());
    g.high_size = std::log2(g.sizes.back());
    g.low_notes = std::log2(g.notes.front() / NOTE_PAD);
    g.high_notes = std::log2(g.notes.back() * NOTE_PAD);
    return g;
}

// Mark centres in the chart's coordinates. Trials at the same spot (a confirmation on top of
// its buffer trial) are stacked a little apart, in trial order, around that spot.
std::vector<std::optional<QPointF>> mark_centres(const CalibrationReport& report,
                                                 const Geometry& g) {
    using Spot = std::tuple<bool, int, int>;
    std::map<Spot, std::vector<std::size_t>> spots;
    for (std::size_t i = 0; i < report.trials.size(); ++i) {
        const TrialRecord& trial = report.trials[i];
        if (placeable(trial)) {
            spots[{held(trial), trial.period_size, trial.test_notes}].push_back(i);
        }
    }
    // Held-note trials share one column; more than one buffer size there sits side by side.
    std::set<int> held_sizes;
    for (const auto& [spot, members] : spots) {
        if (std::get<0>(spot)) {
            held_sizes.insert(std::get<1>(spot));
        }
    }
    std::vector<std::optional<QPointF>> centres(report.trials.size());
    for (const auto& [spot, members] : spots) {
        const auto [is_held, period, count] = spot;
        double x = g.x(period);
        if (is_held) {
            const auto index = std::distance(held_sizes.begin(), held_sizes.find(period));
            x = g.held_band.left() +
                g.held_band.width() * (static_cast<double>(index) + 0.5) /
                    static_cast<double>(held_sizes.size()) -
                (held_sizes.size() > 1 ? 0 : 12); // leaves room for the percent on the right
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const double offset =
                (static_cast<double>(k) - static_cast<double>(members.size() - 1) / 2.0) *
                OVERLAP_STEP;
            centres[members[k]] = QPointF(x, g.y(count) + offset);
        }
    }
    return centres;
}

// Lists the sizes in ascending order, the same order in which mark_centres() sets them side by
// side, such as "128 / 256". Empty when no held-note trial can be placed.
QString held_sizes_text(const CalibrationReport& report) {
    std::set<int> sizes;
    for (const TrialRecord& trial : report.trials) {
        if (held(trial) && placeable(trial)) {
            sizes.insert(trial.period_size);
        }
    }
    QStringList words;
    for (int size : sizes) {
        words << QString::number(size);
    }
    return words.join(" / ");
}

// A filled disc when passed, a crossed ring when failed; a confirmation wears one more ring,
// which tells it from the buffer trial on the same spot.
void draw_mark(QPainter& painter, const QPointF& centre, bool passed, double radius,
               bool confirmation = false) {
    if (confirmation) {
        // Without this the ring would be filled with whatever brush the previous drawing left on
        // the painter.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(passed ? PASS : FAIL, 1.2));
        painter.drawEllipse(centre, radius + RING_GAP, radius + RING_GAP);
    }
    if (passed) {
        // The thin outline in the background colour sets the disc off from grid lines and the
        // recommended band.
        painter.setPen(QPen(BACKGROUND, 1.5));
        painter.setBrush(PASS);
        painter.drawEllipse(centre, radius, radius);
        return;
    }
    // Filled rather than hollow, so that grid lines don't run through the cross.
    painter.setBrush(BACKGROUND);
    painter.setPen(QPen(FAIL, 2));
    painter.drawEllipse(centre, radius, radius);
    // At radius 6 the arm is 3.3 each way, about 4.7 along the diagonal, so the cross ends inside
    // the ring.
    const double arm = radius * 0.55;
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
}

// The parts of "Recommended buffer: 256 samples × 4 · 192 notes at once · 256 held notes", the
// headroom when it was measured, and the run's CPU restriction when it had one.
QStringList summary_parts(const CalibrationReport& report) {
    QStringList parts;
    if (report.recommendation) {
        parts << QStringLiteral("Recommended buffer: %1 samples × %2")
                     .arg(report.recommendation->period_size)
                     .arg(report.recommendation->periods);
    } else if (std::any_of(report.trials.begin(), report.trials.end(),
                           [](const TrialRecord& t) { return t.passed; })) {
        parts << QStringLiteral("No buffer size held up when confirmed");
    } else {
        parts << QStringLiteral("No trial passed");
    }
    parts << QStringLiteral("%1 notes at once").arg(report.tested_note_capacity);
    parts << QStringLiteral("%1 held notes").arg(report.sustained_note_capacity);
    // Beyond the reference load, where the trials' marks stop.
    if (const diagnostic::HeadroomRecord* headroom = report.measured_headroom()) {
        parts << QStringLiteral("headroom %1%2× the reference load")
                     .arg(headroom->lower_bound() ? QStringLiteral("more than ") : QString())
                     .arg(headroom->times_reference, 0, 'f', 1);
    }
    const diagnostic::TestProfile& profile = report.test_profile;
    if (profile.target_core_fraction) {
        parts << QStringLiteral("CPU capped to %1% of one core")
                     .arg(*profile.target_core_fraction * 100, 0, 'g', 3);
    } else if (profile.mode == "single_core") {
        parts << QStringLiteral("one processor only");
    }
    return parts;
}

QString summary_text(const CalibrationReport& report) {
    return summary_parts(report).join(SUMMARY_SEPARATOR);
}

void paint_title(QPainter& painter, const Geometry& g, const CalibrationReport& report) {
    const double width = g.size.width() - 2 * MARGIN;
    const QString verdict = QString::fromStdString(plain_report(report).first);
    const QString device = QString::fromStdString(
        report.context.device.empty() ? std::string("unknown") : report.context.device);
    const double verdict_width = text_room(painter, 14, true, g.text_slack).width(verdict);
    draw_text(painter, QRectF(MARGIN, 10, width, 28), verdict, 14,
              report_passed(report) ? PASS : FAIL, true);
    const double left = MARGIN + verdict_width + 14;
    const QString output = text_room(painter, 12, false, g.text_slack)
                               .elided(QStringLiteral("Output: ") + device, Qt::ElideMiddle,
                                       std::max(0.0, MARGIN + width - left));
    draw_text(painter, QRectF(left, 10, MARGIN + width - left, 28), output, 12, INK);
    for (qsizetype i = 0; i < g.summary_lines.size(); ++i) {
        draw_text(painter, QRectF(MARGIN, 38 + SUMMARY_LINE * static_cast<double>(i), width, 20),
                  g.summary_lines[i], 10, MUTED);
    }
}

void paint_axes(QPainter& painter, const Geometry& g, const CalibrationReport& report) {
    painter.setPen(QPen(PANEL_EDGE, 1));
    painter.setBrush(PANEL);
    painter.drawRect(g.plot);
    painter.drawRect(g.held_band);

    if (report.recommendation && report.recommendation->period_size > 0) {
        const double x = g.x(report.recommendation->period_size);
        const double half = g.step() * 0.3;
        painter.setPen(Qt::NoPen);
        painter.setBrush(BAND);
        painter.drawRect(
            QRectF(QPointF(x - half, g.plot.top() + 1), QPointF(x + half, g.plot.bottom() - 1)));
        draw_text(painter, QRectF(x - 60, g.plot_top - 20, 120, 18), QStringLiteral("recommended"),
                  9, PASS, true, Qt::AlignHCenter);
    }
    draw_text(painter, QRectF(g.held_band.left(), g.plot_top - 20, g.held_band.width(), 18),
              QStringLiteral("held notes"), 9, MUTED, true, Qt::AlignHCenter);

    // Note counts: a line and a label for each count on the scale, across both areas.
    painter.setPen(QPen(GRID, 1));
    for (int count : g.notes) {
        const double y = g.y(count);
        painter.drawLine(QPointF(g.plot.left() + 1, y), QPointF(g.plot.right() - 1, y));
        painter.drawLine(QPointF(g.held_band.left() + 1, y), QPointF(g.held_band.right() - 1, y));
    }
    for (int count : g.notes) {
        draw_text(painter, QRectF(g.plot.left() - 48, g.y(count) - 9, 42, 18),
                  QString::number(count), 9, MUTED, false, Qt::AlignRight);
    }
    // Buffer sizes: a tick label under each column.
    for (int size : g.sizes) {
        draw_text(painter, QRectF(g.x(size) - 40, g.plot.bottom() + 4, 80, 18),
                  QString::number(size), 9, MUTED, false, Qt::AlignHCenter);
    }
    const QString held_at = held_sizes_text(report);
    if (!held_at.isEmpty()) {
        draw_text(painter, QRectF(g.held_band.left(), g.plot.bottom() + 4, g.held_band.width(), 18),
                  QStringLiteral("at ") + held_at, 9, MUTED, false, Qt::AlignHCenter);
    }
    draw_text(painter, QRectF(g.plot.left(), g.plot.bottom() + 21, g.plot.width(), 18),
              QStringLiteral("buffer size (samples per block)"), 9, MUTED, false, Qt::AlignHCenter);

    painter.save();
    painter.translate(MARGIN + 4, g.plot.center().y());
    painter.rotate(-90);
    draw_text(painter, QRectF(-g.plot.height() / 2, -9, g.plot.height(), 18),
              QStringLiteral("notes at once"), 9, MUTED, false, Qt::AlignHCenter);
    painter.restore();
}

void paint_legend(QPainter& painter, const Geometry& g) {
    const double top = g.legend_words.top() - LEGEND_ROW + 2;
    double x = PLOT_LEFT;
    const auto entry = [&](const QString& words, auto&& swatch) {
        swatch(QPointF(x + MARK_RADIUS, top + 9));
        const double width =
            text_room(painter, g.legend_size, false, g.text_slack).width(words) + 4;
        draw_text(painter, QRectF(x + 2 * MARK_RADIUS + 6, top, width, 18), words, g.legend_size,
                  INK);
        x += 2 * MARK_RADIUS + 6 + width + 22;
    };
    entry(QStringLiteral("passed"),
          [&](const QPointF& at) { draw_mark(painter, at, true, MARK_RADIUS); });
    entry(QStringLiteral("failed"),
          [&](const QPointF& at) { draw_mark(painter, at, false, MARK_RADIUS); });
    entry(QStringLiteral("confirmation"),
          [&](const QPointF& at) { draw_mark(painter, at, true, MARK_RADIUS - 2, true); });
    entry(QStringLiteral("recommended buffer"), [&](const QPointF& at) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(BAND);
        painter.drawRect(QRectF(at.x() - MARK_RADIUS, at.y() - 8, 2 * MARK_RADIUS, 16));
    });
    for (qsizetype i = 0; i < g.legend_lines.size(); ++i) {
        draw_text(painter,
                  QRectF(g.legend_words.left(),
                         g.legend_words.top() + g.legend_line * static_cast<double>(i),
                         g.legend_words.width(), g.legend_line),
                  g.legend_lines[i], g.legend_size, MUTED);
    }
}

void paint_marks(QPainter& painter, const Geometry& g, const CalibrationReport& report) {
    const std::vector<std::optional<QPointF>> centres = mark_centres(report, g);
    for (std::size_t i = 0; i < centres.size(); ++i) {
        if (centres[i]) {
            const TrialRecord& trial = report.trials[i];
            draw_mark(painter, *centres[i], trial.passed, MARK_RADIUS,
                      trial.stage == Stage::confirmation);
        }
    }
    // Labels after every mark, so that no mark covers a label.
    for (std::size_t i = 0; i < centres.size(); ++i) {
        if (centres[i]) {
            const TrialRecord& trial = report.trials[i];
            // A confirmation's label starts 13.5 from its centre instead of 10, clear of the extra
            // ring.
            const double gap = trial.stage == Stage::confirmation ? RING_GAP : 0;
            draw_text(painter,
                      QRectF(centres[i]->x() + MARK_RADIUS + gap + 4, centres[i]->y() - 8, 60, 16),
                      budget_text(trial), 8.5, trial.passed ? INK : FAIL, true);
        }
    }
    // Tests the report and not the centres: trials that exist but can't be placed leave the plot
    // without marks and without these words.
    if (report.trials.empty()) {
        const QRectF words(g.plot.center() - QPointF(70, 16), QSizeF(140, 32));
        painter.fillRect(words, PANEL); // clear of the grid lines
        draw_text(painter, words, QStringLiteral("no trials"), 14, MUTED, true, Qt::AlignHCenter);
    }
}

} // namespace

QString report_chart_text(const CalibrationReport& report) {
    QStringList lines{QString::fromStdString(plain_report(report).first), summary_text(report)};
    for (const TrialRecord& trial : report.trials) {
        if (!placeable(trial)) {
            continue;
        }
        lines << QStringLiteral("%1 notes%2 at buffer %3: %4, busiest block %5")
                     .arg(trial.test_notes)
                     .arg(held(trial) ? QStringLiteral(" held") : QString())
                     .arg(trial.period_size)
                     .arg(trial.passed ? QStringLiteral("passed") : QStringLiteral("failed"))
                     .arg(budget_text(trial));
    }
    if (report.recommendation && report.recommendation->period_size > 0) {
        lines << QStringLiteral("Recommended buffer: %1").arg(report.recommendation->period_size);
    }
    return lines.join(QStringLiteral(".\n"));
}

// Repeats the painting's calculations without a painter and converts the results to the caller's
// coordinates, including the area's offset.
ReportChartLayout report_chart_layout(const CalibrationReport& report, const QRectF& area) {
    const Geometry g = geometry(report, area);
    ReportChartLayout layout;
    layout.plot = g.to_area(g.plot);
    layout.held_band = g.to_area(g.held_band);
    if (report.recommendation && report.recommendation->period_size > 0) {
        const double x = g.x(report.recommendation->period_size);
        const double half = g.step() * 0.3;
        layout.recommended =
            g.to_area(QRectF(QPointF(x - half, g.plot.top()), QPointF(x + half, g.plot.bottom())));
    }
    for (const std::optional<QPointF>& centre : mark_centres(report, g)) {
        // Unplaced trials are passed on as empty entries and not skipped, so that marks[i] still
        // belongs to trial i.
        layout.marks.push_back(centre ? std::optional(g.to_area(*centre)) : std::nullopt);
    }
    return layout;
}

namespace {

void paint_chart(QPainter& painter, const QRectF& area, const CalibrationReport& report,
                 double text_slack) {
    const Geometry g = geometry(report, area, text_slack);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(area);
    painter.translate(g.origin);
    painter.scale(g.scale, g.scale);
    painter.fillRect(QRectF(QPointF(0, 0), g.size), BACKGROUND);
    paint_title(painter, g, report);
    paint_axes(painter, g, report);
    paint_marks(painter, g, report);
    paint_legend(painter, g);
    painter.restore();
}

} // namespace

void paint_report_chart(QPainter& painter, const QRectF& area, const CalibrationReport& report) {
    paint_chart(painter, area, report, 1);
}

QImage report_chart_image(const CalibrationReport& report, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    image.fill(BACKGROUND);
    QPainter painter(&image);
    paint_report_chart(painter, QRectF(QPointF(0, 0), QSizeF(size)), report);
    return image;
}

bool write_report_chart(const CalibrationReport& report, const std::string& path,
                        std::string& error) {
    return write_chart_file(
        path, REPORT_CHART_SIZE, QStringLiteral("Veltric check"),
        [&report](QPainter& painter, const QRectF& area, double text_slack) {
            paint_chart(painter, area, report, text_slack);
        },
        error);
}

} // namespace veltric
