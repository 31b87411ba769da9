// The soak's chart files: a PNG, an SVG that holds the chart's words with the whole font list,
// and the names and places it refuses, in the same words as the check's chart.
// VELTRIC_CHART_DIR, when set, also receives the fixture's chart in both forms for a look by eye.

#include "soak_fixture.h"
#include "veltric_visual/soak_chart.h"

#include "tests/support/temp_folder.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The words of every <text> element, one line each; empty when the file is no SVG document.
std::string svg_words(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QXmlStreamReader xml(&file);
    QString words;
    bool root = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (root && xml.name() != QLatin1String("svg")) {
            return {};
        }
        root = false;
        if (xml.name() == QLatin1String("text")) {
            words += xml.readElementText(QXmlStreamReader::IncludeChildElements) + "\n";
        }
    }
    return xml.hasError() ? std::string() : words.toStdString();
}

} // namespace

TEST(SoakChart, Files) {
    const test_support::TempFolder folder("veltric-soak-chart");
    const diagnostic::SoakReport soak = soak_fixture::burst_soak();
    std::string error;

    const auto png = folder / "Soak.PNG";
    ASSERT_TRUE(veltric::write_soak_chart(soak, png.string(), error)) << error;
    EXPECT_EQ(QImage(QString::fromStdString(png.string())).size(), veltric::SOAK_CHART_SIZE);

    const auto svg = folder / "soak.svg";
    const bool has_svg = veltric::write_soak_chart(soak, svg.string(), error);
    if (has_svg) {
        const std::string words = svg_words(svg);
        ASSERT_FALSE(words.empty()) << "not an SVG document";
        for (const char* expected :
             {"Played 1:00 at buffer 256 with 128 notes: 7 glitches", "Built-in Audio",
              "slow callback", "late callback", "callback error", "server xrun", "limit 85%",
              "time played", "worst callback", "0:30", "chromium", "a-program"}) {
            EXPECT_NE(words.find(expected), std::string::npos) << expected << " in\n" << words;
        }
        std::ifstream in(svg);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("font-family=\"'Segoe UI', 'Noto Sans', 'DejaVu Sans', sans-serif\""),
                  std::string::npos);
    } else {
        EXPECT_EQ(error, "SVG needs Qt's SVG module, which this build lacks");
    }

    std::ofstream(folder / "plain-file") << "not a folder";
    const struct {
        std::filesystem::path path;
        std::string error; // the error starts with it
    } failures[] = {
        {folder / "soak.jpg",
         "The chart file name must end in .png or .svg: " + (folder / "soak.jpg").string()},
        {folder / "soak",
         "The chart file name must end in .png or .svg: " + (folder / "soak").string()},
        {folder / "plain-file" / "soak.png",
         "Could not write the chart to " + (folder / "plain-file" / "soak.png").string() + ": "},
        {folder / "missing" / "soak.svg",
         "Could not write the chart to " + (folder / "missing" / "soak.svg").string()},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        if (f.path.extension() == ".svg" && !has_svg) {
            continue;
        }
        error.clear();
        EXPECT_FALSE(veltric::write_soak_chart(soak, f.path.string(), error));
        EXPECT_TRUE(error.starts_with(f.error)) << error;
        EXPECT_FALSE(std::filesystem::exists(f.path));
    }

    if (const char* look = std::getenv("VELTRIC_CHART_DIR")) {
        const std::filesystem::path out(look);
        std::filesystem::create_directories(out);
        for (const char* name : {"soak-burst.png", "soak-burst.svg"}) {
            EXPECT_TRUE(veltric::write_soak_chart(soak, (out / name).string(), error)) << error;
        }
    }
}

namespace {

// Every second far beyond its budget (765 to 1093 %), a busy program at each glitch, the
// tallest second at 0:41, and the same program's glitches twice in one second.
diagnostic::SoakReport overloaded_soak() {
    diagnostic::SoakReport soak = soak_fixture::burst_soak(60);
    soak.glitches.clear();
    for (auto& s : soak.seconds) {
        s.worst_budget_percent = 765.0 + (s.second * 37 % 29) * 10.0;
        if (s.second == 41) {
            s.worst_budget_percent = 1093.0;
        }
        auto g = soak_fixture::glitch(s.second + 0.25, diagnostic::GlitchKind::slow_callback,
                                      "worker_benchmark");
        g.budget_percent = s.worst_budget_percent;
        soak.glitches.push_back(g);
    }
    auto twice = soak_fixture::glitch(12.5, diagnostic::GlitchKind::late_gap, "worker_benchmark");
    twice.gap_ms = 400.0; // the most severe glitch, beside another of the same program
    soak.glitches.push_back(twice);
    soak.glitch_count = static_cast<std::int64_t>(soak.glitches.size());
    return soak;
}

bool near_line_colour(QRgb pixel) {
    // The curve's pen, chart_paint's LINE (#38bfe6).
    return std::abs(qRed(pixel) - 0x38) < 8 && std::abs(qGreen(pixel) - 0xbf) < 8 &&
           std::abs(qBlue(pixel) - 0xe6) < 8;
}

} // namespace

