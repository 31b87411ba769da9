// Saves PNGs of the calibration visual in each state (both wordings), of the narrow main
// window and of both dialogs for a passing and a failing report into <build>/screenshots, for
// a look by eye: text fits, nothing overlaps, the typographic characters render. Each picture
// is also checked for what the look defines: its size, the dark background, the brand header,
// the visual's panel, ring and tiles, the fields and the buttons. Also the focus marks (each
// control with the focus and without it) and the window while it keeps playing, at its
// smallest and default sizes.

#include "dialog_driver.h"
#include "tests/support/sample_reports.h"
#include "tests/veltric_visual/soak_fixture.h"
#include "veltric/look.h"
#include "veltric/report_dialogs.h"
#include "veltric/soak_panel.h"
#include "veltric/window.h"
#include "veltric_core/wording.h"
#include "veltric_visual/calibration_visual.h"
#include "veltric_visual/soak_chart.h"
#include "veltric_visual/soak_timeline.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using diagnostic::Json;
using test_support::failing_report;
using test_support::passing_report;
using veltric::CalibrationVisual;

namespace {

const QString OUT = QStringLiteral(VELTRIC_BUILD_ROOT "/screenshots");

// The application style sheet and the brand header (veltric/look.cpp).
const QColor BACKGROUND("#0b1424");
const QColor TEXT("#eaf3fc");
const QColor BRAND_ACCENT("#25c7ff"); // the last letter of "Orvalis"
const QColor BUTTON("#37d9c2");
const QColor BUTTON_DISABLED("#253449");
const QColor FIELD("#142338");
const QColor BAR_CHUNK("#37d9c2");
const QColor BAR_GROOVE("#182b43");
// The calibration visual's painting: the panel's diagonal gradient, the ring and the tiles.
const QColor PANEL_TOP_LEFT("#0e2935");
const QColor PANEL_BOTTOM_RIGHT("#07141f");
const QColor RING_ACTIVE("#56e6c4"); // running, or holding a result
const QColor RING_IDLE("#38bfe6");
const QColor RING_TRACK("#1b4050");
const QColor TILE("#0b202b");

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

void expect_colour(const QImage& image, QPoint at, const QColor& expected,
                   const std::string& what) {
    const QColor actual = image.pixelColor(at);
    EXPECT_TRUE(near(actual, expected))
        << what << " at (" << at.x() << ", " << at.y() << ") is " << actual.name().toStdString()
        << ", not " << expected.name().toStdString();
}

// Whether some pixel of `area` passes `test` (solid parts of text glyphs carry the text's
// colour exactly).
bool shows(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}
bool shows(const QImage& image, const QRect& area, const QColor& colour) {
    return shows(image, area, [&](QColor c) { return near(c, colour); });
}

QRect area_of(const QWidget& widget, const QWidget& top) {
    return {widget.mapTo(&top, QPoint(0, 0)), widget.size()};
}

// Saves the picture and hands it back for the checks, which name it in their messages.
QImage save(const QPixmap& picture, const QString& name, QSize size) {
    EXPECT_TRUE(picture.save(OUT + "/" + name + ".png")) << name.toStdString();
    const QImage image = picture.toImage();
    EXPECT_EQ(image.size(), size) << name.toStdString();
    return image;
}

// A point on the ring's centre line (radius 78 around (112, half the height)) at `degrees`,
// counter-clockwise from three o'clock.
QPoint ring_point(const QImage& image, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {static_cast<int>(std::floor(112 + 78 * std::cos(a))),
            static_cast<int>(std::floor(image.height() / 2.0 - 78 * std::sin(a)))};
}

using RingProbes = std::vector<std::pair<double, QColor>>; // degrees, colour

// The panel near both ends of its gradient (clear of the rounded border and of any text), the
// ring's arc and track where `ring` says, and the first tile left of its figure.
void check_visual(const QImage& image, const RingProbes& ring) {
    expect_colour(image, {20, 10}, PANEL_TOP_LEFT, "panel, top left");
    expect_colour(image, {image.width() - 20, image.height() - 10}, PANEL_BOTTOM_RIGHT,
                  "panel, bottom right");
    for (const auto& [degrees, colour] : ring) {
        expect_colour(image, ring_point(image, degrees), colour,
                      "ring at " + std::to_string(static_cast<int>(degrees)) + " degrees");
    }
    expect_colour(image, {226, 141}, TILE, "first tile");
}

// What every window and dialog shows: the dark background at its corners, the brand header
// (the logo's cyan mark, the name with its accent), its push buttons (colour by state) and
// its text field.
void check_frame(const QImage& image, const QWidget& top, const QWidget& field) {
    expect_colour(image, {4, 4}, BACKGROUND, "background, top left");
    expect_colour(image, {image.width() - 5, image.height() - 5}, BACKGROUND,
                  "background, bottom right");
    const auto* logo = top.findChild<QLabel*>(QStringLiteral("logo"));
    const auto* name = top.findChild<QLabel*>(QStringLiteral("brand"));
    ASSERT_TRUE(logo != nullptr && name != nullptr);
    EXPECT_TRUE(shows(image, area_of(*logo, top), [](QColor c) {
        return c.red() < 80 && c.green() > 180 && c.blue() > 180;
    })) << "no logo in the brand header";
    EXPECT_TRUE(shows(image, area_of(*name, top), TEXT)) << "brand name";
    EXPECT_TRUE(shows(image, area_of(*name, top), BRAND_ACCENT)) << "brand name's accent";
    for (const QPushButton* button : top.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&top)) {
            continue;
        }
        const QRect area = area_of(*button, top);
        expect_colour(image, {area.left() + 6, area.center().y()},
                      button->isEnabled() ? BUTTON : BUTTON_DISABLED,
                      "button " + button->text().toStdString());
    }
    const QRect area = area_of(field, top);
    expect_colour(image, {area.left() + 4, area.center().y()}, FIELD, "text field");
}

} // namespace

