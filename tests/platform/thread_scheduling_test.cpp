// Linux: what the scheduling query says about a thread under each policy. Realtime policies
// need root (or an rtprio limit); without it those rows are skipped, the others still run.

#include "platform/thread_scheduling.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <thread>

namespace {

TEST(ThreadScheduling, EveryPolicyOfTheCallingThread) {
    const struct {
        const char* name;
        int policy;
        int priority;
        bool realtime;
    } cases[] = {
        {"other", SCHED_OTHER, 0, false},
        {"batch", SCHED_BATCH, 0, false},
        {"idle", SCHED_IDLE, 0, false},
        {"fifo", SCHED_FIFO, 10, true},
        {"rr", SCHED_RR, 20, true},
        // rtkit grants this form: the flag travels with the policy number.
        {"rr reset on fork", SCHED_RR | SCHED_RESET_ON_FORK, 5, true},
    };
    int not_permitted = 0;
    for (const auto& c : cases) {
        // A thread of its own: a policy once lowered cannot always be raised again.
        std::thread([&] {
            const sched_param param{c.priority};
            if (sched_setscheduler(0, c.policy, &param) != 0) {
                ASSERT_EQ(errno, EPERM) << c.name;
                ++not_permitted;
                return;
            }
            const platform::ThreadScheduling s = platform::current_thread_scheduling();
            EXPECT_TRUE(s.known) << c.name;
            EXPECT_EQ(s.realtime, c.realtime) << c.name;
            EXPECT_EQ(s.policy, c.policy) << c.name;
            EXPECT_EQ(s.priority, c.priority) << c.name;
        }).join();
    }
    if (not_permitted > 0) {
        GTEST_SKIP() << not_permitted << " realtime policies not permitted for this user";
    }
}

} // namespace
