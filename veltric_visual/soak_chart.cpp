#include "veltric_visual/soak_chart.h"

#include "diagnostic_records/pass_rule.h"
#include "veltric_core/soak_text.h"
#include "veltric_visual/chart_file.h"
#include "veltric_visual/chart_paint.h"
#include "veltric_visual/text_room.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace veltric {

// Named, so that a unity build keeps these apart from the check's chart's own.
namespace soak_chart_parts {
namespace {

using chart_paint::BACKGROUND;
using chart_paint::draw_text;
using chart_paint::GRID;
using chart_paint::INK;
using chart_paint::LINE;
using chart_paint::MUTED;
using chart_paint::PANEL;
using chart_paint::PANEL_EDGE;
using chart_paint::text_room;
using diagnostic::SoakGlitchRecord;
using diagnostic::SoakReport;

// Over the limit is failing, as a failed trial is on the check's chart.
const QColor& LIMIT = chart_paint::FAIL;

// The kinds' colours, light enough for the dark panel; their names and the legend's order are
// the kinds' table's. A late callback is a dropout: the failing colour, the limit's.
QColor kind_color(diagnostic::GlitchKind kind) {
    switch (kind) {
    case diagnostic::GlitchKind::slow_callback:
        return QColor("#ffa94d");
    case diagnostic::GlitchKind::late_gap:
        return LIMIT;
    case diagnostic::GlitchKind::callback_error:
        return QColor("#e88ce0");
    case diagnostic::GlitchKind::server_xrun:
        return QColor("#8c9eff");
    }
    return INK;
}
QColor kind_color(const std::optional<diagnostic::GlitchKind>& kind) {
    return kind ? kind_color(*kind) : INK;
}

// The legend's rows, top down.
constexpr diagnostic::GlitchKind LEGEND[] = {
    diagnostic::GlitchKind::slow_callback, diagnostic::GlitchKind::late_gap,
    diagnostic::GlitchKind::callback_error, diagnostic::GlitchKind::server_xrun};
static_assert(std::size(LEGEND) == std::size(diagnostic::GLITCH_KINDS));

const char* legend_label(diagnostic::GlitchKind kind) {
    return diagnostic::glitch_kind_row(kind).one;
}

// The worst glitches that get their second's busiest program written beside them.
constexpr std::size_t LABELLED_GLITCHES = 3;

// A step of the time axis that gives five to ten labels.
double time_step(double seconds) {
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0,
                        3600.0, 7200.0, 10800.0}) {
        if (seconds / step <= 10.0) {
            return step;
        }
    }
    return 21600.0;
}

// The percent axis: from 0 to `top` in steps of `step`, as many labels as the height has room
// for.
struct PercentAxis {
    double top = 100.0;
    double step = 25.0;
};

constexpr double LABEL_HEIGHT = 16;
constexpr double TAG_HEIGHT = 14;
constexpr double TAG_GAP = 4;

// The axis reaches above the highest second by a tag's height, so that the tallest spike always
// has room for its tag above it, and never below 100 %, so that the limit shows.
PercentAxis percent_axis(double highest, double plot_height) {
    const double headroom = TAG_HEIGHT + 2 * TAG_GAP;
    double wanted = std::max(
        {100.0, highest * 1.05,
         plot_height > 2 * headroom ? highest / (1 - headroom / plot_height) : highest * 1.5});
    if (!std::isfinite(wanted)) {
        wanted = 100.0;
    }
    const int labels = std::max(2, static_cast<int>(plot_height / (LABEL_HEIGHT + 14)) + 1);
    for (double decade = 10.0;; decade *= 10.0) {
        for (double factor : {1.0, 2.0, 2.5, 5.0}) {
            const double step = factor * decade;
            const double top = std::ceil(wanted / step) * step;
            if (top / step + 1 <= labels || !std::isfinite(decade * 10.0)) {
                return {top, step};
            }
        }
    }
}

// The rows of the chart, top to bottom. A short chart (the window's live timeline) packs them
// tighter and in smaller type, so that its plot keeps most of the height.
struct Rows {
    double title_top, title_height, title_size, output_height, marks_top, marks_height, axis_height,
        below;
};
Rows rows_for(double height) {
    if (height >= 360) {
        return {12, 28, 13, 18, 64, 52, 18, 48};
    }
    return {6, 22, 11, 16, 44, 40, 16, 42};
}

// The curve as drawn: one point a second, left to right.
using Curve = std::vector<QPointF>;

