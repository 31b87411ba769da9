#pragma once
// How much room a line of a chart's words takes where it will be shown. On a picture the words
// come out as measured here. In an SVG the viewer draws them with a font of its own: up to
// `slack` times as wide as measured (a wider member of the named families), and at least as
// wide as in DejaVu Sans Mono, which a viewer with none of the named families may take for the
// generic one, the widest font it then falls back to.

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace veltric {

// DejaVu Sans Mono's advance, 1233 of its 2048 units per em, for every character.
inline constexpr double MONOSPACE_ADVANCE_EM = 1233.0 / 2048.0;

class TextRoom {
public:
    // `slack` 1: a picture, measured as drawn; above 1: an SVG.
    TextRoom(const QFont& font, const QPaintDevice* device, double slack);

    double width(const QString& text) const;
    // `text`, shortened with "…" where `mode` says until it fits `room`; an empty text when
    // not even "…" does.
    QString elided(const QString& text, Qt::TextElideMode mode, double room) const;
    // `text` broken between words into lines that fit `room`; a word wider than the room is
    // shortened at its end.
    QStringList wrapped(const QString& text, double room) const;

private:
    QFontMetricsF metrics_;
    double slack_;
    double character_ = 0.0; // the monospace advance, none on a picture
};

} // namespace veltric
