// The calibration visual: its state after each operation, the words each state shows, and
// the painting itself probed pixel by pixel in an offscreen image.

#include "veltric_visual/calibration_visual.h"
#include "veltric_visual/font_families.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

using diagnostic::CalibrationReport;
using diagnostic::Json;
using veltric::CalibrationVisual;

namespace {

// Records reach the visual as the window hands them over: received as JSON, then read into
// the records, so the fixtures below can also leave members out or give them other kinds.
void feed_progress(CalibrationVisual& visual, const Json& item) {
    visual.progress(diagnostic::ProgressRecord::from_json(item));
}
void feed_trial(CalibrationVisual& visual, const Json& item) {
    visual.trial(diagnostic::TrialRecord::from_json(item));
}
void feed_finish(CalibrationVisual& visual, const std::optional<Json>& report = std::nullopt,
                 bool cancelled = false) {
    visual.finish(report ? std::optional(CalibrationReport::from_json(*report)) : std::nullopt,
                  cancelled);
}

const QString DASH = QStringLiteral("—");
const QColor RUNNING("#56e6c4");
const QColor IDLE("#38bfe6");
const QColor TRACK("#1b4050");
const QColor OUTER_ARC("#39a9d3");
const QColor TILE("#0b202b");

Json trial(const char* stage, int notes, bool passed, int voices, double p99) {
    return Json{{"stage", stage},
                {"test_notes", notes},
                {"passed", passed},
                {"peak_synth_voices", voices},
                {"render_p99_budget_percent", p99}};
}

Json report(const Json& recommendation, int tested, int held, Json trials) {
    return Json{{"tested_note_capacity", tested},
                {"sustained_note_capacity", held},
                {"recommendation", recommendation},
                {"trials", std::move(trials)}};
}

const Json RECOMMENDED = Json{{"period_size", 256}, {"periods", 4}};

QStringList tiles(const veltric::VisualTexts& t) {
    return {t.tile_values[0], t.tile_labels[0], t.tile_values[1],
            t.tile_labels[1], t.tile_values[2], t.tile_labels[2]};
}

QImage paint(CalibrationVisual& visual, int width = 640, int height = 230) {
    visual.resize(width, height);
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    visual.render(&image);
    return image;
}

// The pixel on the ring of radius `radius` at `degrees` (Qt's angles: counter-clockwise from
// three o'clock) around the ring centre (112, h / 2).
QColor ring_pixel(const QImage& image, double degrees, double radius = 78) {
    const double a = degrees * std::numbers::pi / 180;
    const double x = 112 + radius * std::cos(a);
    const double y = image.height() / 2.0 - radius * std::sin(a);
    return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// For the thin outer arc, whose 2-pixel stroke covers a probed pixel only partly unless the
// pixel happens to sit on it: some pixel of the 3 x 3 block around the point has the colour.
bool thin_arc_at(const QImage& image, double degrees, double radius, const QColor& color) {
    const double a = degrees * std::numbers::pi / 180;
    const int x = static_cast<int>(std::floor(112 + radius * std::cos(a)));
    const int y = static_cast<int>(std::floor(image.height() / 2.0 - radius * std::sin(a)));
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (near(image.pixelColor(x + dx, y + dy), color)) {
                return true;
            }
        }
    }
    return false;
}

// Pixels of a tile's 1-pixel outline (#294958) along a row (y fixed) or a column (x fixed):
// brighter than the tile fill and the panel, which both sit near #0b202b. The scanned span
// must hold no text.
std::vector<int> outline_at(const QImage& image, bool along_row, int fixed, int from, int to) {
    std::vector<int> found;
    for (int i = from; i <= to; ++i) {
        const QColor c = along_row ? image.pixelColor(i, fixed) : image.pixelColor(fixed, i);
        if (c.green() > 45 && c.green() < 120) {
            found.push_back(i);
        }
    }
    return found;
}

