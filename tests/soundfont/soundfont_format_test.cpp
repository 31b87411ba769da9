// The generated file checked against the SoundFont 2.01 format with an independent reader:
// the hydra and its terminal records, four layered zones per key, sample and loop rules,
// release times, and byte-for-byte determinism.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "sf2_reader.h"
#include "soundfont_file.h"
#include "soundfont_plan.h"
#include "tests/support/temp_folder.h"

namespace {

using sf2_test::SoundFont;

constexpr std::uint16_t INSTRUMENT = 41, KEY_RANGE = 43, RELEASE_VOL_ENV = 38, SAMPLE_ID = 53,
                        SAMPLE_MODES = 54;

const SoundFont& small_font() {
    static const SoundFont font = sf2_test::parse(VELTRIC_TEST_SOUNDFONT);
    return font;
}

const sf2_test::Generator* find(const sf2_test::Zone& zone, std::uint16_t op) {
    for (const auto& generator : zone.generators) {
        if (generator.op == op) {
            return &generator;
        }
    }
    return nullptr;
}

TEST(SoundFontFormat, HeaderListsAndTerminalRecords) {
    const SoundFont& sf = small_font();
    const std::string ifil = sf.body("ifil");
    EXPECT_EQ(sf2_test::u16(ifil, 0), 2);
    EXPECT_EQ(sf2_test::u16(ifil, 2), 1);
    for (const char* code : {"isng", "INAM", "ISFT"}) {
        const std::string text = sf.body(code);
        EXPECT_TRUE(!text.empty() && text.back() == '\0' && text.size() % 2 == 0) << code;
    }
    EXPECT_EQ(sf.body("smpl").size(), 4u * 1024 * 1024);

    // Record sizes of the nine hydra lists, and their terminal records.
    const std::tuple<const char*, std::size_t> lists[] = {{"phdr", 38}, {"pbag", 4},  {"pmod", 10},
                                                          {"pgen", 4},  {"inst", 22}, {"ibag", 4},
                                                          {"imod", 10}, {"igen", 4},  {"shdr", 46}};
    for (const auto& [code, record] : lists) {
        EXPECT_EQ(sf.body(code).size() % record, 0u) << code;
        EXPECT_GE(sf.body(code).size(), record) << code;
    }
    EXPECT_EQ(sf2_test::fixed_name(sf.body("phdr"), sf.body("phdr").size() - 38), "EOP");
    EXPECT_EQ(sf2_test::fixed_name(sf.body("inst"), sf.body("inst").size() - 22), "EOI");
    EXPECT_EQ(sf2_test::fixed_name(sf.body("shdr"), sf.body("shdr").size() - 46), "EOS");
    EXPECT_EQ(sf.body("pgen").substr(sf.body("pgen").size() - 4), std::string(4, '\0'));
    EXPECT_EQ(sf.body("igen").substr(sf.body("igen").size() - 4), std::string(4, '\0'));

    std::set<std::tuple<int, int, std::string>> presets;
    for (const auto& preset : sf.presets) {
        presets.insert({preset.bank, preset.program, preset.name});
    }
    const std::set<std::tuple<int, int, std::string>> expected{
        {0, 0, "Acoustic Grand Piano"}, {0, 16, "Drawbar Organ"},     {0, 24, "Ac. Guitar (nylon)"},
        {0, 33, "El. Bass (finger)"},   {0, 48, "String Ensemble 1"}, {0, 61, "Brass Section"},
        {0, 89, "Pad 2 (warm)"},        {128, 0, "Standard"}};
    EXPECT_EQ(presets, expected);
}

// Every preset has four layer zones, each naming its own instrument; across the four
// instruments each covered key has exactly one zone per layer, each zone its own sample.
// Drum keys 35..81 are one-shot, pitched zones loop.
TEST(SoundFontFormat, FourLayersCoverEveryKeyWithOwnSamples) {
    const SoundFont& sf = small_font();
    for (const auto& preset : sf.presets) {
        SCOPED_TRACE(preset.name);
        ASSERT_EQ(preset.zones.size(), 4u);
        std::set<int> instruments, samples;
        std::array<int, 128> zones_per_key{};
        for (const auto& layer : preset.zones) {
            ASSERT_FALSE(layer.generators.empty());
            ASSERT_EQ(layer.generators.back().op, INSTRUMENT);
            const int instrument = layer.generators.back().amount;
            instruments.insert(instrument);
            for (const auto& zone : sf.instruments.at(instrument).zones) {
                ASSERT_EQ(zone.generators.front().op, KEY_RANGE);
                ASSERT_EQ(zone.generators.back().op, SAMPLE_ID);
                samples.insert(zone.generators.back().amount);
                for (int key = zone.generators.front().low; key <= zone.generators.front().high;
                     ++key) {
                    ++zones_per_key[key];
                }
                const auto* modes = find(zone, SAMPLE_MODES);
                ASSERT_NE(modes, nullptr);
                EXPECT_EQ(modes->amount, preset.bank == 128 ? 0 : 1);
            }
        }
        EXPECT_EQ(instruments.size(), 4u);
        for (int key = 0; key < 128; ++key) {
            const bool sounds = preset.bank != 128 || (key >= 35 && key <= 81);
            EXPECT_EQ(zones_per_key[key], sounds ? 4 : 0) << "key " << key;
        }
        const std::size_t zone_count = [&] {
            std::size_t count = 0;
            for (int instrument : instruments) {
                count += sf.instruments.at(instrument).zones.size();
            }
            return count;
        }();
        EXPECT_EQ(samples.size(), zone_count);
    }
}

// The workload re-strikes 0.29 s after All Sound Off; the release must be over by then.
TEST(SoundFontFormat, EveryReleaseIsAtMostAFifthOfASecond) {
    const SoundFont& sf = small_font();
    for (const auto& preset : sf.presets) {
        for (const auto& zone : preset.zones) {
            EXPECT_EQ(find(zone, RELEASE_VOL_ENV), nullptr) << preset.name;
        }
    }
    for (const auto& instrument : sf.instruments) {
        for (const auto& zone : instrument.zones) {
            const auto* release = find(zone, RELEASE_VOL_ENV);
            ASSERT_NE(release, nullptr) << instrument.name;
            EXPECT_LE(std::pow(2.0, release->amount / 1200.0), 0.2) << instrument.name;
        }
    }
}

// Samples lie inside the data, each followed by at least 46 zero points; loops have 8
// valid points on either side and at least 32 inside; pitched loops join seamlessly; and
// every sample is real sound, neither silent nor constant.
TEST(SoundFontFormat, SamplesFollowTheFormatAndHoldSound) {
    const SoundFont& sf = small_font();
    const std::uint32_t points = static_cast<std::uint32_t>(sf.body("smpl").size() / 2);
    std::set<int> looped;
    for (const auto& instrument : sf.instruments) {
        for (const auto& zone : instrument.zones) {
            if (find(zone, SAMPLE_MODES)->amount == 1) {
                looped.insert(zone.generators.back().amount);
            }
        }
    }
    for (std::size_t s = 0; s < sf.samples.size(); ++s) {
        const auto& sample = sf.samples[s];
        SCOPED_TRACE(sample.name);
        const std::uint32_t next = s + 1 < sf.samples.size() ? sf.samples[s + 1].start : points;
        ASSERT_LT(sample.start, sample.end);
        ASSERT_LE(sample.end + 46, next);
        for (std::uint32_t p = sample.end; p < next; ++p) {
            ASSERT_EQ(sf.point(p), 0) << "padding point " << p;
        }
        EXPECT_EQ(sample.rate, 44100u);
        EXPECT_LE(sample.start + 8, sample.loop_start);
        EXPECT_LE(sample.loop_start + 32, sample.loop_end);
        EXPECT_LE(sample.loop_end + 8, sample.end);
        if (looped.count(int(s))) {
            EXPECT_EQ(sf.point(sample.loop_start), sf.point(sample.loop_end));
            EXPECT_EQ(sf.point(sample.loop_start + 1), sf.point(sample.loop_end + 1));
        }
        int peak = 0;
        std::set<int> values;
        for (std::uint32_t p = sample.start; p < sample.end; ++p) {
            peak = std::max(peak, std::abs(int(sf.point(p))));
            if (values.size() < 64) {
                values.insert(sf.point(p));
            }
        }
        EXPECT_GT(peak, 3000);
        EXPECT_GE(values.size(), 64u);
    }
}

// The same size always gives the same bytes: a fresh generation equals the test suite's.
TEST(SoundFontFormat, SameSizeGivesSameBytes) {
    test_support::TempFolder folder("veltric-sf-same");
    const auto path = folder / "again.sf2";
    soundfont::write_soundfont(soundfont::plan_soundfont(4), path);
    EXPECT_TRUE(test_support::read_file(path) == test_support::read_file(VELTRIC_TEST_SOUNDFONT));
}

// The sample data is exactly the requested size, so the file is just above it, and the
// spare room makes samples longer rather than adding silence at the end.
TEST(SoundFontFormat, SizeGoesIntoLongerSamples) {
    const soundfont::SoundFontPlan small = soundfont::plan_soundfont(4);
    const soundfont::SoundFontPlan large = soundfont::plan_soundfont(512);
    const std::uint64_t size = soundfont::file_size_of(large);
    EXPECT_GT(size, 512ull << 20);
    EXPECT_LT(size, 513ull << 20);
    ASSERT_EQ(small.samples.size(), large.samples.size());
    for (std::size_t s = 0; s < small.samples.size(); ++s) {
        EXPECT_GT(large.samples[s].length, 50 * small.samples[s].length) << large.samples[s].name;
    }
    EXPECT_LE(large.samples.back().padding, 46u + large.samples.size());
}

} // namespace
