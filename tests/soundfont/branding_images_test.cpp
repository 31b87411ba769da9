// The committed brand images: Qt reads the logo, every size of the icon and of the desktop
// icon, and each image is a real picture (opaque inside, transparent corners) rather than an
// empty canvas.

#include "tools/make_branding/hicolor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QSet>

namespace {

const QString FOLDER = QStringLiteral(VELTRIC_SOURCE_DIR "/assets/branding/");

void expect_picture(const QImage& image) {
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    const int side = image.width();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
    EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255) << side;
    QSet<QRgb> colours;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 8) << side;
}

TEST(BrandingImages, LogoIsReadable) {
    const QImage logo(FOLDER + "Orvalis_icon.png");
    expect_picture(logo);
    EXPECT_GE(logo.width(), 48); // the brand header scales it down to 40 or 48 pixels
}

TEST(BrandingImages, IconHoldsEverySize) {
    QImageReader reader(FOLDER + "Orvalis.ico");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    QSet<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        expect_picture(image);
        sides.insert(image.width());
    }
    EXPECT_EQ(sides, (QSet<int>{16, 32, 48, 256}));
}

// The installed theme folders: each NxN/apps/veltric.png is N pixels square.
TEST(BrandingImages, DesktopIconHasEveryThemeSize) {
    for (const int side : branding::HICOLOR_SIZES) {
        const QString path = FOLDER + branding::hicolor_path(side);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.width(), side) << path.toStdString();
        expect_picture(icon);
    }
}

} // namespace