// Whether the curve (its pen included) passes through `rect`.
bool crosses(const Curve& curve, const QRectF& rect) {
    const QRectF r = rect.adjusted(-1.5, -1.5, 1.5, 1.5);
    auto it = std::lower_bound(curve.begin(), curve.end(), r.left(),
                               [](const QPointF& point, double x) { return point.x() < x; });
    if (it != curve.begin()) {
        --it; // the segment that enters the rectangle from the left
    }
    for (; it != curve.end() && it->x() <= r.right(); ++it) {
        const QPointF a = *it;
        const QPointF b = std::next(it) != curve.end() ? *std::next(it) : a;
        const double left = std::max(r.left(), a.x());
        const double right = std::min(r.right(), b.x());
        if (left > right) {
            continue;
        }
        const auto y_at = [&](double x) {
            return b.x() == a.x() ? a.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
        };
        const double y1 = b.x() == a.x() ? std::min(a.y(), b.y()) : y_at(left);
        const double y2 = b.x() == a.x() ? std::max(a.y(), b.y()) : y_at(right);
        if (std::max(y1, y2) >= r.top() && std::min(y1, y2) <= r.bottom()) {
            return true;
        }
    }
    return false;
}

// Places words of `size` near `anchor` where nothing else is: inside `inside`, clear of every
// rectangle taken so far and of the curve; the first free one of `offsets` (the words' top
// left corner from the anchor, moved sideways into `inside` where it would stick out). None
// when every place is taken.
std::optional<QRectF> free_place(const QPointF& anchor, QSizeF size, const QRectF& inside,
                                 const std::vector<QPointF>& offsets,
                                 const std::vector<QRectF>& taken, const Curve& curve) {
    for (const QPointF& offset : offsets) {
        QRectF place(anchor + offset, size);
        if (place.right() > inside.right()) {
            place.moveRight(inside.right());
        }
        if (place.left() < inside.left()) {
            place.moveLeft(inside.left());
        }
        if (!inside.contains(place) || crosses(curve, place)) {
            continue;
        }
        const bool clear = std::none_of(taken.begin(), taken.end(), [&](const QRectF& other) {
            return other.adjusted(-2, -2, 2, 2).intersects(place);
        });
        if (clear) {
            return place;
        }
    }
    return std::nullopt;
}

// Where the chart's parts go, worked out once before any of them is painted.
struct Parts {
    QRectF area;
    Rows rows{};
    double slack = 1;     // how much wider than measured the words may come out
    double kind_size = 8; // the kinds' names beside their rows
    QRectF title;
    QRectF marks; // the glitches' rows, above the plot
    QRectF plot;
    QRectF inside; // the plot within its frame, where its words go
    double seconds = 1;
    PercentAxis axis;
    Curve curve;

    double x(double t) const {
        return plot.left() + std::clamp(t / seconds, 0.0, 1.0) * plot.width();
    }
    double y(double percent) const {
        return plot.bottom() - std::clamp(percent / axis.top, 0.0, 1.0) * plot.height();
    }
    double row_height() const { return marks.height() / static_cast<double>(std::size(LEGEND)); }
    // The middle of the kinds' row `k`, top down.
    double row_centre(std::size_t k) const {
        return marks.top() + row_height() * (static_cast<double>(k) + 0.5);
    }
};

Parts parts_for(const QPainter& p, const QRectF& area, const SoakReport& report, double slack) {
    Parts parts;
    parts.area = area;
    parts.rows = rows_for(area.height());
    parts.slack = slack;
    const Rows& rows = parts.rows;
    parts.title =
        QRectF(area.left() + 24, area.top() + rows.title_top, area.width() - 48, rows.title_height);
    // The kinds' names to the left of their rows take the room they need, however wide, with
    // 6 before the rows and 4 from the edge; a short chart's rows take smaller type.
    parts.kind_size = rows.marks_height >= 52 ? 8 : 7;
    const TextRoom kind_names = text_room(p, parts.kind_size, false, slack);
    double names = 0.0;
    for (const diagnostic::GlitchKind kind : LEGEND) {
        names = std::max(names, kind_names.width(legend_label(kind)));
    }
    const double left = std::max(60.0, std::ceil(names) + 6 + 4);
    parts.marks = QRectF(area.left() + left, area.top() + rows.marks_top, area.width() - left - 30,
                         rows.marks_height);
    const double plot_top = parts.marks.bottom() + rows.axis_height + 2;
    parts.plot = QRectF(parts.marks.left(), plot_top, parts.marks.width(),
                        std::max(20.0, area.bottom() - rows.below - plot_top));
    parts.inside = parts.plot.adjusted(3, 3, -3, -3);
    parts.seconds = std::max(1.0, report.seconds_played);
    double highest = 0.0;
    for (const auto& s : report.seconds) {
        if (s.callbacks > 0) {
            highest = std::max(highest, s.worst_budget_percent);
        }
    }
    parts.axis = percent_axis(highest, parts.plot.height());
    // One point a second, at the second's middle; a second without callbacks has none.
    parts.curve.reserve(report.seconds.size());
    for (const auto& s : report.seconds) {
        if (s.callbacks > 0) {
            parts.curve.emplace_back(parts.x(s.second + 0.5), parts.y(s.worst_budget_percent));
        }
    }
    return parts;
}

