#pragma once
// Windows icon files holding several sizes of one picture.

#include <QByteArray>
#include <QImage>
#include <QList>

namespace branding {

// The bytes of an .ico file with one entry per image (each square, at most 256 pixels).
// Entries are 32-bit bitmaps with an alpha channel, the form every Windows version and
// Qt's own reader accept, plus the opaque-mask the format still asks for.
QByteArray ico_file(const QList<QImage>& images);

} // namespace branding