TEST(Screenshots, VisualStatesAndDialogs) {
    ASSERT_TRUE(QDir().mkpath(OUT));
    const veltric::LookValues look = veltric::look_values_for(1920, 1040);
    veltric::apply_application_look(*qApp, look);

    // The ring: idle and cancelled draw 25..270 degrees in the idle colour; a run starts its
    // 105-degree arc at minus the phase (30 steps: about -60 degrees); a recommendation closes
    // the ring; a result without one draws 25..270 degrees in the active colour.
    const RingProbes idle{{90, RING_IDLE}, {180, RING_IDLE}, {315, RING_TRACK}};
    const struct {
        const char* state;
        std::function<void(CalibrationVisual&)> drive;
        RingProbes ring;
    } states[] = {
        {"idle", [](CalibrationVisual&) {}, idle},
        {"running",
         [](CalibrationVisual& v) {
             v.begin();
             diagnostic::ProgressRecord progress{{}, diagnostic::Stage::polyphony, 192};
             progress.text = veltric::plain_progress(progress);
             v.progress(progress);
             v.trial(diagnostic::TrialRecord::from_json(
                 test_support::sample_trial("buffer", 256, 32, true, 128, 18.5)));
             v.trial(diagnostic::TrialRecord::from_json(
                 test_support::sample_trial("polyphony", 256, 160, true, 640, 37.5)));
             for (int i = 0; i < 30; ++i) {
                 v.animate();
             }
         },
         {{0, RING_ACTIVE}, {30, RING_ACTIVE}, {180, RING_TRACK}}},
        {"recommended",
         [](CalibrationVisual& v) {
             v.begin();
             v.finish(diagnostic::CalibrationReport::from_json(passing_report()));
         },
         {{90, RING_ACTIVE}, {315, RING_ACTIVE}}},
        {"not_recommended",
         [](CalibrationVisual& v) {
             v.begin();
             v.trial(diagnostic::TrialRecord::from_json(
                 test_support::sample_trial("buffer", 64, 32, false, 128, 96.0)));
             v.finish(diagnostic::CalibrationReport::from_json(failing_report()));
         },
         {{90, RING_ACTIVE}, {180, RING_ACTIVE}, {315, RING_TRACK}}},
        {"cancelled",
         [](CalibrationVisual& v) {
             v.begin();
             v.finish(std::nullopt, true);
         },
         idle},
    };
    for (bool plain : {true, false}) {
        for (const auto& s : states) {
            const QString name =
                QString("visual_%1_%2").arg(plain ? "plain" : "technical", s.state);
            SCOPED_TRACE(name.toStdString());
            CalibrationVisual visual(nullptr, plain);
            visual.resize(686, 250); // the main window's width less its margins
            s.drive(visual);
            check_visual(save(visual.grab(), name, {686, 250}), s.ring);
        }
    }
    // The narrowest main window (640 wide, compact margins) at the compact minimum height,
    // which the window sets on its visual; a run just begun (phase 0: 0..105 degrees).
    {
        SCOPED_TRACE("visual_plain_running_compact");
        CalibrationVisual narrow(nullptr, true);
        narrow.setMinimumHeight(210);
        narrow.resize(596, 210);
        narrow.begin();
        check_visual(save(narrow.grab(), "visual_plain_running_compact", {596, 210}),
                     {{50, RING_ACTIVE}, {200, RING_TRACK}});
    }

    // The narrowest main window (a 660 x 650 work area: 640 x 626) running, once without any output
    // (the list's hint) and once with one.
    for (const auto& outputs : {std::vector<std::string>{}, std::vector<std::string>{"Speakers"}}) {
        const QString name = outputs.empty() ? "window_narrow_no_output" : "window_narrow_running";
        SCOPED_TRACE(name.toStdString());
        const veltric::LookValues small = veltric::look_values_for(660, 650);
        veltric::set_application_style(*qApp, small);
        veltric::Window window(
            small, veltric::WindowSettings{{}, [] { return 0; }, [outputs] { return outputs; }});
        window.show();
        window.visual()->begin();
        // A minute into a check's three.
        window.progress()->setRange(0, 180);
        window.progress()->setValue(60);
        QCoreApplication::processEvents();
        const QImage image = save(window.grab(), name, {640, 626});
        check_frame(image, window, *window.outputs());
        const auto* title = window.findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(shows(image, area_of(*title, window), TEXT)) << "title";
        check_visual(image.copy(area_of(*window.visual(), window)),
                     {{50, RING_ACTIVE}, {200, RING_TRACK}});
        // The bar's chunk runs along part of the groove.
        const QRect bar = area_of(*window.progress(), window);
        const QRect middle(bar.left(), bar.center().y(), bar.width(), 1);
        EXPECT_TRUE(shows(image, middle, BAR_CHUNK)) << "progress chunk";
        EXPECT_TRUE(shows(image, middle, BAR_GROOVE)) << "progress groove";
        window.close();
    }
    veltric::set_application_style(*qApp, look);

    // The dialogs: 720 x 700 on both work areas. The verdict shows its heading above the text.
    const auto check_dialog = [](QDialog& dialog, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = save(dialog.grab(), name, {720, 700});
        auto* text = dialog.findChild<QTextBrowser*>();
        ASSERT_NE(text, nullptr);
        check_frame(image, dialog, *text);
        if (auto* heading = dialog.findChild<QLabel*>(QStringLiteral("title"))) {
            EXPECT_TRUE(shows(image, area_of(*heading, dialog), TEXT)) << "heading";
        }
    };
    veltric::ReportContext context;
    context.look = look;
    context.system = [] {
        return diagnostic::SystemInfo::from_json(Json{{"cpu_model", "Window's CPU"}});
    };
    context.error = [] { return std::optional<std::string>(); };
    for (const auto& [name, report] :
         {std::pair{"pass", passing_report()}, std::pair{"fail", failing_report()}}) {
        const auto [title, body] =
            veltric::plain_report(diagnostic::CalibrationReport::from_json(report));
        dialog_driver::when_dialog_opens([&, name = QString(name)](QDialog& dialog) {
            ASSERT_NE(dialog.findChild<QLabel*>(QStringLiteral("title")), nullptr);
            check_dialog(dialog, "verdict_" + name);
        });
        veltric::show_summary(context, title, body, report);
        dialog_driver::when_dialog_opens([&, name = QString(name)](QDialog& dialog) {
            check_dialog(dialog, "geeks_" + name);
            // Scrolled to the device name with "®" in the measurements.
            if (auto* browser = dialog.findChild<QTextBrowser*>()) {
                EXPECT_TRUE(browser->find(QStringLiteral("Realtek®")));
                check_dialog(dialog, "geeks_" + name + "_device");
            }
        });
        veltric::show_geeks(context, report);
    }
    // A refusal on a compact screen: no report, two buttons.
    context.look = veltric::look_values_for(1366, 728);
    veltric::set_application_style(*qApp, context.look);
    dialog_driver::when_dialog_opens(
        [&](QDialog& dialog) { check_dialog(dialog, "verdict_refusal_compact"); });
    veltric::show_summary(context, "Hmm… there is not enough free memory.",
                          "Your computer needs more free memory to run the test. Close other "
                          "programs and try again. No settings were changed.",
                          std::nullopt);
}

