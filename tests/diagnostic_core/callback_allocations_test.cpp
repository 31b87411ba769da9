// The recorded callbacks, the check's and the soak's, never allocate, in any of their ways
// through: the warm-up (whose first call notes the thread's scheduling), a recorded render, a
// failed render (past the kept error texts), unusable buffers and a full sample store or ring.

#include "allocation_count.h"
#include "diagnostic_core/callback_recorder.h"
#include "diagnostic_core/soak_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace diagnostic {
namespace {

double now = 0.0;
double test_clock() {
    return now;
}

int render_result = 0;
int fake_process(fluid_synth_t*, int frames, int, float*[], int nout, float* out[]) {
    for (int i = 0; i < nout; ++i) {
        for (int f = 0; f < frames; ++f) {
            out[i][f] = 0.5f;
        }
    }
    return render_result;
}

TEST(CallbackAllocations, TheCounterSeesAnAllocation) {
    const test_support::AllocationCount allocations;
    const auto value = std::make_unique<int>(1);
    EXPECT_EQ(allocations.count(), 1u);
}

TEST(CallbackAllocations, NoneOnAnyWayThroughTheCallback) {
    std::array<float, 256> left{}, right{};
    std::array<float*, 2> out{left.data(), right.data()};
    const auto call = [&](CallbackRecorder& r, float** buffers) {
        return CallbackRecorder::callback(&r, 256, 0, nullptr, 2, buffers);
    };
    const struct {
        const char* name;
        double start; // the first call's instant; the recorder is armed at 100 s
        int result;   // what the render returns
        bool usable;  // output buffers given
        int calls;
    } ways[] = {
        {"warm_up", 99.0, 0, true, 3},
        {"recorded", 100.0, 0, true, 3},
        {"failed_renders_past_the_kept_texts", 100.0, -1, true, 8},
        {"unusable_buffers", 100.0, 0, false, 8},
        {"store_full", 100.0, 0, true, 8},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Made before counting: the recorder allocates its store here, never later.
        CallbackRecorder recorder(&fake_process, nullptr, 4, &test_clock);
        recorder.arm(100.0);
        render_result = way.result;
        now = way.start;
        const test_support::AllocationCount allocations;
        for (int i = 0; i < way.calls; ++i) {
            call(recorder, way.usable ? out.data() : nullptr);
            now += 0.005;
        }
        EXPECT_EQ(allocations.count(), 0u);
    }
}

std::uint32_t frame_time = 0;
std::uint32_t test_frame_clock(const void*) noexcept {
    return frame_time += 256;
}

TEST(CallbackAllocations, NoneOnAnyWayThroughTheSoakCallback) {
    std::array<float, 256> left{}, right{};
    std::array<float*, 2> out{left.data(), right.data()};
    const struct {
        const char* name;
        double start; // the first call's instant; the recorder is armed at 100 s
        int result;
        bool usable;
        bool frame_clock; // the server tells its frame clock (JACK)
        int calls;
    } ways[] = {
        {"warm_up", 99.0, 0, true, false, 3},
        {"recorded", 100.0, 0, true, false, 3},
        {"recorded_on_the_frame_clock", 100.0, 0, true, true, 3},
        {"failed_renders", 100.0, -1, true, false, 3},
        {"unusable_buffers", 100.0, 0, false, false, 3},
        {"ring_full", 100.0, 0, true, true, static_cast<int>(SoakRecorder::RING_SIZE) + 3},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Made before counting: the ring is part of the recorder.
        const auto recorder = std::make_unique<SoakRecorder>(&fake_process, nullptr, &test_clock);
        recorder->arm(100.0);
        if (way.frame_clock) {
            recorder->use_frame_clock(&test_frame_clock, nullptr);
        }
        render_result = way.result;
        now = way.start;
        const test_support::AllocationCount allocations;
        for (int i = 0; i < way.calls; ++i) {
            SoakRecorder::callback(recorder.get(), 256, 0, nullptr, 2,
                                   way.usable ? out.data() : nullptr);
            now += 0.005;
        }
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_EQ(recorder->calls(), static_cast<std::uint64_t>(way.calls));
    }
}

} // namespace
} // namespace diagnostic
