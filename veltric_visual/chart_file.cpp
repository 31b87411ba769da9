#include "veltric_visual/chart_file.h"

#include "platform/whole_file.h"
#include "veltric_visual/font_families.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRectF>

#ifdef VELTRIC_HAVE_SVG
#include <QSvgGenerator>
#endif

#include <string_view>

namespace veltric {

namespace {

// The drawn file's bytes, through the program's one file writer; false with the reason.
bool write_chart_bytes(const std::string& path, const QByteArray& bytes, std::string& error) {
    try {
        platform::write_whole_file(
            path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return true;
    } catch (const platform::WriteError& failure) {
        error = "Could not write the chart to " + path + ": " + failure.reason();
        return false;
    }
}

} // namespace

bool write_chart_file(const std::string& path, QSize size, const QString& title,
                      const ChartPaint& paint, std::string& error) {
    const QString file = QString::fromStdString(path);
    const QString suffix = QFileInfo(file).suffix().toLower();
    const QRectF area(QPointF(0, 0), QSizeF(size));
    if (suffix == "png") {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            paint(painter, area, 1);
        }
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        QImageWriter writer(&encoded, "png");
        if (!writer.write(image)) {
            error =
                "Could not write the chart to " + path + ": " + writer.errorString().toStdString();
            return false;
        }
        return write_chart_bytes(path, encoded.data(), error);
    }
    if (suffix == "svg") {
#ifdef VELTRIC_HAVE_SVG
        QBuffer document;
        QSvgGenerator generator;
        generator.setOutputDevice(&document);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(title);
        // The resolution of the PNG's image, so that the words take the same room in both.
        generator.setResolution(QImage(1, 1, QImage::Format_ARGB32).logicalDpiX());
        QPainter painter;
        if (!painter.begin(&generator)) {
            error = "Could not write the chart to " + path;
            return false;
        }
        paint(painter, area, SVG_TEXT_SLACK);
        painter.end();
        // Qt's SVG writer names only a font's first family; a viewer without it needs the
        // whole list, down to the generic family.
        QByteArray text = document.data();
        text.replace("font-family=\"" + font_families().first().toUtf8() + "\"",
                     "font-family=\"" + css_font_families().toUtf8() + "\"");
        return write_chart_bytes(path, text, error);
#else
        (void)title;
        error = "SVG needs Qt's SVG module, which this build lacks";
        return false;
#endif
    }
    error = "The chart file name must end in .png or .svg: " + path;
    return false;
}

} // namespace veltric