namespace {

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](int value) {
            const double v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `widget` with the keyboard focus and without it (on `elsewhere`), both saved: around the
// widget at least a one-pixel ring's worth of pixels changes by 3:1 or more.
void expect_focus_mark(QWidget& top, QWidget& widget, QWidget& elsewhere, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    top.activateWindow();
    QApplication::setActiveWindow(&top);
    const auto picture_with_focus_on = [&](QWidget& target) {
        target.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(target.hasFocus());
        return top.grab().toImage();
    };
    const QImage without = picture_with_focus_on(elsewhere);
    const QImage with = picture_with_focus_on(widget);
    with.save(OUT + "/focus_" + name + ".png");
    without.save(OUT + "/focus_" + name + "_not.png");
    const QRect area = area_of(widget, top).adjusted(-3, -3, 3, 3) & with.rect();
    int changed = 0;
    int marked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor a = with.pixelColor(x, y);
            const QColor b = without.pixelColor(x, y);
            changed += a != b ? 1 : 0;
            marked += contrast(a, b) >= 3.0 ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 0) << "focused and not look the same";
    EXPECT_GE(marked, 2 * (widget.width() + widget.height()))
        << changed << " pixels change, " << marked << " of them by 3:1";
}

} // namespace

// Every control a keyboard reaches shows that it has the focus: the output list (focused when
// the window opens), the buttons, and the report texts of the dialogs.
TEST(Screenshots, FocusIsMarked) {
    ASSERT_TRUE(QDir().mkpath(OUT));
    const veltric::LookValues look = veltric::look_values_for(1920, 1040);
    veltric::apply_application_look(*qApp, look);
    veltric::Window window(
        look, veltric::WindowSettings{
                  {}, [] { return 0; }, [] { return std::vector<std::string>{"Speakers"}; }});
    window.show();
    QCoreApplication::processEvents();
    expect_focus_mark(window, *window.outputs(), *window.run_button(), "window_output_list");
    expect_focus_mark(window, *window.run_button(), *window.outputs(), "window_button");

    veltric::ReportContext context;
    context.parent = &window;
    context.look = look;
    const auto [title, body] =
        veltric::plain_report(diagnostic::CalibrationReport::from_json(passing_report()));
    dialog_driver::when_dialog_opens([](QDialog& dialog) {
        auto* text = dialog.findChild<QTextBrowser*>();
        const std::vector<QPushButton*> buttons = dialog_driver::buttons_of(dialog);
        ASSERT_TRUE(text != nullptr && !buttons.empty());
        expect_focus_mark(dialog, *text, *buttons.back(), "verdict_text");
        expect_focus_mark(dialog, *buttons.back(), *text, "verdict_button");
    });
    veltric::show_summary(context, title, body, passing_report());
    dialog_driver::when_dialog_opens([](QDialog& dialog) {
        auto* text = dialog.findChild<QTextBrowser*>();
        const std::vector<QPushButton*> buttons = dialog_driver::buttons_of(dialog);
        ASSERT_TRUE(text != nullptr && !buttons.empty());
        expect_focus_mark(dialog, *text, *buttons.back(), "geeks_text");
    });
    veltric::show_geeks(context, passing_report());
}