// Every outline pixel belongs to an edge at one of `edges` (an antialiased 1-pixel line at
// a fractional position touches the pixel below and the one above it), and every edge shows.
void expect_edges(const std::vector<int>& found, std::vector<double> edges, const char* where) {
    for (int pixel : found) {
        bool known = false;
        for (double edge : edges) {
            known = known || std::abs(pixel + 0.5 - edge) <= 1.0;
        }
        EXPECT_TRUE(known) << where << ": outline at " << pixel;
    }
    for (double edge : edges) {
        bool seen = false;
        for (int pixel : found) {
            seen = seen || std::abs(pixel + 0.5 - edge) <= 1.0;
        }
        EXPECT_TRUE(seen) << where << ": no outline near " << edge;
    }
}

#define EXPECT_COLOR(actual, expected)                                                             \
    EXPECT_TRUE(near(actual, expected))                                                            \
        << (actual).name().toStdString() << " instead of " << (expected).name().toStdString()

} // namespace

TEST(CalibrationVisual, StateThroughARun) {
    CalibrationVisual visual(nullptr, true);
    EXPECT_TRUE(visual.plain_language());
    EXPECT_EQ(visual.minimumHeight(), 230);
    EXPECT_EQ(visual.timer().interval(), 50);
    EXPECT_FALSE(visual.timer().isActive());
    EXPECT_EQ(visual.caption(), "Ready when you are");

    visual.begin();
    EXPECT_TRUE(visual.running());
    EXPECT_TRUE(visual.timer().isActive());
    EXPECT_EQ(visual.caption(), "Getting your music test ready");
    EXPECT_EQ(visual.notes(), 32);

    feed_progress(visual, {{"kind", "progress"}, {"text", "Replaying 192 notes…"}, {"notes", 192}});
    EXPECT_EQ(visual.caption(), "Replaying 192 notes…");
    EXPECT_EQ(visual.notes(), 192);
    feed_progress(visual, {{"kind", "progress"}, {"stage", "buffer"}}); // no "text", no "notes"
    EXPECT_EQ(visual.caption(), "Testing audio");
    EXPECT_EQ(visual.notes(), 192);

    // Headroom follows the latest trial, never below 0; voices keep the peak.
    const struct {
        Json item;
        int checked, voices;
        double headroom;
    } trials[] = {
        {trial("buffer", 32, true, 120, 30.0), 1, 120, 70.0},
        {trial("buffer", 32, true, 90, 12.5), 2, 120, 87.5},
        {trial("polyphony", 192, false, 600, 120.0), 2, 600, 0.0},
        {Json{{"stage", "sustain"}}, 2, 600, 0.0},
        {Json{{"stage", "buffer"}, {"render_p99_budget_percent", 55.5}}, 3, 600, 44.5},
    };
    for (const auto& t : trials) {
        feed_trial(visual, t.item);
        EXPECT_EQ(visual.checked(), t.checked) << t.item.dump();
        EXPECT_EQ(visual.voices(), t.voices) << t.item.dump();
        EXPECT_DOUBLE_EQ(visual.headroom().value_or(-1.0), t.headroom) << t.item.dump();
    }

    // The deciding trial is the last passed polyphony or confirmation trial at the tested
    // capacity; a later failed one or one at another note count does not count.
    const Json done = report(RECOMMENDED, 192, 128,
                             Json::array({trial("polyphony", 192, true, 700, 40.0),
                                          trial("confirmation", 192, true, 710, 35.0),
                                          trial("confirmation", 192, false, 999, 90.0),
                                          trial("sustain", 192, true, 888, 10.0),
                                          trial("polyphony", 224, true, 800, 45.0)}));
    feed_finish(visual, done, false);
    EXPECT_FALSE(visual.running());
    EXPECT_FALSE(visual.timer().isActive());
    EXPECT_EQ(visual.voices(), 710);
    EXPECT_DOUBLE_EQ(*visual.headroom(), 65.0);
    EXPECT_EQ(visual.checked(), 3);
    EXPECT_EQ(visual.notes(), 192);
    EXPECT_EQ(visual.caption(), "Your performance profile is ready");
    ASSERT_TRUE(visual.result().has_value());
    EXPECT_EQ(visual.result()->to_json(), CalibrationReport::from_json(done).to_json());

    // begin may follow any state and resets everything it owns.
    visual.begin();
    EXPECT_EQ(visual.checked(), 0);
    EXPECT_EQ(visual.voices(), 0);
    EXPECT_EQ(visual.notes(), 32);
    EXPECT_FALSE(visual.headroom().has_value());
    EXPECT_FALSE(visual.result().has_value());
}