// The plot scales to the data, prints only as many percent labels as its height has room for,
// and writes the busiest programs where nothing else is: inside the plot, clear of each other,
// of "limit 85%" and of the curve, one tag per program and stretch, the worst glitches first
// by the summary's own rule (the worst one's first where it has room).
// In the chart file's size and in the window's smallest and default timelines.
TEST(SoakChart, EveryWordHasAPlaceOfItsOwn) {
    const struct {
        const char* name;
        diagnostic::SoakReport soak;
        int worst_second; // the worst glitch's, named first in the chart file's size
    } cases[] = {{"burst", soak_fixture::burst_soak(60), 59},
                 {"hour", soak_fixture::burst_soak(3600), 3599},
                 {"overloaded", overloaded_soak(), 12}};
    for (const auto& c : cases) {
        for (const QSize size : {veltric::SOAK_CHART_SIZE, QSize(596, 240), QSize(686, 330)}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            const veltric::SoakChartLayout layout = veltric::soak_chart_layout(c.soak, size);
            double highest = 0.0;
            for (const auto& s : c.soak.seconds) {
                highest = std::max(highest, s.worst_budget_percent);
            }
            EXPECT_GE(layout.percent_top, highest);
            // A 16-pixel label for each step, with room between them.
            EXPECT_LE((layout.percent_top / layout.percent_step + 1) * 20,
                      layout.plot.height() + 20);
            EXPECT_GE(layout.plot.height(), 0.35 * size.height());

            ASSERT_FALSE(layout.tags.empty());
            if (size == veltric::SOAK_CHART_SIZE) {
                EXPECT_EQ(static_cast<int>(layout.tags.front().at_seconds), c.worst_second);
            }
            // The tags follow the summary's order of the glitches.
            std::vector<diagnostic::SoakGlitchRecord> ranked = c.soak.glitches;
            std::stable_sort(ranked.begin(), ranked.end(), diagnostic::worse_glitch);
            std::size_t from = 0;
            for (const auto& tag : layout.tags) {
                const auto it =
                    std::find_if(ranked.begin() + static_cast<std::ptrdiff_t>(from), ranked.end(),
                                 [&tag](const auto& g) { return g.at_seconds == tag.at_seconds; });
                ASSERT_NE(it, ranked.end()) << "a tag out of the glitches' order";
                from = static_cast<std::size_t>(it - ranked.begin()) + 1;
            }
            const QImage image = veltric::soak_chart_image(c.soak, size);
            // The probe below finds the curve at all: it is drawn in the colour looked for.
            int curve = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    curve += near_line_colour(image.pixel(x, y)) ? 1 : 0;
                }
            }
            EXPECT_GT(curve, 20);
            std::vector<QRectF> words{layout.limit_words};
            for (const auto& tag : layout.tags) {
                SCOPED_TRACE(tag.program.toStdString());
                EXPECT_TRUE(layout.plot.contains(tag.words));
                for (const QRectF& other : words) {
                    EXPECT_FALSE(other.intersects(tag.words));
                }
                words.push_back(tag.words);
                for (const auto& other : layout.tags) {
                    if (&other != &tag && other.program == tag.program) {
                        EXPECT_GE(std::abs(other.words.center().x() - tag.words.center().x()),
                                  90.0);
                    }
                }
            }
            for (const QRectF& place : words) {
                const QRect pixels = place.toAlignedRect();
                int crossed = 0;
                for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                    for (int x = pixels.left(); x <= pixels.right(); ++x) {
                        crossed += near_line_colour(image.pixel(x, y)) ? 1 : 0;
                    }
                }
                EXPECT_EQ(crossed, 0)
                    << "the curve runs through the words at " << pixels.x() << ", " << pixels.y();
            }
        }
    }
    EXPECT_EQ(veltric::soak_chart_layout(overloaded_soak(), veltric::SOAK_CHART_SIZE)
                  .tags.front()
                  .program,
              "worker_benchmark");
    if (const char* look = std::getenv("VELTRIC_CHART_DIR")) {
        std::string error;
        const std::filesystem::path out(look);
        EXPECT_TRUE(veltric::write_soak_chart(overloaded_soak(),
                                              (out / "soak-overloaded.png").string(), error));
        for (const QSize size : {QSize(596, 240), QSize(686, 330)}) {
            veltric::soak_chart_image(soak_fixture::burst_soak(60), size)
                .save(QString::fromStdString(
                    (out / ("soak-burst-" + std::to_string(size.width()) + ".png")).string()));
        }
    }
}
