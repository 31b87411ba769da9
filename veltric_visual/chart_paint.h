#pragma once
// What the charts paint with: one palette and one way to write a line of text in the charts'
// fonts, so that a check's chart and a soak's read alike.

#include "veltric_visual/text_room.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace veltric::chart_paint {

// Dark, as the window's panels are.
inline const QColor BACKGROUND{"#0b1424"};
inline const QColor PANEL{"#0f1d31"};
inline const QColor PANEL_EDGE{"#263d58"};
inline const QColor GRID{"#1a2c44"};
inline const QColor BAND{"#15394a"}; // a highlighted stretch of the scale
inline const QColor INK{"#eaf3fc"};
inline const QColor MUTED{"#a9bfd6"};
inline const QColor PASS{"#37d9c2"};
inline const QColor FAIL{"#ff7a6b"};
inline const QColor LINE{"#38bfe6"}; // a measured curve, neither passed nor failed

// The charts' font (font_families()) at `size` points.
QFont chart_font(double size, bool bold = false);

// The room words in chart_font(size, bold) take on the painter's device, up to `slack` times
// as wide as measured (1 on a picture, SVG_TEXT_SLACK in an SVG).
TextRoom text_room(const QPainter& painter, double size, bool bold = false, double slack = 1);

// `text` on one line in `rect`, vertically centred, in `color`, aligned as its words will come
// out when they take the room text_room gives them: a wider font grows them rightwards from
// where they start, so right-aligned and centred words start that much earlier.
void draw_text(QPainter& painter, const QRectF& rect, const QString& text, double size,
               const QColor& color, bool bold = false, Qt::Alignment align = Qt::AlignLeft,
               double slack = 1);

} // namespace veltric::chart_paint
