/*
 * Measures words and makes them fit a given room. Shortening and wrapping both judge by the same
 * width, which on a picture is the font's own measure and for an SVG the larger of two estimates.
 */
#include "veltric_visual/text_room.h"

#include <QPaintDevice>

#include <algorithm>

namespace veltric {

TextRoom::TextRoom(const QFont& font, const QPaintDevice* device, double slack)
    : metrics_(font, device), slack_(std::max(1.0, slack)) {
    if (slack_ > 1.0) {
        // The font's size as the SVG writes it: points at the device's resolution.
        const double dpi = device != nullptr ? device->logicalDpiY() : 96.0;
        // A font sized in pixels reports a point size of -1, so its pixel size serves instead. At
        // 12 points and 96 dpi, em is 16 and a character about 9.63.
        const double em = font.pointSizeF() > 0 ? font.pointSizeF() * dpi / 72.0
                                                : static_cast<double>(font.pixelSize());
        character_ = em * MONOSPACE_ADVANCE_EM;
    }
}

double TextRoom::width(const QString& text) const {
    return std::max(metrics_.horizontalAdvance(text) * slack_,
                    character_ * static_cast<double>(text.size()));
}

QString TextRoom::elided(const QString& text, Qt::TextElideMode mode, double room) const {
    if (width(text) <= room) {
        return text;
    }
    // Qt elides by the measured font; narrower limits until the wider measure fits too.
    for (double limit = room / slack_; limit > 0; limit -= std::max(1.0, limit * 0.04)) {
        // With room 100 and slack 1.25 the limits run 80, 76.8 and so on; the step is at least 1,
        // so the loop ends.
        const QString shorter = metrics_.elidedText(text, mode, limit);
        if (!shorter.isEmpty() && width(shorter) <= room) {
            return shorter;
        }
    }
    return {};
}

QStringList TextRoom::wrapped(const QString& text, double room) const {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (width(longer) <= room) {
            line = longer;
            continue;
        }
        if (!line.isEmpty()) {
            lines << line;
        }
        // The shortened word stays open as the current line, so a following word may still join
        // it.
        line = width(word) <= room ? word : elided(word, Qt::ElideRight, room);
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

} // namespace veltric
