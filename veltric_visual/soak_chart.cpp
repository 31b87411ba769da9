#include "veltric_visual/soak_chart.h"

#include "diagnostic_records/pass_rule.h"
#include "veltric_core/soak_text.h"
#include "veltric_visual/chart_file.h"
#include "veltric_visual/font_families.h"
#include "veltric_visual/text_room.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace veltric {

// Named, so that a unity build keeps these apart from the check's chart's own.
namespace soak_chart_parts {
namespace {

using diagnostic::SoakGlitchRecord;
using diagnostic::SoakReport;

const QColor BACKGROUND(255, 255, 255);
const QColor INK(40, 40, 48);
const QColor GRID(228, 228, 234);
const QColor LINE(52, 101, 164);
const QColor LIMIT(204, 0, 0);

// The kinds' colours; their names and the legend's order are the kinds' table's.
QColor kind_color(diagnostic::GlitchKind kind) {
    switch (kind) {
    case diagnostic::GlitchKind::slow_callback:
        return {245, 121, 0};
    case diagnostic::GlitchKind::late_gap:
        return {204, 0, 0};
    case diagnostic::GlitchKind::callback_error:
        return {117, 80, 123};
    case diagnostic::GlitchKind::server_xrun:
        return {32, 74, 135};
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

QFont font(double size, bool bold = false) {
    QFont f;
    f.setFamilies(font_families());
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

TextRoom room(const QPainter& p, double slack) {
    return {p.font(), p.device(), slack};
}

// One line in the painter's font, aligned in `rect` as its words will come out when they take
// the room TextRoom gives them: a wider font grows them rightwards from where they start, so
// right-aligned and centred words start that much earlier.
void draw_line(QPainter& p, const QRectF& rect, Qt::Alignment align, const QString& text,
               double slack) {
    const double wide = room(p, slack).width(text);
    double left = rect.left();
    if (align & Qt::AlignRight) {
        left = rect.right() - wide;
    } else if (align & Qt::AlignHCenter) {
        left = rect.center().x() - wide / 2;
    }
    p.drawText(QRectF(left, rect.top(), wide, rect.height()),
               static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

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

SoakChartLayout paint_parts(QPainter& p, const QRectF& area, const SoakReport& report,
                            double slack) {
    SoakChartLayout layout;
    const Rows rows = rows_for(area.height());
    p.fillRect(area, BACKGROUND);
    const QRectF title(area.left() + 24, area.top() + rows.title_top, area.width() - 48,
                       rows.title_height);
    p.setPen(INK);
    p.setFont(font(rows.title_size, true));
    const std::string heading =
        "Played " + clock_text(report.seconds_played) + " at buffer " +
        std::to_string(report.buffer) + " with " + std::to_string(report.notes) + " notes: " +
        (report.glitch_count == 0
             ? std::string("no glitch")
             : glitch_tally_text(report.glitch_count, diagnostic::near_miss_count(report)));
    draw_line(p, title, Qt::AlignLeft,
              room(p, slack).elided(QString::fromStdString(heading), Qt::ElideRight, title.width()),
              slack);
    p.setFont(font(rows.title_size > 12 ? 9 : 8));
    draw_line(p, QRectF(title.left(), title.bottom(), title.width(), rows.output_height),
              Qt::AlignLeft,
              room(p, slack).elided(QString::fromStdString(report.output), Qt::ElideMiddle,
                                    title.width()),
              slack);

    // The kinds' names to the left of their rows take the room they need, however wide, with
    // 6 before the rows and 4 from the edge; a short chart's rows take smaller type.
    const double kind_size = rows.marks_height >= 52 ? 8 : 7;
    p.setFont(font(kind_size));
    double names = 0.0;
    for (const diagnostic::GlitchKind kind : LEGEND) {
        names = std::max(names, room(p, slack).width(legend_label(kind)));
    }
    const double left = std::max(60.0, std::ceil(names) + 6 + 4);
    const QRectF marks(area.left() + left, area.top() + rows.marks_top, area.width() - left - 30,
                       rows.marks_height);
    const double plot_top = marks.bottom() + rows.axis_height + 2;
    const QRectF plot(marks.left(), plot_top, marks.width(),
                      std::max(20.0, area.bottom() - rows.below - plot_top));
    const double seconds = std::max(1.0, report.seconds_played);
    double highest = 0.0;
    for (const auto& s : report.seconds) {
        if (s.callbacks > 0) {
            highest = std::max(highest, s.worst_budget_percent);
        }
    }
    const PercentAxis axis = percent_axis(highest, plot.height());
    layout.plot = plot;
    layout.percent_top = axis.top;
    layout.percent_step = axis.step;
    const auto x_of = [&](double t) {
        return plot.left() + std::clamp(t / seconds, 0.0, 1.0) * plot.width();
    };
    const auto y_of = [&](double percent) {
        return plot.bottom() - std::clamp(percent / axis.top, 0.0, 1.0) * plot.height();
    };

    // Grid and axes.
    p.setFont(font(8));
    for (int i = 0; i * axis.step <= axis.top + 0.1; ++i) {
        const double percent = i * axis.step;
        p.setPen(GRID);
        p.drawLine(QPointF(plot.left(), y_of(percent)), QPointF(plot.right(), y_of(percent)));
        p.setPen(INK);
        draw_line(p,
                  QRectF(area.left(), y_of(percent) - LABEL_HEIGHT / 2,
                         plot.left() - area.left() - 6, LABEL_HEIGHT),
                  Qt::AlignRight, QString::number(percent, 'f', 0) + "%", slack);
    }
    const double step = time_step(seconds);
    for (double t = 0.0; t <= seconds + 0.01; t += step) {
        p.setPen(GRID);
        p.drawLine(QPointF(x_of(t), plot.top()), QPointF(x_of(t), plot.bottom()));
        p.setPen(INK);
        draw_line(p, QRectF(x_of(t) - 40, plot.bottom() + 3, 80, LABEL_HEIGHT), Qt::AlignHCenter,
                  QString::fromStdString(clock_text(t)), slack);
    }
    p.setPen(INK);
    draw_line(p, QRectF(plot.left(), plot.bottom() + 3 + LABEL_HEIGHT, plot.width(), LABEL_HEIGHT),
              Qt::AlignHCenter, QStringLiteral("time played"), slack);
    // The percent axis's name stands whole above the plot, where a short plot has room for it
    // across rather than up; the longest form that fits the width.
    const QString forms[] = {QStringLiteral("worst callback of each second, share of its budget"),
                             QStringLiteral("worst callback, share of budget"),
                             QStringLiteral("share of budget")};
    QString axis_name = forms[2];
    for (const QString& form : forms) {
        if (room(p, slack).width(form) <= plot.width()) {
            axis_name = form;
            break;
        }
    }
    draw_line(
        p, QRectF(plot.left(), plot.top() - rows.axis_height - 1, plot.width(), rows.axis_height),
        Qt::AlignLeft, axis_name, slack);

    // Each second's worst, and the limit.
    Curve curve;
    curve.reserve(report.seconds.size());
    for (const auto& s : report.seconds) {
        if (s.callbacks > 0) {
            curve.emplace_back(x_of(s.second + 0.5), y_of(s.worst_budget_percent));
        }
    }
    const double limit_y = y_of(diagnostic::MAX_WORST_PERCENT);
    p.setPen(QPen(LIMIT, 1.2, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), limit_y), QPointF(plot.right(), limit_y));
    QPainterPath line;
    for (const QPointF& point : curve) {
        if (line.elementCount() == 0) {
            line.moveTo(point);
        } else {
            line.lineTo(point);
        }
    }
    p.setPen(QPen(LINE, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.setPen(INK);
    p.drawRect(plot);

    // The words inside the plot go where neither the curve, the frame nor other words are.
    const QRectF inside = plot.adjusted(3, 3, -3, -3);
    std::vector<QRectF> taken;
    {
        p.setFont(font(8));
        const QString limit =
            QStringLiteral("limit %1%").arg(diagnostic::MAX_WORST_PERCENT, 0, 'f', 0);
        const QSizeF size(room(p, slack).width(limit), TAG_HEIGHT);
        const double w = size.width();
        // At the right end above the line, below it, then at the left end.
        const std::vector<QPointF> offsets{{-w, -TAG_HEIGHT - 2}, {-w, 2}};
        std::optional<QRectF> place =
            free_place(QPointF(inside.right(), limit_y), size, inside, offsets, taken, curve);
        if (!place) {
            place = free_place(QPointF(inside.left(), limit_y), size, inside,
                               {{0, -TAG_HEIGHT - 2}, {0, 2}}, taken, curve);
        }
        if (!place) {
            // The curve is everywhere along the line: the words get a backing of their own.
            place = QRectF(QPointF(inside.right() - w, limit_y - TAG_HEIGHT - 2), size);
            p.fillRect(*place, BACKGROUND);
        }
        p.setPen(LIMIT);
        draw_line(p, *place, Qt::AlignLeft, limit, slack);
        taken.push_back(*place);
        layout.limit_words = *place;
    }

    // The glitches above the plot, each kind in a row of its own.
    const double row = marks.height() / static_cast<double>(std::size(LEGEND));
    for (std::size_t k = 0; k < std::size(LEGEND); ++k) {
        const double y = marks.top() + row * (static_cast<double>(k) + 0.5);
        p.setPen(QPen(kind_color(LEGEND[k]), 1.6));
        for (const SoakGlitchRecord& g : report.glitches) {
            if (g.kind == LEGEND[k]) {
                p.drawLine(QPointF(x_of(g.at_seconds), y - row * 0.4),
                           QPointF(x_of(g.at_seconds), y + row * 0.4));
            }
        }
    }
    // Legend to the left of the rows.
    p.setFont(font(kind_size));
    for (std::size_t k = 0; k < std::size(LEGEND); ++k) {
        const double y = marks.top() + row * (static_cast<double>(k) + 0.5);
        p.setPen(kind_color(LEGEND[k]));
        draw_line(p, QRectF(area.left(), y - row / 2, plot.left() - area.left() - 6, row),
                  Qt::AlignRight, legend_label(LEGEND[k]), slack);
    }

    // The busiest program at the worst glitches, by the summary's own rule
    // (diagnostic::worse_glitch), the worst first: each tag beside its second's spike where
    // nothing else is, one tag per program and stretch.
    const auto worst_at = [&report](double at) {
        const int second = static_cast<int>(std::floor(at));
        const auto it = std::lower_bound(
            report.seconds.begin(), report.seconds.end(), second,
            [](const diagnostic::SoakSecondRecord& s, int wanted) { return s.second < wanted; });
        return it != report.seconds.end() && it->second == second && it->callbacks > 0
                   ? std::optional(it->worst_budget_percent)
                   : std::nullopt;
    };
    std::vector<const SoakGlitchRecord*> worst;
    for (const SoakGlitchRecord& g : report.glitches) {
        if (g.busiest_program) {
            worst.push_back(&g);
        }
    }
    std::stable_sort(worst.begin(), worst.end(),
                     [](const auto* a, const auto* b) { return diagnostic::worse_glitch(*a, *b); });
    p.setFont(font(8, true));
    const TextRoom tags = room(p, slack);
    struct Tag {
        QString name;
        double x;      // its glitch
        double centre; // its words
    };
    std::vector<Tag> placed;
    for (const SoakGlitchRecord* g : worst) {
        if (placed.size() == LABELLED_GLITCHES) {
            break;
        }
        const double x = x_of(g->at_seconds);
        // A long name is cut in its middle.
        const QString name = tags.elided(QString::fromStdString(*g->busiest_program),
                                         Qt::ElideMiddle, std::min(160.0, inside.width() / 2));
        const bool told = std::any_of(placed.begin(), placed.end(), [&](const Tag& tag) {
            return tag.name == name && std::abs(tag.x - x) < 90.0;
        });
        if (name.isEmpty() || told) {
            continue;
        }
        const QPointF peak(x, y_of(worst_at(g->at_seconds).value_or(0.0)));
        const double w = tags.width(name);
        const double h = TAG_HEIGHT;
        // Above the spike, beside it, then lower beside it.
        std::vector<QPointF> offsets{{-w / 2, -TAG_GAP - h},
                                     {TAG_GAP + 2, -h / 2},
                                     {-TAG_GAP - 2 - w, -h / 2},
                                     {TAG_GAP, -h - TAG_GAP},
                                     {-TAG_GAP - w, -h - TAG_GAP}};
        for (double down = h; down <= 3 * h; down += h) {
            offsets.emplace_back(TAG_GAP + 2, -h / 2 + down);
            offsets.emplace_back(-TAG_GAP - 2 - w, -h / 2 + down);
        }
        const auto place = free_place(peak, QSizeF(w, h), inside, offsets, taken, curve);
        const bool beside_same =
            place && std::any_of(placed.begin(), placed.end(), [&](const Tag& tag) {
                return tag.name == name && std::abs(tag.centre - place->center().x()) < 90.0;
            });
        if (!place || beside_same) {
            continue;
        }
        p.setPen(kind_color(g->kind));
        draw_line(p, *place, Qt::AlignLeft, name, slack);
        taken.push_back(*place);
        placed.push_back({name, x, place->center().x()});
        layout.tags.push_back({name, g->at_seconds, *place});
    }
    return layout;
}

SoakChartLayout paint(QPainter& p, const QRectF& area, const SoakReport& report, double slack) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(area);
    SoakChartLayout layout = paint_parts(p, area, report, slack);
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
    image.fill(soak_chart_parts::BACKGROUND);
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
