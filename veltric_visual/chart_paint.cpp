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

void draw_text(QPainter& painter, const QRectF& rect, const QString& text, double size,
               const QColor& color, bool bold, Qt::Alignment align) {
    painter.setPen(color);
    painter.setFont(chart_font(size, bold));
    painter.drawText(rect, static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

} // namespace veltric::chart_paint
