// The live callback without a driver: called directly, with a stand-in for
// fluid_synth_process and a clock the test sets, to see what it records, what it leaves out
// during the warm-up and what it hands back to the device.

#include "diagnostic_core/callback_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace diagnostic {
namespace {

// The recorder's clock: seconds as the test sets them; a render takes `render_seconds`.
// Every instant and step is a binary fraction, so differences come out exact.
double now = 0.0;
double test_clock() {
    return now;
}

struct FakeRender {
    int result = 0;
    bool throw_instead = false;
    int calls = 0;
    int nfx = -1;
    float** fx = nullptr;
    float** out = nullptr;
    double render_seconds = 0.0;
};
FakeRender fake;

int fake_process(fluid_synth_t*, int frames, int nfx, float* fx[], int nout, float* out[]) {
    ++fake.calls;
    now += fake.render_seconds;
    fake.nfx = nfx;
    fake.fx = fx;
    fake.out = out;
    if (fake.throw_instead) {
        throw std::runtime_error("renderer broke");
    }
    for (int i = 0; i < nout; ++i) {
        for (int f = 0; f < frames; ++f) {
            out[i][f] = 0.5f; // audible output that must not reach the device
        }
    }
    return fake.result;
}

struct Device {
    std::vector<float> left, right;
    std::array<float*, 2> out;
    explicit Device(int frames) : left(frames, 9.0f), right(frames, 9.0f) {
        out = {left.data(), right.data()};
    }
    int call(CallbackRecorder& r, int frames) {
        return CallbackRecorder::callback(&r, frames, 0, nullptr, 2, out.data());
    }
    bool silent() const {
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left[i] != 0.0f || right[i] != 0.0f) {
                return false;
            }
        }
        return true;
    }
};

class CallbackRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = {};
        now = 100.0;
    }
    // Armed at 100 s: every call of a test that does not move the clock back is recorded.
    static CallbackRecorder armed(std::size_t capacity, double ready_instant = 100.0) {
        CallbackRecorder r(&fake_process, nullptr, capacity, &test_clock);
        r.arm(ready_instant);
        return r;
    }
};

TEST_F(CallbackRecorderTest, RendersIntoTheOutputBuffersAndHandsSilenceToTheDevice) {
    CallbackRecorder r = armed(16);
    fake.render_seconds = 0.125;
    Device device(256);
    EXPECT_EQ(device.call(r, 256), 0);
    EXPECT_TRUE(device.silent());
    EXPECT_EQ(fake.nfx, 2);
    EXPECT_EQ(fake.fx, device.out.data()); // effects mixed into the same buffers
    EXPECT_EQ(fake.out, device.out.data());

    TrialMeasurements m;
    r.collect(m);
    ASSERT_EQ(m.callbacks.size(), 1u);
    EXPECT_EQ(m.callbacks[0].frames, 256);
    EXPECT_FALSE(m.callbacks[0].has_previous);
    EXPECT_EQ(m.callbacks[0].duration, 0.125); // the render, timed around it
    EXPECT_TRUE(m.callback_errors.empty());
}

TEST_F(CallbackRecorderTest, WarmUpLeavesNoTraceButItsLastCallStartsTheFirstGap) {
    CallbackRecorder r = armed(16, 100.0);
    Device warm(128), live(256);
    fake.result = -7; // a render failure during the warm-up is not recorded
    now = 99.0;
    EXPECT_EQ(warm.call(r, 128), -7);
    EXPECT_TRUE(warm.silent());
    now = 99.75;
    EXPECT_EQ(warm.call(r, 64), -7);
    now = 100.0; // a call starting at the ready instant is the first one measured
    EXPECT_EQ(live.call(r, 256), -7); // and its failure is
    fake.result = 0;
    now = 100.5;
    EXPECT_EQ(live.call(r, 256), 0);

    TrialMeasurements m;
    r.collect(m);
    ASSERT_EQ(m.callbacks.size(), 2u);
    EXPECT_TRUE(m.callbacks[0].has_previous);
    EXPECT_EQ(m.callbacks[0].previous_frames, 64);
    EXPECT_EQ(m.callbacks[0].gap, 0.25); // from the last warm-up call's start
    EXPECT_EQ(m.callbacks[1].previous_frames, 256);
    EXPECT_EQ(m.callbacks[1].gap, 0.5);
    EXPECT_EQ(m.callback_errors, std::vector<std::string>{"render"});
}

TEST_F(CallbackRecorderTest, AFailureIsRecordedEvenInTheWarmUpAndReturnsSilence) {
    CallbackRecorder r = armed(16, 160.0);
    fake.throw_instead = true;
    Device device(64);
    EXPECT_EQ(device.call(r, 64), -1);
    EXPECT_TRUE(device.silent());
    EXPECT_EQ(CallbackRecorder::callback(&r, 64, 0, nullptr, 2, nullptr), -1);

    TrialMeasurements m;
    r.collect(m);
    EXPECT_TRUE(m.callbacks.empty());
    EXPECT_EQ(m.callback_errors,
              (std::vector<std::string>{"renderer broke", "unusable output buffers"}));
}

TEST_F(CallbackRecorderTest, KeepsFiveErrorTextsAndCountsTheRest) {
    CallbackRecorder r = armed(16);
    fake.result = -1;
    Device device(64);
    for (int i = 0; i < 7; ++i) {
        device.call(r, 64);
    }
    TrialMeasurements m;
    r.collect(m);
    EXPECT_EQ(m.callback_errors.size(), 5u);
    EXPECT_EQ(m.untold_callback_errors, 2u);
    EXPECT_EQ(m.callbacks.size(), 7u);
}

TEST_F(CallbackRecorderTest, ABusierDriverThanReservedForIsCountedNotStored) {
    CallbackRecorder r = armed(2);
    Device device(64);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(device.call(r, 64), 0);
        EXPECT_TRUE(device.silent());
    }
    TrialMeasurements m;
    r.collect(m);
    EXPECT_EQ(m.callbacks.size(), 2u);
    EXPECT_EQ(m.unsampled_callbacks, 3u);
    EXPECT_EQ(m.callback_errors, std::vector<std::string>{"callback sample store full"});
}

TEST(CallbackCapacity, ExceedsTheLongestLivePhaseAtTheSmallestBuffer) {
    // 8 s of live phase plus a 0.25 s overrun, at 44100 / 64 callbacks a second.
    EXPECT_GT(callback_capacity(8.0, 0.25), static_cast<std::size_t>(8.25 * RATE / 64));
}

} // namespace
} // namespace diagnostic
