/*
 * Keeps the log messages the synthesizer library emits between open and close, and passes each on
 * to the function that handled its level before. A writer claims a slot by raising claimed_, fills
 * it, then sets its ready flag, so no lock is needed and readers can tell a slot that is still
 * being written. The library holds a pointer to the object from constructor to destructor, so it
 * must stay at one address.
 */
#include "diagnostic_core/driver_reports.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace diagnostic {

DriverReports::DriverReports(fluid_engine::FluidApi& api)
    : set_log_function_(api.fluid_set_log_function) {
    for (int level = 0; level < LEVELS; ++level) {
        previous_[static_cast<std::size_t>(level)] =
            set_log_function_(level, &DriverReports::on_log, this);
    }
}

DriverReports::~DriverReports() {
    // The library's default printer takes no data; it is what every level had before.
    for (int level = 0; level < LEVELS; ++level) {
        set_log_function_(level, previous_[static_cast<std::size_t>(level)], nullptr);
    }
}

void DriverReports::open() {
    // The flags are cleared before open_ is released, so a thread that sees it open also sees them
    // cleared.
    for (Slot& slot : slots_) {
        slot.ready.store(false, std::memory_order_relaxed);
    }
    claimed_.store(0, std::memory_order_relaxed);
    open_.store(true, std::memory_order_release);
}

void DriverReports::close() {
    open_.store(false, std::memory_order_release);
}

void DriverReports::on_log(int level, const char* message, void* data) {
    auto* self = static_cast<DriverReports*>(data);
    if (self == nullptr || level < 0 || level >= LEVELS) {
        return;
    }
    self->add(message != nullptr ? message : "");
    // Forwarding happens even while closed or with the slots full, so the hook silences nothing.
    if (self->previous_[static_cast<std::size_t>(level)] != nullptr) {
        self->previous_[static_cast<std::size_t>(level)](level, message, nullptr);
    }
}

void DriverReports::add(const char* message) noexcept {
    if (!open_.load(std::memory_order_acquire)) {
        return;
    }
    const std::size_t index = claimed_.fetch_add(1, std::memory_order_relaxed);
    if (index >= slots_.size()) {
        return; // counted in claimed_, told as an untold error
    }
    Slot& slot = slots_[index];
    std::strncpy(slot.text.data(), message, slot.text.size() - 1);
    slot.text[slot.text.size() - 1] = '\0';
    slot.ready.store(true, std::memory_order_release);
}

bool DriverReports::output_lost() const {
    constexpr std::string_view WRITE_FAILED = "Error writing to PulseAudio connection";
    // claimed_ keeps rising past the last slot, so it is capped before indexing.
    const std::size_t stored = std::min(claimed_.load(std::memory_order_acquire), slots_.size());
    for (std::size_t i = 0; i < stored; ++i) {
        if (slots_[i].ready.load(std::memory_order_acquire) &&
            std::string_view(slots_[i].text.data()).substr(0, WRITE_FAILED.size()) ==
                WRITE_FAILED) {
            return true;
        }
    }
    return false;
}

// Adds to what `into` already holds, so CallbackRecorder::collect has to run first: it assigns
// untold_callback_errors and would wipe the counts made here. With room for 3 more texts and 5
// ready slots, 3 are kept and 2 counted as untold.
void DriverReports::collect(TrialMeasurements& into) const {
    const std::size_t claimed = claimed_.load(std::memory_order_acquire);
    const std::size_t stored = std::min(claimed, slots_.size());
    for (std::size_t i = 0; i < stored; ++i) {
        if (!slots_[i].ready.load(std::memory_order_acquire)) {
            ++into.untold_callback_errors; // claimed by a thread that never finished
        } else if (into.callback_errors.size() < KEPT_CALLBACK_ERRORS) {
            into.callback_errors.emplace_back(slots_[i].text.data());
        } else {
            ++into.untold_callback_errors;
        }
    }
    into.untold_callback_errors += claimed - stored;
}

} // namespace diagnostic
