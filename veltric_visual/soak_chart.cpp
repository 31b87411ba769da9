#include "veltric_visual/soak_chart.h"

#include "diagnostic_records/pass_rule.h"
#include "veltric_core/soak_text.h"
#include "veltric_visual/chart_file.h"
#include "veltric_visual/font_families.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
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

// The kinds and their colours, in the legend's order.
struct KindStyle {
    const char* kind;
    const char* label;
    QColor color;
};
const std::array<KindStyle, 4> KINDS{{
    {diagnostic::GLITCH_SLOW_CALLBACK, "slow callback", QColor(245, 121, 0)},
    {diagnostic::GLITCH_LATE_GAP, "late callback", QColor(204, 0, 0)},
    {diagnostic::GLITCH_CALLBACK_ERROR, "callback error", QColor(117, 80, 123)},
    {diagnostic::GLITCH_SERVER_XRUN, "server xrun", QColor(32, 74, 135)},
}};

// The worst glitches that get their second's busiest program written beside them.
constexpr std::size_t LABELLED_GLITCHES = 3;

QColor kind_color(const std::string& kind) {
    for (const KindStyle& style : KINDS) {
        if (kind == style.kind) {
            return style.color;
        }
    }
    return INK;
}

QFont font(double size, bool bold = false) {
    QFont f;
    f.setFamilies(font_families());
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

double text_width(const QPainter& p, const QString& text) {
    return QFontMetricsF(p.font(), p.device()).horizontalAdvance(text);
}

// One line in the painter's font, aligned in `rect` as its words will come out when they are
// `slack` times as wide as measured: a wider font grows them rightwards from where they start,
// so right-aligned and centred words start that much earlier.
void draw_line(QPainter& p, const QRectF& rect, Qt::Alignment align, const QString& text,
               double slack) {
    const double wide = text_width(p, text) * slack;
    double left = rect.left();
    if (align & Qt::AlignRight) {
        left = rect.right() - wide;
    } else if (align & Qt::AlignHCenter) {
        left = rect.center().x() - wide / 2;
    }
    p.drawText(QRectF(left, rect.top(), wide, rect.height()),
               static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

// How bad a glitch was, to pick the worst: its share of the budget, or its gap as a share of
// the period it kept the music waiting for.
double severity(const SoakGlitchRecord& g, double period_ms) {
    if (g.budget_percent) {
        return *g.budget_percent;
    }
    if (g.gap_ms) {
        return *g.gap_ms / period_ms * 100.0;
    }
    return 100.0;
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

void paint_parts(QPainter& p, const QRectF& area, const SoakReport& report, double slack) {
    p.fillRect(area, BACKGROUND);
    const QRectF title(area.left() + 24, area.top() + 12, area.width() - 48, 28);
    p.setPen(INK);
    p.setFont(font(13, true));
    const std::string heading =
        "Played " + clock_text(report.seconds_played) + " at buffer " +
        std::to_string(report.buffer) + " with " + std::to_string(report.notes) + " notes: " +
        (report.glitch_count == 0 ? std::string("no glitch")
                                  : std::to_string(report.glitch_count) +
                                        (report.glitch_count == 1 ? " glitch" : " glitches"));
    draw_line(p, title, Qt::AlignLeft, QString::fromStdString(heading), slack);
    p.setFont(font(9));
    const QString output = QFontMetricsF(p.font(), p.device())
                               .elidedText(QString::fromStdString(report.output), Qt::ElideMiddle,
                                           title.width() / slack);
    draw_line(p, QRectF(title.left(), title.bottom(), title.width(), 18), Qt::AlignLeft, output,
              slack);

    // The kinds' names to the left of their rows take the room they need, however wide, with
    // 6 before the rows and 4 from the edge.
    p.setFont(font(8));
    double names = 0.0;
    for (const KindStyle& style : KINDS) {
        names = std::max(names, text_width(p, style.label) * slack);
    }
    const double left = std::max(90.0, std::ceil(names) + 6 + 4);
    const QRectF marks(area.left() + left, area.top() + 64, area.width() - left - 30, 52);
    const QRectF plot(marks.left(), marks.bottom() + 8, marks.width(),
                      area.height() - (marks.bottom() + 8 - area.top()) - 70);
    const double seconds = std::max(1.0, report.seconds_played);
    double top = 100.0;
    for (const auto& s : report.seconds) {
        top = std::max(top, s.worst_budget_percent);
    }
    top = std::min(400.0, std::ceil(top * 1.1 / 50.0) * 50.0);
    const auto x_of = [&](double t) {
        return plot.left() + std::clamp(t / seconds, 0.0, 1.0) * plot.width();
    };
    const auto y_of = [&](double percent) {
        return plot.bottom() - std::clamp(percent / top, 0.0, 1.0) * plot.height();
    };

    // Grid and axes.
    p.setFont(font(8));
    for (double percent = 0.0; percent <= top + 0.1; percent += top > 200.0 ? 100.0 : 25.0) {
        p.setPen(GRID);
        p.drawLine(QPointF(plot.left(), y_of(percent)), QPointF(plot.right(), y_of(percent)));
        p.setPen(INK);
        draw_line(p, QRectF(area.left(), y_of(percent) - 8, plot.left() - area.left() - 6, 16),
                  Qt::AlignRight, QString::number(percent, 'f', 0) + "%", slack);
    }
    const double step = time_step(seconds);
    for (double t = 0.0; t <= seconds + 0.01; t += step) {
        p.setPen(GRID);
        p.drawLine(QPointF(x_of(t), plot.top()), QPointF(x_of(t), plot.bottom()));
        p.setPen(INK);
        draw_line(p, QRectF(x_of(t) - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter,
                  QString::fromStdString(clock_text(t)), slack);
    }
    p.setPen(INK);
    draw_line(p, QRectF(plot.left(), plot.bottom() + 22, plot.width(), 16), Qt::AlignHCenter,
              QStringLiteral("time played"), slack);
    p.save();
    p.translate(area.left() + 20, plot.center().y());
    p.rotate(-90);
    // A short plot (the window's live timeline) gets the longest form of the axis's name that
    // fits whole; the shortest is cut only where even it does not.
    const QString forms[] = {QStringLiteral("worst callback of each second, share of its budget"),
                             QStringLiteral("worst callback, share of budget"),
                             QStringLiteral("share of budget")};
    QString axis = forms[2];
    for (const QString& form : forms) {
        if (text_width(p, form) * slack <= plot.height()) {
            axis = form;
            break;
        }
    }
    if (text_width(p, axis) * slack > plot.height()) {
        axis = QFontMetricsF(p.font(), p.device())
                   .elidedText(axis, Qt::ElideRight, plot.height() / slack);
    }
    draw_line(p, QRectF(-plot.height() / 2, -8, plot.height(), 16), Qt::AlignHCenter, axis, slack);
    p.restore();

    // The limit, then each second's worst.
    p.setPen(QPen(LIMIT, 1.2, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), y_of(diagnostic::MAX_WORST_PERCENT)),
               QPointF(plot.right(), y_of(diagnostic::MAX_WORST_PERCENT)));
    draw_line(p, QRectF(plot.right() - 160, y_of(diagnostic::MAX_WORST_PERCENT) - 18, 156, 16),
              Qt::AlignRight,
              QStringLiteral("limit %1%").arg(diagnostic::MAX_WORST_PERCENT, 0, 'f', 0), slack);
    QPainterPath line;
    for (const auto& s : report.seconds) {
        if (s.callbacks == 0) {
            continue;
        }
        const QPointF point(x_of(s.second + 0.5), y_of(s.worst_budget_percent));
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

    // The glitches above the plot, each kind in a row of its own.
    const double row = marks.height() / static_cast<double>(KINDS.size());
    for (std::size_t k = 0; k < KINDS.size(); ++k) {
        const double y = marks.top() + row * (static_cast<double>(k) + 0.5);
        p.setPen(QPen(KINDS[k].color, 1.6));
        for (const SoakGlitchRecord& g : report.glitches) {
            if (g.kind == KINDS[k].kind) {
                p.drawLine(QPointF(x_of(g.at_seconds), y - row * 0.4),
                           QPointF(x_of(g.at_seconds), y + row * 0.4));
            }
        }
    }
    // Legend to the left of the rows.
    p.setFont(font(8));
    for (std::size_t k = 0; k < KINDS.size(); ++k) {
        const double y = marks.top() + row * (static_cast<double>(k) + 0.5);
        p.setPen(KINDS[k].color);
        draw_line(p, QRectF(area.left(), y - row / 2, plot.left() - area.left() - 6, row),
                  Qt::AlignRight, KINDS[k].label, slack);
    }

    // The busiest program at the worst glitches.
    const double period_ms = 1000.0 * report.buffer / std::max(1, report.sample_rate);
    std::vector<const SoakGlitchRecord*> worst;
    for (const SoakGlitchRecord& g : report.glitches) {
        if (g.busiest_program) {
            worst.push_back(&g);
        }
    }
    std::stable_sort(worst.begin(), worst.end(), [period_ms](const auto* a, const auto* b) {
        return severity(*a, period_ms) > severity(*b, period_ms);
    });
    p.setFont(font(8, true));
    double last_x = -1e9;
    std::size_t labelled = 0;
    for (const SoakGlitchRecord* g : worst) {
        if (labelled == LABELLED_GLITCHES) {
            break;
        }
        const double x = x_of(g->at_seconds);
        if (std::abs(x - last_x) < 90.0) {
            continue; // one label per stretch, so they never overlap
        }
        last_x = x;
        ++labelled;
        const double second = std::floor(g->at_seconds);
        double percent = 0.0;
        for (const auto& s : report.seconds) {
            if (s.second == static_cast<int>(second)) {
                percent = s.worst_budget_percent;
            }
        }
        const double y = std::max(plot.top() + 14, y_of(percent) - 14);
        p.setPen(kind_color(g->kind));
        // A long name is cut in its middle; one near either end of the run is moved inside.
        const QString name = QFontMetricsF(p.font(), p.device())
                                 .elidedText(QString::fromStdString(*g->busiest_program),
                                             Qt::ElideMiddle, 160 / slack);
        const double half = text_width(p, name) * slack / 2;
        const double lowest = area.left() + half + 4;
        const double centre = std::clamp(x, lowest, std::max(lowest, area.right() - half - 4));
        draw_line(p, QRectF(centre - 80, y - 8, 160, 16), Qt::AlignHCenter, name, slack);
    }
}

void paint(QPainter& p, const QRectF& area, const SoakReport& report, double slack) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(area);
    paint_parts(p, area, report, slack);
    p.restore();
}

} // namespace
} // namespace soak_chart_parts

void paint_soak_chart(QPainter& painter, const QRectF& area, const diagnostic::SoakReport& report) {
    soak_chart_parts::paint(painter, area, report, 1);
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
