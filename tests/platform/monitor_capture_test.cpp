// Listening to an output on the private sound server: a sink that is not there has no monitor,
// a server that does not answer in time refuses, and the null sink's monitor hands back timed
// blocks of its (silent) mix.

#include "platform/clock.h"
#include "platform/monitor_capture.h"

#include <gtest/gtest.h>

namespace {

using platform::MonitorCapture;
using platform::MonitorUnavailable;

std::string refusal(const std::string& sink, double deadline) {
    try {
        MonitorCapture::open(sink, deadline);
    } catch (const MonitorUnavailable& unavailable) {
        return unavailable.what();
    }
    return "";
}

TEST(MonitorCapture, WithoutAMonitorOrAnAnswerInTimeItSaysWhyItCannotListen) {
    const double soon = platform::monotonic_seconds() + 10.0;
    EXPECT_EQ(refusal("veltric_no_such_sink", soon), platform::MONITOR_MISSING);
    EXPECT_EQ(refusal("veltric_null", platform::monotonic_seconds() - 1.0),
              platform::MONITOR_REFUSED);
}

TEST(MonitorCapture, TheNullSinksMonitorHandsBackTimedBlocks) {
    const auto monitor = MonitorCapture::open("veltric_null", platform::monotonic_seconds() + 10.0);
    ASSERT_GT(monitor->sample_rate(), 0);
    std::size_t frames = 0;
    double first = 0.0;
    double last = 0.0;
    const double start = platform::monotonic_seconds();
    ASSERT_TRUE(monitor->read_until(start + 0.5, [&](const platform::MonitorBlock& block) {
        EXPECT_GE(block.device_seconds, 0.0);
        if (frames == 0) {
            first = block.first_played_at;
        }
        last = block.first_played_at + static_cast<double>(block.frames) / monitor->sample_rate();
        frames += block.frames;
    }));
    // The blocks follow one another on the clock as their frames say, within the stream's
    // own timing estimate.
    ASSERT_GT(frames, 0U);
    EXPECT_NEAR(last - first, static_cast<double>(frames) / monitor->sample_rate(), 0.05);
}

} // namespace
