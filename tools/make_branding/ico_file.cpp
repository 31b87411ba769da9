/*
 * Packs images into the bytes of one Windows icon file: a directory first, then the bitmaps in the
 * same order. Each image is encoded before the directory is written, because the directory holds
 * every bitmap's size and offset. Images must be square and at most 256 pixels wide, since only
 * the width is read.
 */
#include "ico_file.h"

#include <QBuffer>
#include <QDataStream>

namespace branding {

namespace {

// BITMAPINFOHEADER, then bottom-up BGRA rows, then the 1-bit AND mask (rows padded to
// 32 bits); the header's height counts both, hence twice the image height.
QByteArray bitmap_entry(const QImage& source) {
    // The scan lines are read as QRgb below, which needs 32-bit pixels with colours not
    // premultiplied by alpha.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int side = image.width();
    // One bit per pixel, rounded up to whole 4-byte groups: a side of 48 needs 8 bytes.
    const int mask_row = ((side + 31) / 32) * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(40) << qint32(side) << qint32(2 * side) << quint16(1) << quint16(32)
        << quint32(0) << quint32(side * side * 4 + mask_row * side) << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            out << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x]))
                << quint8(qAlpha(row[x]));
        }
    }
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(mask_row, '\0');
        for (int x = 0; x < side; ++x) {
            if (qAlpha(row[x]) == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only fully
                // transparent pixels are marked.
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
            }
        }
        // Written raw, because streaming a QByteArray with << would put its length in front.
        out.writeRawData(mask.constData(), mask.size());
    }
    return bytes;
}

} // namespace

QByteArray ico_file(const QList<QImage>& images) {
    QList<QByteArray> entries;
    for (const QImage& image : images) {
        entries.append(bitmap_entry(image));
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size()); // reserved, icon, count
    // The first bitmap follows the 6-byte header and 16 bytes per entry: with 3 images, at 54.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        // A side of 256 is written as 0.
        out << quint8(side % 256) << quint8(side % 256) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(entries[i].size()) << offset;
        offset += entries[i].size();
    }
    for (const QByteArray& entry : entries) {
        out.writeRawData(entry.constData(), entry.size());
    }
    return bytes;
}

} // namespace branding
