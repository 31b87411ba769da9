// Linux: the callback notes the scheduling of the thread that makes its first call, and only
// that one. A thread may lower itself to SCHED_IDLE without privileges, which tells it apart
// from a normal one.

#include "diagnostic_core/callback_recorder.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <thread>

namespace diagnostic {
namespace {

int silent_process(fluid_synth_t*, int, int, float*[], int, float*[]) {
    return 0;
}

// One callback from a new thread running under `policy`.
void call_from_thread(CallbackRecorder& recorder, int policy) {
    std::thread([&] {
        const sched_param param{0};
        ASSERT_EQ(sched_setscheduler(0, policy, &param), 0);
        std::array<float, 64> left{}, right{};
        std::array<float*, 2> out = {left.data(), right.data()};
        CallbackRecorder::callback(&recorder, 64, 0, nullptr, 2, out.data());
    }).join();
}

TEST(AudioThreadScheduling, NotedOnTheFirstCallAfterEachArming) {
    CallbackRecorder recorder(&silent_process, nullptr, 16);
    recorder.arm(platform::monotonic_seconds() + 60.0); // every call falls in the warm-up
    EXPECT_FALSE(recorder.audio_thread_scheduling());

    call_from_thread(recorder, SCHED_IDLE);
    call_from_thread(recorder, SCHED_OTHER); // later calls change nothing
    auto noted = recorder.audio_thread_scheduling();
    ASSERT_TRUE(noted);
    EXPECT_TRUE(noted->known);
    EXPECT_FALSE(noted->realtime);
    EXPECT_EQ(noted->policy, SCHED_IDLE);

    // A new trial's driver has a new thread.
    recorder.arm(platform::monotonic_seconds() - 1.0);
    EXPECT_FALSE(recorder.audio_thread_scheduling());
    call_from_thread(recorder, SCHED_OTHER);
    noted = recorder.audio_thread_scheduling();
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->policy, SCHED_OTHER);
}

} // namespace
} // namespace diagnostic
