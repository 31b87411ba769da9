// What the worker reads of the sound server's answers: PipeWire's latency texts and the
// quantum its graph runs for the worker's stream.

#include "platform/linux/pulse_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::pulse::latency_fraction;
using platform::pulse::smallest_latency;
using platform::pulse::StreamLatency;

TEST(PulseText, LatencyFractionsAreFramesOverARate) {
    const struct {
        const char* text;
        int frames; // 0: none
        int rate;
    } cases[] = {
        {"256/48000", 256, 48000},
        {"1024/44100", 1024, 44100},
        {"0/48000", 0, 0},
        {"256/0", 0, 0},
        {"256", 0, 0},
        {"/48000", 0, 0},
        {"256/", 0, 0},
        {"+256/48000", 0, 0},
        {"256/+48000", 0, 0},
        {"-256/48000", 0, 0},
        {"256/48000x", 0, 0},
        {"1000000/48000", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fraction = latency_fraction(c.text);
        EXPECT_EQ(fraction.has_value(), c.frames != 0);
        if (fraction && c.frames != 0) {
            EXPECT_EQ(fraction->frames, c.frames);
            EXPECT_EQ(fraction->rate, c.rate);
        }
    }
}

// The graph of the worker's sink runs at the smallest request there, in seconds, whatever the
// rates; streams on other sinks and unreadable requests do not count.
TEST(PulseText, TheQuantumIsTheSmallestRequestOnTheWorkersSink) {
    const std::vector<StreamLatency> streams = {
        {1, "100", "1024/44100"}, // the worker's own stream
        {1, "200", "512/48000"},  // 10.7 ms
        {1, "300", "256/22050"},  // 11.6 ms
        {2, "400", "64/48000"},   // another sink
        {1, "500", "fast"},
    };
    EXPECT_EQ(smallest_latency(streams, "100"), std::optional<std::string>("512/48000"));
    EXPECT_EQ(smallest_latency(streams, "400"), std::optional<std::string>("64/48000"));
    EXPECT_EQ(smallest_latency(streams, "999"), std::nullopt) << "the worker plays nowhere";
    EXPECT_EQ(smallest_latency({{1, "100", "fast"}}, "100"), std::nullopt);
    EXPECT_EQ(smallest_latency({}, "100"), std::nullopt);
}

} // namespace
