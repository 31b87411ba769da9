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

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
