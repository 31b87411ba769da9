// The arithmetic of the key-to-sound measurement: where an onset falls in the monitor's blocks,
// and the figures over the notes.

#include "diagnostic_core/latency_timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using diagnostic::NoteTiming;
using diagnostic::OnsetFinder;

constexpr int RATE = 1000; // a frame a millisecond keeps the arithmetic plain

// `frames` frames of `level`, the first played at `at`.
void feed(OnsetFinder& finder, int frames, float level, double at, double device = 0.0) {
    const std::vector<float> peaks(static_cast<std::size_t>(frames), level);
    finder.add(peaks.data(), peaks.size(), at, device);
}

TEST(LatencyTiming, AnOnsetIsTheFirstLoudFrameAfterEnoughQuietAcrossBlocks) {
    OnsetFinder finder(RATE);
    // Sound before any quiet was heard is no onset: its start is not known.
    feed(finder, 5, 0.5F, 0.0);
    feed(finder, 30, 0.0F, 0.005);
    EXPECT_TRUE(finder.quiet_for(0.03));
    EXPECT_FALSE(finder.quiet_for(0.031));
    // A block whose frames turn loud at its seventh: the onset is placed at that frame.
    std::vector<float> block(10, 0.0F);
    block[7] = 0.2F;
    block[8] = 0.3F;
    finder.add(block.data(), block.size(), 0.035, 0.004);
    const auto onset = finder.first_since(0.0);
    ASSERT_TRUE(onset);
    EXPECT_DOUBLE_EQ(onset->played_at, 0.042);
    EXPECT_DOUBLE_EQ(onset->device_seconds, 0.004);
    EXPECT_FALSE(finder.quiet_for(0.002)); // one quiet frame after the loud ones
    // A level at the threshold is quiet; a gap shorter than the quiet needed is no new onset.
    feed(finder, 10, diagnostic::ONSET_LEVEL, 0.045);
    feed(finder, 1, 0.5F, 0.055);
    EXPECT_FALSE(finder.first_since(0.043));
    feed(finder, 25, 0.0F, 0.056);
    feed(finder, 1, 0.5F, 0.081);
    const auto next = finder.first_since(0.043);
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(next->played_at, 0.081);
}

TEST(LatencyTiming, TheFiguresAreMediansOfEachPartAndTheWholeSpread) {
    // Four notes: the whole 10, 14, 12, 30 ms; ours 2, 3, 4, 5; the device 1 ms each.
    std::vector<NoteTiming> notes;
    const double whole[] = {0.010, 0.014, 0.012, 0.030};
    const double ours[] = {0.002, 0.003, 0.004, 0.005};
    for (int i = 0; i < 4; ++i) {
        const double key = 10.0 * i;
        notes.push_back({key, key + ours[i], key + whole[i], 0.001});
    }
    const auto figure = diagnostic::summarise_latency(notes, 256, 2, diagnostic::THROUGH_MONITOR);
    EXPECT_DOUBLE_EQ(figure.median_ms, 13.0); // even count: the mean of the middle two
    EXPECT_DOUBLE_EQ(figure.min_ms, 10.0);
    EXPECT_DOUBLE_EQ(figure.max_ms, 30.0);
    EXPECT_DOUBLE_EQ(figure.ours_ms, 3.5);
    // The server's part is what is left after ours and the device's: 7, 10, 7, 24 ms.
    EXPECT_DOUBLE_EQ(figure.server_ms, 8.5);
    EXPECT_EQ(figure.device_reported_ms, 1.0);
    EXPECT_EQ(figure.notes, 4);
    EXPECT_EQ(figure.periods, 2);

    // Where the server's figure holds the device's delay there is no device part to report.
    for (NoteTiming& note : notes) {
        note.device_seconds.reset();
    }
    const auto jack =
        diagnostic::summarise_latency(notes, 128, std::nullopt, diagnostic::THROUGH_JACK_PORTS);
    EXPECT_FALSE(jack.device_reported_ms);
    EXPECT_FALSE(jack.periods);
    EXPECT_DOUBLE_EQ(jack.server_ms, 9.5);
}

} // namespace