TEST(CalibrationVisual, FinishCaptionsAndKeptFigures) {
    const struct {
        const char* name;
        std::optional<Json> report;
        bool cancelled;
        const char* caption;
        int voices;
        std::optional<double> headroom;
    } cases[] = {
        {"recommended",
         report(RECOMMENDED, 96, 64, Json::array({trial("polyphony", 96, true, 400, 20.0)})), false,
         "Your performance profile is ready", 400, 80.0},
        {"null recommendation", report(nullptr, 96, 64, Json::array()), false,
         "Your computer needs another look", 150, 60.0},
        {"tested capacity 0 keeps the running figures",
         report(nullptr, 0, 0, Json::array({trial("polyphony", 32, false, 50, 99.0)})), false,
         "Your computer needs another look", 150, 60.0},
        {"cancelled without report", std::nullopt, true,
         "Test cancelled. No settings were changed.", 150, 60.0},
        {"cancelled with report", report(RECOMMENDED, 96, 64, Json::array()), true,
         "Test cancelled. No settings were changed.", 150, 60.0},
        {"no report", std::nullopt, false, "Ready when you are", 150, 60.0},
    };
    for (const auto& c : cases) {
        CalibrationVisual visual;
        visual.begin();
        feed_trial(visual, trial("buffer", 32, true, 150, 40.0));
        feed_finish(visual, c.report, c.cancelled);
        EXPECT_EQ(visual.caption(), c.caption) << c.name;
        EXPECT_EQ(visual.voices(), c.voices) << c.name;
        EXPECT_EQ(visual.headroom(), c.headroom) << c.name;
        EXPECT_EQ(visual.result().has_value(), c.report.has_value()) << c.name;
    }
}

TEST(CalibrationVisual, WordsOfEveryStateInBothWordings) {
    const Json recommended = report(RECOMMENDED, 192, 128, Json::array());
    const Json not_recommended = report(nullptr, 64, 0, Json::array());
    const struct {
        const char* name;
        bool plain;
        std::function<void(CalibrationVisual&)> drive;
        QString figure, label, title;
        QStringList tiles;
    } cases[] = {
        {"plain idle",
         true,
         [](CalibrationVisual&) {},
         "OV",
         "VELTRIC",
         "Make room for the music",
         {DASH, "NOTES TOGETHER", "Hard", "MUSIC WORKOUT", "Ready", "YOUR RESULT"}},
        {"plain running",
         true,
         [](CalibrationVisual& v) { v.begin(); },
         "32",
         "NOTES TOGETHER",
         "Giving your computer a workout",
         {"32", "NOTES TOGETHER", "Hard", "MUSIC WORKOUT", "Testing", "YOUR RESULT"}},
        {"plain finished",
         true,
         [&](CalibrationVisual& v) {
             v.begin();
             feed_finish(v, recommended);
         },
         "192",
         "TESTED NOTES",
         "Calibration complete",
         {"192", "NOTES TOGETHER", "128", "HELD NOTES", "Ready", "YOUR RESULT"}},
        {"plain cancelled",
         true,
         [](CalibrationVisual& v) {
             v.begin();
             feed_finish(v, std::nullopt, true);
         },
         "OV",
         "VELTRIC",
         "Make room for the music",
         {DASH, "NOTES TOGETHER", "Hard", "MUSIC WORKOUT", "Ready", "YOUR RESULT"}},
        {"technical idle",
         false,
         [](CalibrationVisual&) {},
         "OV",
         "VELTRIC",
         "Make room for the music",
         {"32", "NOTES IN TEST", DASH, "VOICES IN TEST", DASH, "RENDER HEADROOM"}},
        {"technical running",
         false,
         [](CalibrationVisual& v) { v.begin(); },
         "0 / 5",
         "CHECKS COMPLETED",
         "Giving your computer a workout",
         {"32", "NOTES IN TEST", DASH, "VOICES IN TEST", DASH, "RENDER HEADROOM"}},
        {"technical six checks, headroom ties to even",
         false,
         [](CalibrationVisual& v) {
             v.begin();
             for (int i = 0; i < 6; ++i) {
                 feed_trial(v, trial("buffer", 32, true, i * 10, 86.5)); // 13.5 % -> 14 %
             }
             feed_progress(v, {{"text", "x"}, {"notes", 64}});
         },
         "5 / 5",
         "CHECKS COMPLETED",
         "Giving your computer a workout",
         {"64", "NOTES IN TEST", "50", "VOICES IN TEST", "14%", "RENDER HEADROOM"}},
        {"technical 12.5 % rounds down",
         false,
         [](CalibrationVisual& v) {
             v.begin();
             feed_trial(v, trial("buffer", 32, true, 0, 87.5));
         },
         "1 / 5",
         "CHECKS COMPLETED",
         "Giving your computer a workout",
         {"32", "NOTES IN TEST", DASH, "VOICES IN TEST", "12%", "RENDER HEADROOM"}},
        {"technical recommended",
         false,
         [&](CalibrationVisual& v) {
             v.begin();
             feed_finish(v, recommended);
         },
         "192",
         "TESTED NOTES",
         "Calibration complete",
         {"192", "TESTED NOTES", "256", "RECOMMENDED BUFFER", DASH, "RENDER HEADROOM"}},
        {"technical not recommended",
         false,
         [&](CalibrationVisual& v) {
             v.begin();
             feed_finish(v, not_recommended);
         },
         "64",
         "TESTED NOTES",
         "Calibration complete",
         {"64", "TESTED NOTES", DASH, "RECOMMENDED BUFFER", DASH, "RENDER HEADROOM"}},
        {"report without figures",
         true,
         [](CalibrationVisual& v) {
             feed_finish(v, Json{{"trials", 3}, {"tested_note_capacity", nullptr}});
         },
         "0",
         "TESTED NOTES",
         "Calibration complete",
         {"0", "NOTES TOGETHER", "0", "HELD NOTES", "Ready", "YOUR RESULT"}},
    };
    for (const auto& c : cases) {
        CalibrationVisual visual(nullptr, c.plain);
        c.drive(visual);
        const auto words = visual.display_texts();
        EXPECT_EQ(words.figure, c.figure) << c.name;
        EXPECT_EQ(words.label, c.label) << c.name;
        EXPECT_EQ(words.title, c.title) << c.name;
        EXPECT_EQ(tiles(words), c.tiles) << c.name;
    }
}

