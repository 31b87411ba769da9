// The compare window on Qt's offscreen platform, at a large and a compact work area: fitted
// to the screen, in the program's look, both charts drawn, the conclusion shown. Saves
// <build>/screenshots/compare-window*.png for a look by eye.

#include "tests/support/accessibility_walk.h"
#include "tests/support/compare_fixtures.h"
#include "veltric/compare_window.h"
#include "veltric_core/look_geometry.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace {

using namespace compare_fixtures;

const QString OUT = QStringLiteral(VELTRIC_BUILD_ROOT "/screenshots");
const QColor BACKGROUND("#0b1424");

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// The share of the widget's pixels that differ from the window background.
double drawn_share(const QImage& image, const QWidget& widget, const QWidget& top) {
    const QRect area(widget.mapTo(&top, QPoint(0, 0)), widget.size());
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            drawn += near(image.pixelColor(x, y), BACKGROUND) ? 0 : 1;
        }
    }
    return static_cast<double>(drawn) / (area.width() * area.height());
}

TEST(CompareWindow, FitsTheScreenAndShowsChartsTableAndConclusion) {
    ASSERT_TRUE(QDir().mkpath(OUT));
    const CheckSide a = single(GOOD);
    const CheckSide b = series({NOTHING, GOOD, NOTHING});
    const veltric::Comparison expected = veltric::compare(a, b);
    // The largest window, a compact one and the smallest that is not compact.
    for (const auto& [name, width, height] :
         {std::tuple{"compare-window", 1920, 1040}, std::tuple{"compare-window-compact", 1280, 700},
          std::tuple{"compare-window-800", 1280, 800}}) {
        const veltric::LookValues look = veltric::look_values_for(width, height);
        veltric::apply_application_look(*qApp, look);
        veltric::CompareWindow window(look, a, b);
        window.show();
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(image.save(OUT + "/" + name + ".png")) << name;

        const veltric::FittedSize fitted = veltric::fitted_window_size(width, height, 1180, 940);
        EXPECT_EQ(image.size(), QSize(fitted.width, fitted.height)) << name;
        EXPECT_TRUE(near(image.pixelColor(4, 4), BACKGROUND)) << name;
        for (const char* chart : {"chart_a", "chart_b"}) {
            const auto* widget = window.findChild<QWidget*>(QString::fromLatin1(chart));
            ASSERT_NE(widget, nullptr) << chart;
            EXPECT_GE(widget->height(), 240) << name << " " << chart;
            // A chart's panel and marks; a side without one shows a single line of text.
            EXPECT_GT(drawn_share(image, *widget, window), 0.1) << name << " " << chart;
        }
        const QString conclusion = window.conclusion()->text();
        EXPECT_TRUE(conclusion.contains(QStringLiteral("Worse"))) << conclusion.toStdString();
        EXPECT_TRUE(conclusion.contains(QString::fromStdString(expected.why).toHtmlEscaped()))
            << conclusion.toStdString();
        bool series_verdict = false;
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            series_verdict = series_verdict || label->text() == QStringLiteral("1 of 3 passed");
        }
        EXPECT_TRUE(series_verdict) << name;
    }
}

// As a screen reader meets it: a window with a name on every control and every informative
// widget, and each chart's figures as text.
TEST(CompareWindow, ReadsOutWithoutThePictures) {
    const veltric::LookValues look = veltric::look_values_for(1920, 1040);
    veltric::apply_application_look(*qApp, look);
    veltric::CompareWindow window(look, single(GOOD), series({NOTHING, GOOD, NOTHING}));
    window.show();
    QApplication::processEvents();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Window);
    test_support::expect_named_stops(root, 10);
    for (const char* chart : {"chart_a", "chart_b"}) {
        SCOPED_TRACE(chart);
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(chart));
        ASSERT_NE(widget, nullptr);
        const QString text =
            QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
        EXPECT_TRUE(text.contains(QStringLiteral(" notes at buffer "))) << text.toStdString();
    }
}

} // namespace
