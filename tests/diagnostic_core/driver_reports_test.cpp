// The library's own error log, taken while a live driver is open, as callback errors: logged
// through the real library's fluid_log, as its PulseAudio thread does when the server goes.

#include "diagnostic_core/driver_reports.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace diagnostic {
namespace {

// The library's levels.
constexpr int FLUID_PANIC = 0;
constexpr int FLUID_ERR = 1;
constexpr int FLUID_WARN = 2;

using LogFn = int(int level, const char* format, ...);

class DriverReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = VELTRIC_BUILD_ROOT;
        const fluid_engine::FluidSequencerEngine engine(root, std::vector<int>{64});
        api_ = fluid_engine::load_api(engine.library_path());
        log_ = fluid_engine::bind_entry_point<LogFn>(*api_, "fluid_log");
    }
    void log(int level, const std::string& text) { log_(level, "%s", text.c_str()); }

    fluid_engine::FluidApiPtr api_;
    LogFn* log_ = nullptr;
};

TEST_F(DriverReportsTest, KeepsErrorsLoggedWhileOpenAfterTheCallbacksOwn) {
    DriverReports reports(*api_);
    log(FLUID_ERR, "before the driver");
    reports.open();
    log(FLUID_ERR, "Error writing to PulseAudio connection: Connection terminated");
    log(FLUID_WARN, "a warning is no failure");
    log(FLUID_PANIC, "panic");
    reports.close();
    log(FLUID_ERR, "after the driver");

    TrialMeasurements m;
    m.callback_errors = {"render"};
    reports.collect(m);
    EXPECT_EQ(m.callback_errors,
              (std::vector<std::string>{"render",
                                        "Error writing to PulseAudio connection: Connection "
                                        "terminated",
                                        "panic"}));
    EXPECT_EQ(m.untold_callback_errors, 0u);

    // The next window starts empty.
    reports.open();
    reports.close();
    TrialMeasurements next;
    reports.collect(next);
    EXPECT_TRUE(next.callback_errors.empty());
}

TEST_F(DriverReportsTest, ErrorsBeyondTheKeptFiveAreCounted) {
    DriverReports reports(*api_);
    reports.open();
    for (int i = 0; i < 8; ++i) {
        log(FLUID_ERR, "error " + std::to_string(i));
    }
    reports.close();
    TrialMeasurements m;
    m.callback_errors = {"render", "render"};
    reports.collect(m);
    EXPECT_EQ(m.callback_errors,
              (std::vector<std::string>{"render", "render", "error 0", "error 1", "error 2"}));
    EXPECT_EQ(m.untold_callback_errors, 5u);
}

// Only a failed write to the server connection, reported while the driver is open, means the
// output went away; other errors of the library are the trial's own failure.
TEST_F(DriverReportsTest, TheOutputIsLostOnlyWhenTheDriversWriteFailed) {
    struct Case {
        const char* name;
        bool while_open;
        const char* text;
        bool lost;
    };
    for (const Case& c : {
             Case{"terminated", true,
                  "Error writing to PulseAudio connection: Connection terminated", true},
             Case{"stream failed", true, "Error writing to PulseAudio connection: Bad state", true},
             Case{"other error", true, "Requested a period size of 64, got 128 instead", false},
             Case{"before open", false,
                  "Error writing to PulseAudio connection: Connection terminated", false},
         }) {
        SCOPED_TRACE(c.name);
        DriverReports reports(*api_);
        if (c.while_open) {
            reports.open();
            log(FLUID_ERR, "an earlier error");
            log(FLUID_ERR, c.text);
        } else {
            log(FLUID_ERR, c.text);
            reports.open();
        }
        reports.close();
        EXPECT_EQ(reports.output_lost(), c.lost);
    }
}

// Once the reports are gone, every level they took has the library's own printer again.
TEST_F(DriverReportsTest, GivesTheLogBackWhenDestroyed) {
    using Printer = void (*)(int, const char*, void*);
    auto* const set = api_->fluid_set_log_function;
    const auto printer =
        reinterpret_cast<Printer>(fluid_engine::bind_entry_point<void(int, const char*, void*)>(
            *api_, "fluid_default_log_function"));
    { const DriverReports reports(*api_); }
    for (const int level : {FLUID_PANIC, FLUID_ERR}) {
        const Printer current = set(level, printer, nullptr);
        EXPECT_EQ(current, printer) << "level " << level;
    }
}

} // namespace
} // namespace diagnostic
