#pragma once
// Every way out of a worker run once the timer resolution has been asked for: stop the engine
// (which also deletes a live driver still open) and give the resolution back if granted.

#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/process_control.h"

namespace diagnostic {

class EngineTeardown {
public:
    EngineTeardown(fluid_engine::FluidSequencerEngine& engine, bool timer_granted)
        : engine_(engine), timer_granted_(timer_granted) {}
    EngineTeardown(const EngineTeardown&) = delete;
    EngineTeardown& operator=(const EngineTeardown&) = delete;
    ~EngineTeardown() { run(); }

    void run() noexcept {
        if (done_) {
            return;
        }
        done_ = true;
        try {
            engine_.stop();
        } catch (...) {
            // stop reports nothing of its own; the run's own outcome stands.
        }
        if (timer_granted_) {
            platform::release_timer_resolution();
        }
    }

private:
    fluid_engine::FluidSequencerEngine& engine_;
    bool timer_granted_;
    bool done_ = false;
};

} // namespace diagnostic
