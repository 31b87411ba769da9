#include "logo.h"

#include <QBuffer>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QSvgGenerator>

#include <cmath>

namespace branding {

namespace {

// The window's colours: background, fields, the accent of the brand name and buttons.
const QColor BACKGROUND(0x0b, 0x14, 0x24);
const QColor FIELD(0x18, 0x2b, 0x43);
const QColor ACCENT(0x25, 0xc7, 0xff);
const QColor TEAL(0x37, 0xd9, 0xc2);
const QColor TEXT(0xea, 0xf3, 0xfc);

void draw_tile(QPainter& painter) {
    QLinearGradient fill(0.0, 0.0, 1.0, 1.0);
    fill.setColorAt(0.0, FIELD);
    fill.setColorAt(1.0, BACKGROUND);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.02, 0.02, 0.96, 0.96), 0.22, 0.22);
}

// SVG has no conical gradient: the scalable icon sweeps from cyan to teal along the diagonal.
QBrush ring_brush(bool scalable) {
    if (scalable) {
        QLinearGradient sweep(0.2, 0.2, 0.8, 0.8);
        sweep.setColorAt(0.0, ACCENT);
        sweep.setColorAt(1.0, TEAL);
        return QBrush(sweep);
    }
    QConicalGradient sweep(0.5, 0.5, 90.0);
    sweep.setColorAt(0.0, ACCENT);
    sweep.setColorAt(0.5, TEAL);
    sweep.setColorAt(1.0, ACCENT);
    return QBrush(sweep);
}

void draw_ring(QPainter& painter, double width, bool scalable) {
    QPen pen(ring_brush(scalable), width);
    pen.setCapStyle(Qt::RoundCap);
    // Open at the upper right, where the wave leaves the ring.
    const QRectF circle(0.5 - 0.31, 0.5 - 0.31, 0.62, 0.62);
    if (scalable) {
        // Qt's SVG writer keeps no gradient on a pen: the stroke's outline is filled instead.
        QPainterPath arc;
        arc.arcMoveTo(circle, 60);
        arc.arcTo(circle, 60, 300);
        QPainterPathStroker stroker(pen);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pen.brush());
        painter.drawPath(stroker.createStroke(arc));
        return;
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(circle, 60 * 16, 300 * 16);
}

void draw_wave(QPainter& painter) {
    // One and a half periods of a wave that swells towards the middle, then leaves the
    // ring through its opening.
    QPainterPath wave;
    const int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = 0.27 + 0.56 * t;
        // The swell reaches zero at t = 1/1.15, about 0.87, so the line runs flat at y = 0.5 into
        // the dot at x = 0.83.
        const double swell = std::sin(M_PI * std::min(1.0, t * 1.15));
        const double y = 0.5 - 0.15 * swell * std::sin(3.0 * M_PI * t);
        if (i == 0) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    QPen pen(TEXT, 0.055);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // No brush is set here: draw_ring left it empty, otherwise the path would be filled.
    painter.drawPath(wave);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TEAL);
    painter.drawEllipse(QPointF(0.83, 0.5), 0.045, 0.045);
}

// The logo in a unit square; `size` is the pixel size it is meant for (0: scalable).
void paint_logo(QPainter& painter, int size) {
    painter.setRenderHint(QPainter::Antialiasing);
    draw_tile(painter);
    if (size != 0 && size < 32) {
        draw_ring(painter, 0.14, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TEXT);
        painter.drawEllipse(QPointF(0.5, 0.5), 0.11, 0.11);
    } else {
        draw_ring(painter, 0.085, size == 0);
        draw_wave(painter);
    }
}

} // namespace

QImage draw_logo(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(size, size);
    paint_logo(painter, size);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray logo_svg() {
    // 256 units, the largest PNG's pixel grid, so that the SVG's coordinates are readable.
    constexpr int side = 256;
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(side, side));
    svg.setViewBox(QRect(0, 0, side, side));
    svg.setTitle(QStringLiteral("Orvalis Veltric"));
    QPainter painter(&svg);
    painter.scale(side, side);
    paint_logo(painter, 0);
    painter.end();
    return buffer.data();
}

} // namespace branding