// What was played and how it went, and the output under it.
void paint_title(QPainter& p, const Parts& parts, const SoakReport& report) {
    const std::string heading =
        "Played " + clock_text(report.seconds_played) + " at buffer " +
        std::to_string(report.buffer) + " with " + std::to_string(report.notes) + " notes: " +
        (report.glitch_count == 0
             ? std::string("no glitch")
             : glitch_tally_text(report.glitch_count, diagnostic::near_miss_count(report)));
    const double size = parts.rows.title_size;
    const double width = parts.title.width();
    draw_text(p, parts.title,
              text_room(p, size, true, parts.slack)
                  .elided(QString::fromStdString(heading), Qt::ElideRight, width),
              size, INK, true, Qt::AlignLeft, parts.slack);
    const double output_size = size > 12 ? 9 : 8;
    draw_text(p, QRectF(parts.title.left(), parts.title.bottom(), width, parts.rows.output_height),
              text_room(p, output_size, false, parts.slack)
                  .elided(QString::fromStdString(report.output), Qt::ElideMiddle, width),
              output_size, MUTED, false, Qt::AlignLeft, parts.slack);
}

// The plot's panel and the grid's lines across it, each with its label: percent up, time
// played across.
void paint_grid(QPainter& p, const Parts& parts) {
    const QRectF& plot = parts.plot;
    p.fillRect(plot, PANEL);
    for (int i = 0; i * parts.axis.step <= parts.axis.top + 0.1; ++i) {
        const double percent = i * parts.axis.step;
        const double y = parts.y(percent);
        p.setPen(GRID);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        draw_text(p,
                  QRectF(parts.area.left(), y - LABEL_HEIGHT / 2,
                         plot.left() - parts.area.left() - 6, LABEL_HEIGHT),
                  QString::number(percent, 'f', 0) + "%", 8, MUTED, false, Qt::AlignRight,
                  parts.slack);
    }
    const double step = time_step(parts.seconds);
    for (double t = 0.0; t <= parts.seconds + 0.01; t += step) {
        const double x = parts.x(t);
        p.setPen(GRID);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        draw_text(p, QRectF(x - 40, plot.bottom() + 3, 80, LABEL_HEIGHT),
                  QString::fromStdString(clock_text(t)), 8, MUTED, false, Qt::AlignHCenter,
                  parts.slack);
    }
}

// The axes' names: time under the plot, percent above it.
void paint_axis_names(QPainter& p, const Parts& parts) {
    const QRectF& plot = parts.plot;
    draw_text(p, QRectF(plot.left(), plot.bottom() + 3 + LABEL_HEIGHT, plot.width(), LABEL_HEIGHT),
              QStringLiteral("time played"), 8, MUTED, false, Qt::AlignHCenter, parts.slack);
    // The percent axis's name stands whole above the plot, where a short plot has room for it
    // across rather than up; the longest form that fits the width.
    const QString forms[] = {QStringLiteral("worst callback of each second, share of its budget"),
                             QStringLiteral("worst callback, share of budget"),
                             QStringLiteral("share of budget")};
    const TextRoom room = text_room(p, 8, false, parts.slack);
    QString axis_name = forms[2];
    for (const QString& form : forms) {
        if (room.width(form) <= plot.width()) {
            axis_name = form;
            break;
        }
    }
    const double height = parts.rows.axis_height;
    draw_text(p, QRectF(plot.left(), plot.top() - height - 1, plot.width(), height), axis_name, 8,
              MUTED, false, Qt::AlignLeft, parts.slack);
}

