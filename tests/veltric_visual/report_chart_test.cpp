// The report chart: its pixels at the places its layout names (marks, recommended band,
// background) at several sizes, a report without trials, and the chart files with their errors.
// VELTRIC_CHART_DIR, when set, also receives the charts of the three fixtures for a look by eye,
// and their SVGs, with a soak's, as drawn under a wider font.

#include "veltric_visual/report_chart.h"

#include "soak_fixture.h"
#include "tests/support/temp_folder.h"
#include "veltric_visual/soak_chart.h"

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

using diagnostic::CalibrationReport;
using diagnostic::Stage;
using diagnostic::TrialRecord;

namespace {

const QColor BACKGROUND("#0b1424");
const QColor PANEL("#0f1d31");
const QColor BAND("#15394a");
const QColor PASS("#37d9c2");

TrialRecord trial(Stage stage, int period, int notes, bool passed, double worst) {
    TrialRecord t;
    t.stage = stage;
    t.period_size = period;
    t.test_notes = notes;
    t.periods = 4;
    t.confirmation = stage == Stage::confirmation;
    t.passed = passed;
    t.render_worst_budget_percent = {worst, false};
    t.callback_worst_budget_percent = {worst / 3, false};
    return t;
}

CalibrationReport base_report(std::vector<TrialRecord> trials) {
    CalibrationReport r;
    r.context.device = "Speakers (Realtek® Audio)";
    r.test_profile.mode = "normal";
    r.trials = std::move(trials);
    return r;
}

// A whole check as the sequence runs it: 256 confirmed (its confirmation on the spot of its
// buffer trial), the note ladder at 256 and then larger buffers, two held-note trials.
CalibrationReport passing_report() {
    CalibrationReport r = base_report({
        trial(Stage::buffer, 64, 32, false, 131), // 0
        trial(Stage::buffer, 128, 32, false, 92), // 1
        trial(Stage::buffer, 256, 32, true, 41),  // 2
        trial(Stage::buffer, 512, 32, true, 27),  // 3
        trial(Stage::buffer, 1024, 32, true, 19), // 4
        trial(Stage::sustain, 1024, 256, false, 97),
        trial(Stage::sustain, 1024, 128, true, 58),
        trial(Stage::confirmation, 256, 32, true, 44), // 7
        trial(Stage::polyphony, 256, 64, true, 52),
        trial(Stage::polyphony, 256, 96, true, 63),
        trial(Stage::polyphony, 256, 128, true, 71),
        trial(Stage::polyphony, 256, 192, false, 88),
        trial(Stage::polyphony, 512, 192, true, 76),
        trial(Stage::polyphony, 512, 256, false, 91),
        trial(Stage::polyphony, 1024, 256, true, 80),
    });
    r.tested_note_capacity = 256;
    r.sustained_note_capacity = 128;
    r.note_capacity_is_ceiling = true;
    r.recommendation = diagnostic::Recommendation{256, 4};
    return r;
}

// Buffer trials passed at 512 and 1024, but neither held up when confirmed.
CalibrationReport failing_report() {
    CalibrationReport r = base_report({
        trial(Stage::buffer, 64, 32, false, 240),
        trial(Stage::buffer, 128, 32, false, 150),
        trial(Stage::buffer, 256, 32, false, 96),
        trial(Stage::buffer, 512, 32, true, 66),
        trial(Stage::buffer, 1024, 32, true, 48),
        trial(Stage::sustain, 1024, 256, false, 180),
        trial(Stage::sustain, 1024, 128, false, 120),
        trial(Stage::sustain, 1024, 64, true, 70),
        trial(Stage::confirmation, 512, 32, false, 89),
        trial(Stage::confirmation, 1024, 32, false, 87),
    });
    r.sustained_note_capacity = 64;
    return r;
}

// A run under a quarter-core cap: nothing passed.
CalibrationReport capped_report() {
    CalibrationReport r = base_report({
        trial(Stage::buffer, 64, 32, false, 2516),
        trial(Stage::buffer, 128, 32, false, 698),
        trial(Stage::buffer, 256, 32, false, 401),
        trial(Stage::buffer, 512, 32, false, 181),
        trial(Stage::buffer, 1024, 32, false, 91),
        trial(Stage::sustain, 1024, 256, false, 334),
        trial(Stage::sustain, 1024, 128, false, 235),
        trial(Stage::sustain, 1024, 64, false, 112),
        trial(Stage::sustain, 1024, 32, false, 229),
    });
    r.test_profile.mode = "quarter_core";
    r.test_profile.target_core_fraction = 0.25;
    return r;
}

// A passed check that measured its headroom beyond the reference load and ran on one processor:
// the longest summary line.
CalibrationReport passing_with_headroom_report() {
    CalibrationReport r = passing_report();
    diagnostic::HeadroomRecord headroom;
    headroom.notes_at_half_load = 1024;
    headroom.times_reference = 4.0;
    headroom.counts = {{256, 11.0}, {360, 16.0}, {512, 23.0}, {720, 33.0}, {1024, 46.0}};
    r.headroom = std::optional(headroom);
    r.test_profile.mode = "single_core";
    return r;
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

QColor at(const QImage& image, const QPointF& point) {
    return image.pixelColor(static_cast<int>(point.x()), static_cast<int>(point.y()));
}

#define EXPECT_COLOR(actual, expected)                                                             \
    EXPECT_TRUE(near(actual, expected))                                                            \
        << (actual).name().toStdString() << " instead of " << (expected).name().toStdString()

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

namespace {

const QSize SIZES[] = {QSize(900, 560), QSize(1800, 1120), QSize(520, 380)};

std::string size_text(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

TEST(ReportChart, MarksTellPassedFromFailed) {
    const struct {
        const char* name;
        CalibrationReport report;
    } reports[] = {
        {"passing", passing_report()}, {"failing", failing_report()}, {"capped", capped_report()}};
    for (const auto& [name, report] : reports) {
        for (const QSize size : SIZES) {
            SCOPED_TRACE(std::string(name) + " at " + size_text(size));
            const QImage image = veltric::report_chart_image(report, size);
            const auto layout = veltric::report_chart_layout(report, QRectF(QPointF(), size));
            ASSERT_EQ(image.size(), size);
            EXPECT_COLOR(image.pixelColor(1, 1), BACKGROUND);
            EXPECT_COLOR(image.pixelColor(size.width() - 2, size.height() - 2), BACKGROUND);
            EXPECT_EQ(layout.recommended.has_value(), report.recommendation.has_value());

            ASSERT_EQ(layout.marks.size(), report.trials.size());
            for (std::size_t i = 0; i < report.trials.size(); ++i) {
                SCOPED_TRACE("trial " + std::to_string(i));
                ASSERT_TRUE(layout.marks[i].has_value());
                const QPointF centre = *layout.marks[i];
                const bool is_held = report.trials[i].stage == Stage::sustain;
                EXPECT_TRUE((is_held ? layout.held_band : layout.plot).contains(centre));
                const QColor colour = at(image, centre);
                if (report.trials[i].passed) {
                    EXPECT_COLOR(colour, PASS);
                } else {
                    // Not the pass colour, and not merely a hole: the failed mark's own cross.
                    EXPECT_FALSE(near(colour, PASS)) << colour.name().toStdString();
                    EXPECT_GT(colour.red(), colour.green()) << colour.name().toStdString();
                }
            }
        }
    }
}

TEST(ReportChart, ScalesAndRecommendedBand) {
    const CalibrationReport report = passing_report();
    for (const QSize size : SIZES) {
        SCOPED_TRACE(size_text(size));
        const QImage image = veltric::report_chart_image(report, size);
        const auto layout = veltric::report_chart_layout(report, QRectF(QPointF(), size));

        // Buffer sizes in equal steps, note counts upwards.
        const auto x = [&](std::size_t i) { return layout.marks[i]->x(); };
        EXPECT_NEAR(x(1) - x(0), x(2) - x(1), 0.5);
        EXPECT_NEAR(x(4) - x(3), x(2) - x(1), 0.5);
        EXPECT_LT(layout.marks[8]->y(), layout.marks[2]->y());
        EXPECT_LT(layout.marks[5]->y(), layout.marks[6]->y());

        // The confirmation shares its buffer trial's spot: the two marks stand apart, with
        // a gap between them.
        const QPointF between = (*layout.marks[2] + *layout.marks[7]) / 2;
        EXPECT_GT(QLineF(*layout.marks[2], *layout.marks[7]).length(), 0);
        EXPECT_FALSE(near(at(image, between), PASS)) << at(image, between).name().toStdString();

        // The recommended band covers 256's column from the top of the plot, and only it.
        ASSERT_TRUE(layout.recommended.has_value());
        const double middle = layout.recommended->center().y();
        EXPECT_TRUE(layout.recommended->contains(QPointF(x(2), middle)));
        EXPECT_FALSE(layout.recommended->contains(QPointF(x(1), middle)));
        EXPECT_FALSE(layout.recommended->contains(QPointF(x(3), middle)));
        const double y = layout.plot.top() + 3;
        EXPECT_COLOR(at(image, {layout.recommended->center().x(), y}), BAND);
        EXPECT_COLOR(at(image, {x(0), y}), PANEL);
        EXPECT_COLOR(at(image, {x(3), y}), PANEL);
    }
}

TEST(ReportChart, NoTrialsDrawsAnEmptyChart) {
    CalibrationReport report = base_report({});
    const QImage image = veltric::report_chart_image(report);
    const auto layout = veltric::report_chart_layout(report, QRectF(QPointF(), image.size()));
    EXPECT_TRUE(layout.marks.empty());
    EXPECT_FALSE(layout.recommended.has_value());
    EXPECT_COLOR(image.pixelColor(1, 1), BACKGROUND);
    // The "no trials" words across the middle of the plot.
    int written = 0;
    const int row = static_cast<int>(layout.plot.center().y());
    for (int x = static_cast<int>(layout.plot.left()) + 2; x < layout.plot.right() - 2; ++x) {
        written += near(image.pixelColor(x, row), PANEL) ? 0 : 1;
    }
    EXPECT_GT(written, 10);
}

TEST(ReportChart, Files) {
    const test_support::TempFolder folder("veltric-chart");
    std::string error;

    // A PNG whatever the case of its extension, at the chart's size, with the chart on it.
    const auto png = folder / "Chart.PNG";
    ASSERT_TRUE(veltric::write_report_chart(passing_report(), png.string(), error)) << error;
    const QImage read(QString::fromStdString(png.string()));
    ASSERT_EQ(read.size(), veltric::REPORT_CHART_SIZE);
    const auto layout =
        veltric::report_chart_layout(passing_report(), QRectF(QPointF(), read.size()));
    EXPECT_COLOR(at(read, *layout.marks[2]), PASS);

    // SVG: a drawing when Qt's SVG module is in the build, else the one sentence.
    const auto svg = folder / "chart.svg";
    if (veltric::write_report_chart(passing_report(), svg.string(), error)) {
        EXPECT_NE(read_all(svg).find("<svg"), std::string::npos);
    } else {
        EXPECT_EQ(error, "SVG needs Qt's SVG module, which this build lacks");
    }

    std::ofstream(folder / "plain-file") << "not a folder";
    const struct {
        std::string path;
        std::string words; // the error holds them
    } failures[] = {
        {(folder / "chart.jpg").string(), ".png or .svg"},
        {(folder / "chart").string(), ".png or .svg"},
        {(folder / "plain-file" / "chart.png").string(), (folder / "plain-file").string()},
        {(folder / "missing" / "chart.png").string(), "Could not write the chart"},
    };
    for (const auto& f : failures) {
        error.clear();
        EXPECT_FALSE(veltric::write_report_chart(passing_report(), f.path, error)) << f.path;
        EXPECT_NE(error.find(f.words), std::string::npos) << f.path << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(f.path)) << f.path;
    }

    if (const char* look = std::getenv("VELTRIC_CHART_DIR")) {
        const std::filesystem::path out(look);
        std::filesystem::create_directories(out);
        const struct {
            const char* name;
            CalibrationReport report;
        } charts[] = {{"passing.png", passing_report()},
                      {"failing.png", failing_report()},
                      {"capped.png", capped_report()},
                      {"no-trials.png", base_report({})}};
        for (const auto& c : charts) {
            EXPECT_TRUE(veltric::write_report_chart(c.report, (out / c.name).string(), error))
                << error;
        }
        // and one in a compare view's size
        EXPECT_TRUE(veltric::report_chart_image(passing_report(), {520, 380})
                        .save(QString::fromStdString((out / "passing-small.png").string())));
    }
}

// The SVG as another viewer draws it: rsvg-convert with one font family only, wider than the
// Noto Sans the chart was laid out with here: DejaVu Sans, and DejaVu Sans Mono, the widest a
// viewer falls back to for the generic family. Rendered onto a page with a transparent border
// around the chart, so that words running past the chart's edge land on the border.
// The check's three fixtures, and soaks of a minute and of an hour with a burst of glitches.
struct WideFontChart {
    std::string name;
    QSize size;
    std::function<bool(const std::string& path, std::string& error)> write;
};

std::function<bool(const std::string&, std::string&)> check_chart(CalibrationReport report) {
    return [report](const std::string& path, std::string& error) {
        return veltric::write_report_chart(report, path, error);
    };
}

std::function<bool(const std::string&, std::string&)> soak_chart(int seconds) {
    return [seconds](const std::string& path, std::string& error) {
        return veltric::write_soak_chart(soak_fixture::burst_soak(seconds), path, error);
    };
}

struct WideFont {
    std::string name;
    std::vector<std::string> faces; // regular and bold
};

class SvgUnderWideFont : public ::testing::TestWithParam<std::tuple<WideFontChart, WideFont>> {};

TEST_P(SvgUnderWideFont, NoTextPastTheEdge) {
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "rsvg-convert is missing (Debian: librsvg2-bin)";
    }
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
    const auto& [drawing, font] = GetParam();
    const test_support::TempFolder folder("veltric-svg-font");
    std::filesystem::create_directories(folder / "fonts");
    for (const std::string& face : font.faces) {
        if (!std::filesystem::exists(dejavu / face)) {
            GTEST_SKIP() << face << " is missing (Debian: fonts-dejavu-core)";
        }
        std::filesystem::copy_file(dejavu / face, folder / "fonts" / face);
    }
    std::ofstream(folder / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
        << (folder / "fonts").string() << "</dir><cachedir>" << (folder / "cache").string()
        << "</cachedir></fontconfig>\n";

    const std::string name = font.name + "-" + drawing.name;
    const auto svg = folder / "chart.svg";
    std::string error;
    if (!drawing.write(svg.string(), error)) {
        GTEST_SKIP() << error; // a build without Qt's SVG module
    }
    const int width = drawing.size.width();
    const int height = drawing.size.height();
    constexpr int BORDER = 200;
    const auto png = folder / "chart.png";
    const std::string command =
        "FONTCONFIG_FILE='" + (folder / "fonts.conf").string() + "' rsvg-convert -w " +
        std::to_string(width) + " -h " + std::to_string(height) + " --page-width " +
        std::to_string(width + 2 * BORDER) + " --page-height " +
        std::to_string(height + 2 * BORDER) + " --left " + std::to_string(BORDER) + " --top " +
        std::to_string(BORDER) + " -o '" + png.string() + "' '" + svg.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const QImage page(QString::fromStdString(png.string()));
    if (const char* look = std::getenv("VELTRIC_CHART_DIR")) {
        page.save(QString::fromStdString(
            (std::filesystem::path(look) / ("svg-" + name + ".png")).string()));
    }
    ASSERT_EQ(page.size(), QSize(width + 2 * BORDER, height + 2 * BORDER));
    const QRect chart(BORDER, BORDER, width, height);
    // The chart's own background reaches its edge: anything drawn outside it is overflow.
    ASSERT_GT(qAlpha(page.pixel(chart.center())), 0) << "the chart was not drawn";
    int outside = 0;
    QRect spill;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (!chart.contains(x, y) && qAlpha(page.pixel(x, y)) > 0) {
                ++outside;
                spill |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(outside, 0) << "drawn past the chart's edge within x " << spill.left() - BORDER
                          << ".." << spill.right() - BORDER << ", y " << spill.top() - BORDER
                          << ".." << spill.bottom() - BORDER;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, SvgUnderWideFont,
    ::testing::Combine(
        ::testing::Values(
            WideFontChart{"passing", veltric::REPORT_CHART_SIZE, check_chart(passing_report())},
            WideFontChart{"failing", veltric::REPORT_CHART_SIZE, check_chart(failing_report())},
            WideFontChart{"capped", veltric::REPORT_CHART_SIZE, check_chart(capped_report())},
            WideFontChart{"headroom", veltric::REPORT_CHART_SIZE,
                          check_chart(passing_with_headroom_report())},
            WideFontChart{"soak-burst", veltric::SOAK_CHART_SIZE, soak_chart(60)},
            WideFontChart{"soak-hour", veltric::SOAK_CHART_SIZE, soak_chart(3600)}),
        ::testing::Values(WideFont{"dejavu", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}},
                          WideFont{"dejavu-mono",
                                   {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}})),
    [](const ::testing::TestParamInfo<std::tuple<WideFontChart, WideFont>>& info) {
        std::string name = std::get<1>(info.param).name + "-" + std::get<0>(info.param).name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
