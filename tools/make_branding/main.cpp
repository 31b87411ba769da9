// Draws the brand images into a folder (normally assets/branding, where they are kept):
//   make_branding FOLDER
// Orvalis_icon.png is the 256-pixel logo of the brand header; Orvalis.ico holds the
// application icon at 16, 32, 48 and 256 pixels; hicolor/NxN/apps/veltric.png are the
// desktop icon in the freedesktop theme's sizes, and hicolor/scalable/apps/veltric.svg the same
// icon for any size; all installed with the program.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>

#include <cstdio>

#include "hicolor.h"
#include "ico_file.h"
#include "logo.h"

namespace {

bool save_png(const QImage& image, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "make_branding: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool save_bytes(const QByteArray& bytes, const QString& path) {
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_branding: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_branding FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "make_branding: cannot create %s\n", argv[1]);
        return 1;
    }
    const QString png = folder.filePath("Orvalis_icon.png");
    if (!save_png(branding::draw_logo(256), png)) {
        return 1;
    }
    QList<QImage> sizes;
    for (const int side : {16, 32, 48, 256}) {
        sizes.append(branding::draw_logo(side));
    }
    const QString ico = folder.filePath("Orvalis.ico");
    if (!save_bytes(branding::ico_file(sizes), ico)) {
        return 1;
    }
    for (const int side : branding::HICOLOR_SIZES) {
        if (!save_png(branding::draw_logo(side), folder.filePath(branding::hicolor_path(side)))) {
            return 1;
        }
    }
    if (!save_bytes(branding::logo_svg(), folder.filePath(branding::hicolor_scalable_path()))) {
        return 1;
    }
    std::printf("make_branding: wrote %s, %s and the hicolor icons\n", qPrintable(png),
                qPrintable(ico));
    return 0;
}