TEST(CalibrationVisual, AnimationStepsAndWraps) {
    CalibrationVisual visual;
    visual.animate();
    EXPECT_DOUBLE_EQ(visual.phase(), 0.035);
    for (int i = 1; i < 180; ++i) { // 180 steps pass 2 pi once
        visual.animate();
        EXPECT_GE(visual.phase(), 0.0);
        EXPECT_LT(visual.phase(), 2 * std::numbers::pi);
    }
    EXPECT_NEAR(visual.phase(), 180 * 0.035 - 2 * std::numbers::pi, 1e-9);
    // Neither finish nor begin moves the phase: the idle wave keeps the last frame's shape.
    const double kept = visual.phase();
    feed_finish(visual);
    EXPECT_EQ(visual.phase(), kept);
    visual.begin();
    EXPECT_EQ(visual.phase(), kept);
}

TEST(CalibrationVisual, PaintedRingArcsAndTiles) {
    // Idle: the open arc in the idle colour, missing at the lower right.
    CalibrationVisual visual(nullptr, true);
    QImage image = paint(visual);
    EXPECT_COLOR(ring_pixel(image, 90), IDLE);
    EXPECT_COLOR(ring_pixel(image, 180), IDLE);
    EXPECT_COLOR(ring_pixel(image, 30), IDLE);
    EXPECT_COLOR(ring_pixel(image, 315), TRACK);
    EXPECT_COLOR(ring_pixel(image, 15), TRACK);

    // Running at phase 0: the arc from 0 to 105 degrees, the outer arc from 0 to 68.
    visual.begin();
    image = paint(visual);
    EXPECT_COLOR(ring_pixel(image, 50), RUNNING);
    EXPECT_COLOR(ring_pixel(image, 100), RUNNING);
    EXPECT_COLOR(ring_pixel(image, 200), TRACK);
    EXPECT_TRUE(thin_arc_at(image, 30, 87, OUTER_ARC));
    EXPECT_FALSE(thin_arc_at(image, 120, 87, OUTER_ARC));

    // A quarter turn later the outer arc has moved counter-clockwise, the inner clockwise.
    for (int i = 0; i < 45; ++i) { // 1.575 rad: inner start -90.2 degrees, outer +40.1
        visual.animate();
    }
    image = paint(visual);
    EXPECT_COLOR(ring_pixel(image, 315), RUNNING);
    EXPECT_COLOR(ring_pixel(image, 50), TRACK);
    EXPECT_TRUE(thin_arc_at(image, 90, 87, OUTER_ARC));
    EXPECT_FALSE(thin_arc_at(image, 20, 87, OUTER_ARC));

    // Finished with a recommendation: the full circle; without one, the open arc, both in
    // the running colour.
    feed_finish(visual, report(RECOMMENDED, 96, 64, Json::array()));
    image = paint(visual);
    for (double degrees : {15.0, 90.0, 200.0, 315.0}) {
        EXPECT_COLOR(ring_pixel(image, degrees), RUNNING) << degrees;
    }
    feed_finish(visual, report(nullptr, 96, 64, Json::array()));
    image = paint(visual);
    EXPECT_COLOR(ring_pixel(image, 90), RUNNING);
    EXPECT_COLOR(ring_pixel(image, 315), TRACK);

    // Tiles: at the minimum height the band runs from 139 to 204; three tiles with 10-pixel
    // gaps share the column 218 .. w - 25 (width 640: tiles 125.67 wide).
    EXPECT_EQ(image.pixelColor(226, 141), TILE);
    EXPECT_EQ(image.pixelColor(226, 202), TILE);
    EXPECT_EQ(image.pixelColor(611, 160), TILE);
    expect_edges(outline_at(image, false, 330, 128, 225), {139, 204}, "tile band");
    expect_edges(outline_at(image, true, 196, 337, 361), {343.67, 353.67}, "gap 1");
    expect_edges(outline_at(image, true, 196, 601, 635), {615}, "right edge");
}