// The limit's dashed line, each second's worst over it, and the plot's frame.
void paint_curve(QPainter& p, const Parts& parts) {
    const double limit_y = parts.y(diagnostic::MAX_WORST_PERCENT);
    p.setPen(QPen(LIMIT, 1.2, Qt::DashLine));
    p.drawLine(QPointF(parts.plot.left(), limit_y), QPointF(parts.plot.right(), limit_y));
    QPainterPath line;
    for (const QPointF& point : parts.curve) {
        if (line.elementCount() == 0) {
            line.moveTo(point);
        } else {
            line.lineTo(point);
        }
    }
    p.setPen(QPen(LINE, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.setPen(QPen(PANEL_EDGE, 1));
    p.drawRect(parts.plot);
}

// "limit 85%" on its line, where neither the curve nor the words `taken` are; returns where.
QRectF paint_limit_words(QPainter& p, const Parts& parts, const std::vector<QRectF>& taken) {
    const QString limit = QStringLiteral("limit %1%").arg(diagnostic::MAX_WORST_PERCENT, 0, 'f', 0);
    const double limit_y = parts.y(diagnostic::MAX_WORST_PERCENT);
    const double w = text_room(p, 8, false, parts.slack).width(limit);
    const QSizeF size(w, TAG_HEIGHT);
    // At the right end above the line, below it, then at the left end.
    std::optional<QRectF> place =
        free_place(QPointF(parts.inside.right(), limit_y), size, parts.inside,
                   {{-w, -TAG_HEIGHT - 2}, {-w, 2}}, taken, parts.curve);
    if (!place) {
        place = free_place(QPointF(parts.inside.left(), limit_y), size, parts.inside,
                           {{0, -TAG_HEIGHT - 2}, {0, 2}}, taken, parts.curve);
    }
    if (!place) {
        // The curve is everywhere along the line: the words get a backing of their own.
        place = QRectF(QPointF(parts.inside.right() - w, limit_y - TAG_HEIGHT - 2), size);
        p.fillRect(*place, PANEL);
    }
    draw_text(p, *place, limit, 8, LIMIT, false, Qt::AlignLeft, parts.slack);
    return *place;
}

// The glitches above the plot, each kind in a row of its own.
void paint_glitch_marks(QPainter& p, const Parts& parts, const SoakReport& report) {
    const double reach = parts.row_height() * 0.4;
    for (std::size_t k = 0; k < std::size(LEGEND); ++k) {
        const double y = parts.row_centre(k);
        p.setPen(QPen(kind_color(LEGEND[k]), 1.6));
        for (const SoakGlitchRecord& g : report.glitches) {
            if (g.kind == LEGEND[k]) {
                const double x = parts.x(g.at_seconds);
                p.drawLine(QPointF(x, y - reach), QPointF(x, y + reach));
            }
        }
    }
}

// The kinds' names, to the left of their rows in their colours.
void paint_legend(QPainter& p, const Parts& parts) {
    const double row = parts.row_height();
    const double width = parts.plot.left() - parts.area.left() - 6;
    for (std::size_t k = 0; k < std::size(LEGEND); ++k) {
        draw_text(p, QRectF(parts.area.left(), parts.row_centre(k) - row / 2, width, row),
                  legend_label(LEGEND[k]), parts.kind_size, kind_color(LEGEND[k]), false,
                  Qt::AlignRight, parts.slack);
    }
}

// The worst callback of the second that holds `at`; none when that second had no callback.
std::optional<double> worst_at(const SoakReport& report, double at) {
    const int second = static_cast<int>(std::floor(at));
    const auto it = std::lower_bound(
        report.seconds.begin(), report.seconds.end(), second,
        [](const diagnostic::SoakSecondRecord& s, int wanted) { return s.second < wanted; });
    return it != report.seconds.end() && it->second == second && it->callbacks > 0
               ? std::optional(it->worst_budget_percent)
               : std::nullopt;
}

// The glitches that name a busiest program, the worst first by the summary's own rule
// (diagnostic::worse_glitch).
std::vector<const SoakGlitchRecord*> named_glitches(const SoakReport& report) {
    std::vector<const SoakGlitchRecord*> named;
    for (const SoakGlitchRecord& g : report.glitches) {
        if (g.busiest_program) {
            named.push_back(&g);
        }
    }
    std::stable_sort(named.begin(), named.end(),
                     [](const auto* a, const auto* b) { return diagnostic::worse_glitch(*a, *b); });
    return named;
}

// Where a tag `w` wide and `h` high may go from its spike's peak, in order: above the spike,
// beside it, then lower beside it.
std::vector<QPointF> tag_offsets(double w, double h) {
    std::vector<QPointF> offsets{{-w / 2, -TAG_GAP - h},
                                 {TAG_GAP + 2, -h / 2},
                                 {-TAG_GAP - 2 - w, -h / 2},
                                 {TAG_GAP, -h - TAG_GAP},
                                 {-TAG_GAP - w, -h - TAG_GAP}};
    for (double down = h; down <= 3 * h; down += h) {
        offsets.emplace_back(TAG_GAP + 2, -h / 2 + down);
        offsets.emplace_back(-TAG_GAP - 2 - w, -h / 2 + down);
    }
    return offsets;
}

// The busiest program at the worst glitches, the worst first: each tag beside its second's
// spike where nothing `taken` is (the tags join it), one tag per program and stretch.
std::vector<SoakChartLayout::Tag> paint_tags(QPainter& p, const Parts& parts,
                                             const SoakReport& report, std::vector<QRectF>& taken) {
    const TextRoom room = text_room(p, 8, true, parts.slack);
    std::vector<SoakChartLayout::Tag> tags;
    for (const SoakGlitchRecord* g : named_glitches(report)) {
        if (tags.size() == LABELLED_GLITCHES) {
            break;
        }
        const double x = parts.x(g->at_seconds);
        // A long name is cut in its middle.
        const QString name =
            room.elided(QString::fromStdString(*g->busiest_program), Qt::ElideMiddle,
                        std::min(160.0, parts.inside.width() / 2));
        const bool told = std::any_of(tags.begin(), tags.end(), [&](const auto& tag) {
            return tag.program == name && std::abs(parts.x(tag.at_seconds) - x) < 90.0;
        });
        if (name.isEmpty() || told) {
            continue;
        }
        const QPointF peak(x, parts.y(worst_at(report, g->at_seconds).value_or(0.0)));
        const double w = room.width(name);
        const auto place = free_place(peak, QSizeF(w, TAG_HEIGHT), parts.inside,
                                      tag_offsets(w, TAG_HEIGHT), taken, parts.curve);
        const bool beside_same =
            place && std::any_of(tags.begin(), tags.end(), [&](const auto& tag) {
                return tag.program == name &&
                       std::abs(tag.words.center().x() - place->center().x()) < 90.0;
            });
        if (!place || beside_same) {
            continue;
        }
        draw_text(p, *place, name, 8, kind_color(g->kind), true, Qt::AlignLeft, parts.slack);
        taken.push_back(*place);
        tags.push_back({name, g->at_seconds, *place});
    }
    return tags;
}

SoakChartLayout paint(QPainter& p, const QRectF& area, const SoakReport& report, double slack) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(area);
    const Parts parts = parts_for(p, area, report, slack);
    p.fillRect(area, BACKGROUND);
    paint_title(p, parts, report);
    paint_grid(p, parts);
    paint_axis_names(p, parts);
    paint_curve(p, parts);
    SoakChartLayout layout;
    layout.plot = parts.plot;
    layout.percent_top = parts.axis.top;
    layout.percent_step = parts.axis.step;
    // The words inside the plot go where neither the curve, the frame nor other words are.
    std::vector<QRectF> taken;
    layout.limit_words = paint_limit_words(p, parts, taken);
    taken.push_back(layout.limit_words);
    paint_glitch_marks(p, parts, report);
    paint_legend(p, parts);
    layout.tags = paint_tags(p, parts, report, taken);
    p.restore();
    return layout;
}

} // namespace
} // namespace soak_chart_parts

void paint_soak_chart(QPainter& painter, const QRectF& area, const diagnostic::SoakReport& report) {
    soak_chart_parts::paint(painter, area, report, 1);
}

SoakChartLayout soak_chart_layout(const diagnostic::SoakReport& report, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    return soak_chart_parts::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), report, 1);
}

QImage soak_chart_image(const diagnostic::SoakReport& report, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(chart_paint::BACKGROUND);
    QPainter painter(&image);
    paint_soak_chart(painter, QRectF(QPointF(0, 0), QSizeF(size)), report);
    return image;
}

bool write_soak_chart(const diagnostic::SoakReport& report, const std::string& path,
                      std::string& error) {
    return write_chart_file(
        path, SOAK_CHART_SIZE, QStringLiteral("Veltric soak"),
        [&report](QPainter& painter, const QRectF& area, double text_slack) {
            soak_chart_parts::paint(painter, area, report, text_slack);
        },
        error);
}

} // namespace veltric