// The window while it keeps playing, at its smallest size (a 660 x 650 work area) and its
// default one, with a minute's timeline that has a burst of glitches: the timeline fills the
// visual's place and draws the chart at its own size, whose words all have room.
TEST(Screenshots, KeepPlayingTimeline) {
    ASSERT_TRUE(QDir().mkpath(OUT));
    setenv("FAKE_WORKER_HOLD", "1", 1);
    for (const auto& [name, work_area] :
         {std::pair{"smallest", QSize(660, 650)}, std::pair{"default", QSize(1920, 1040)}}) {
        SCOPED_TRACE(name);
        const veltric::LookValues look =
            veltric::look_values_for(work_area.width(), work_area.height());
        veltric::set_application_style(*qApp, look);
        veltric::WindowSettings settings{{},
                                         [] { return std::uint64_t{1} << 34; },
                                         [] { return std::vector<std::string>{"Speakers"}; }};
        settings.run.worker_program = FAKE_WORKER;
        settings.run.soundfont = "/sound/fonts/reference.sf2";
        veltric::Window window(look, settings);
        window.show();
        window.keep_playing();
        const diagnostic::SoakReport soak = soak_fixture::burst_soak(60);
        veltric::SoakTimeline& timeline = *window.soak()->timeline();
        timeline.show_report(soak);
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        image.save(OUT + "/keep_playing_" + name + ".png");
        EXPECT_TRUE(timeline.isVisible());
        EXPECT_FALSE(window.visual()->isVisible());
        EXPECT_EQ(timeline.picture(), veltric::soak_chart_image(soak, timeline.size()));
        EXPECT_TRUE(image.copy(area_of(timeline, window)).convertToFormat(QImage::Format_RGB32) ==
                    timeline.picture().convertToFormat(QImage::Format_RGB32));
        const veltric::SoakChartLayout layout = veltric::soak_chart_layout(soak, timeline.size());
        EXPECT_GE(layout.plot.height(), 0.35 * timeline.height());
        EXPECT_FALSE(layout.tags.empty());
        window.close(); // ends the fake worker
    }
    unsetenv("FAKE_WORKER_HOLD");
}