TEST(CalibrationVisual, NarrowWidgetKeepsTheColumnAt200) {
    // At 400 pixels the column would be 157 wide; it stays 200, so the third tile spans
    // 358 .. 418 and runs past the right edge.
    CalibrationVisual visual(nullptr, true);
    const QImage image = paint(visual, 400, 230);
    EXPECT_EQ(image.pixelColor(380, 196), TILE);
    EXPECT_EQ(image.pixelColor(399, 196), TILE);
    expect_edges(outline_at(image, true, 196, 341, 365), {348, 358}, "narrow gap 2");

    // Taller widgets keep the tiles in their band while the ring follows the middle.
    const QImage tall = paint(visual, 640, 400);
    EXPECT_COLOR(ring_pixel(tall, 90), IDLE);
    expect_edges(outline_at(tall, false, 330, 128, 300), {139, 204}, "tall tile band");
}

TEST(CalibrationVisual, TitleShrinksOnlyWhenItDoesNotFit) {
    // 686 is the visual in the preferred 750-pixel window; 596 in the narrowest window with
    // compact margins, where "Giving your computer a workout" does not fit at 17 points; 400
    // keeps the 200-pixel column.
    const struct {
        int width;
        bool running;
        bool shrunk;
    } cases[] = {{686, true, false}, {596, true, true}, {596, false, false}, {400, true, true}};
    for (const auto& c : cases) {
        CalibrationVisual visual(nullptr, true);
        visual.resize(c.width, 230);
        if (c.running) {
            visual.begin();
        }
        const QString title = visual.display_texts().title;
        SCOPED_TRACE(title.toStdString() + " at " + std::to_string(c.width));
        const double column = std::max(200.0, c.width - 218.0 - 25.0);
        auto advance = [&](double size) {
            QFont font;
            font.setFamilies(veltric::font_families());
            font.setPointSizeF(size);
            font.setBold(true);
            return QFontMetricsF(font, &visual).horizontalAdvance(title);
        };
        const double size = visual.title_size();
        EXPECT_LE(advance(size), column);
        if (c.shrunk) {
            EXPECT_LT(size, 17.0);
            EXPECT_GT(advance(size + 0.5), column) << "shrunk further than needed";
        } else {
            EXPECT_EQ(size, 17.0);
        }
    }
}
