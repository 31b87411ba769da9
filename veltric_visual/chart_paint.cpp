/*
 * Measures words in the charts' font on the painter's own device and starts each line from that
 * width.
 */
#include "veltric_visual/chart_paint.h"

#include "veltric_visual/font_families.h"

#include <QPainter>

namespace veltric::chart_paint {

QFont chart_font(double size, bool bold) {
    QFont font;
    font.setFamilies(font_families());
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

TextRoom text_room(const QPainter& painter, double size, bool bold, double slack) {
    return {chart_font(size, bold), painter.device(), slack};
}

void draw_text(QPainter& painter, const QRectF& rect, const QString& text, double size,
               const QColor& color, bool bold, Qt::Alignment align, double slack) {
    const double wide = text_room(painter, size, bold, slack).width(text);
    double left = rect.left();
    if (align & Qt::AlignRight) {
        // With a right edge at 100 and a room of 50, words start at 50 even if they measure only
        // 40.
        left = rect.right() - wide;
    } else if (align & Qt::AlignHCenter) {
        left = rect.center().x() - wide / 2;
    }
    // Pen and font stay changed on the painter after the call.
    painter.setPen(color);
    painter.setFont(chart_font(size, bold));
    // Left-aligned because left already holds the alignment; words wider than rect run past it
    // uncut.
    painter.drawText(QRectF(left, rect.top(), wide, rect.height()),
                     static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

} // namespace veltric::chart_paint
