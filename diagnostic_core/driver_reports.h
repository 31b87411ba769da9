#pragma once
// What the synthesizer library reports while a live driver exists. When the sound server
// goes away, FluidSynth's PulseAudio thread logs "Error writing to PulseAudio connection: ..."
// and ends without calling back again: the trial's callbacks simply stop, which no timing
// rule notices. The errors the library logs while the driver is open therefore count as
// callback errors, in the library's own words, and fail the trial.
//
// Threads: the library logs from the driver's thread or from the main thread. The main
// thread opens the window before creating the driver and closes it after deleting the driver
// (which joins the driver's thread); while it is open, a logging thread claims a slot with one
// atomic increment, copies the text into it and publishes it with a release store, never
// locking or allocating. The main thread reads the slots only after closing.

#include "diagnostic_core/trial_stats.h"
#include "fluid_sequencer_engine/fluid_api.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace diagnostic {

class DriverReports {
public:
    // Takes over the library's error and panic logging until destroyed; the library's own
    // printing to the standard error goes on as before. One instance at a time.
    explicit DriverReports(fluid_engine::FluidApi& api);
    ~DriverReports();
    DriverReports(const DriverReports&) = delete;
    DriverReports& operator=(const DriverReports&) = delete;

    // Main thread, just before the live driver is created: forgets earlier reports.
    void open();
    // Main thread, after the live driver has been deleted.
    void close();
    // Main thread, after close: appends the reports to the callback errors, after the
    // callback's own (which came first: the driver stops calling back when it reports).
    void collect(TrialMeasurements& into) const;
    // Main thread, after close: whether the driver reported that its sound server connection
    // is gone. FluidSynth's PulseAudio thread reports a failed write only when the connection
    // or its stream has died (the server ended, restarted or dropped the stream) and then ends
    // for good, so the output went away: no fault of the computer under test.
    bool output_lost() const;
    // Any thread, while open: how many reports came since open (a soak ends its run on the
    // first, as a trial's callbacks would have stopped).
    std::size_t count() const { return claimed_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t TEXT_BYTES = 160;
    using LogFunction = fluid_engine::LOG_FUNCTION;
    // FLUID_PANIC and FLUID_ERR, the levels kept.
    static constexpr int LEVELS = 2;

    struct Slot {
        std::atomic<bool> ready{false};
        std::array<char, TEXT_BYTES> text{};
    };

    static void on_log(int level, const char* message, void* data);
    void add(const char* message) noexcept;

    fluid_engine::fluid_set_log_function_fn* set_log_function_;
    std::array<LogFunction, LEVELS> previous_{};
    std::atomic<bool> open_{false};
    std::atomic<std::size_t> claimed_{0};
    std::array<Slot, KEPT_CALLBACK_ERRORS> slots_;
};

} // namespace diagnostic
