#pragma once
// The Orvalis logo, drawn with QPainter at any pixel size.

#include <QByteArray>
#include <QImage>

namespace branding {

// A square ARGB image of side `size`: a rounded dark tile with a teal-to-cyan ring (the
// "O") around a sound wave. Below 32 pixels the wave becomes a dot, which stays legible.
QImage draw_logo(int size);

// The same logo as a scalable SVG document (the desktop icon's "scalable" size).
QByteArray logo_svg();

} // namespace branding
