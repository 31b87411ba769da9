// The recorded callback never allocates, in any of its ways through: the warm-up (whose first
// call notes the thread's scheduling), a recorded render, a failed render past the kept error
// texts, unusable buffers and a full sample store.

#include "allocation_count.h"
#include "diagnostic_core/callback_recorder.h"

#include <gtest/gtest.h>

#include <array>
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

} // namespace
} // namespace diagnostic
