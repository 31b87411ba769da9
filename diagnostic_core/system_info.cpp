/*
 * Turns readings of the platform layer into two plain records, one for the computer and one for
 * the run. Neither capture_system_info nor context_for needs the other to have run, and the choice
 * of processor name sits in a function of its own that works on its arguments alone.
 */
#include "diagnostic_core/system_info.h"

#include "base/trim.h"
#include "fluid_sequencer_engine/engine_limits.h"
#include "platform/clock.h"
#include "platform/system_facts.h"

namespace diagnostic {
namespace {

// The version of the test procedure.
constexpr int TEST_VERSION = 1;

} // namespace

std::string cpu_model_from(const std::optional<std::string>& registry_name,
                           const std::string& os_identification) {
    if (registry_name) {
        return base::trim_white(*registry_name);
    }
    // Unlike the registry name this is not trimmed, so a single space is returned as it is and
    // does not give the fixed text.
    return os_identification.empty() ? "Unknown processor" : os_identification;
}

SystemInfo capture_system_info() {
    const std::string cpu_model =
        cpu_model_from(platform::registry_processor_name(), platform::processor_identification());
    // One snapshot supplies both the total and the available bytes, so the two figures belong
    // together.
    const platform::MemorySnapshot memory = platform::memory_snapshot();
    const platform::OsIdentity os = platform::os_identity();

    SystemInfo info;
    info.cpu_model = cpu_model;
    info.physical_cores = platform::physical_core_count();
    info.logical_processors = platform::logical_processor_count();
    info.ram_total_bytes = memory.total_bytes;
    info.ram_available_bytes = memory.available_bytes;
    info.os = os.system + " " + os.release;
    info.os_build = os.version;
    info.architecture = os.machine;
    info.captured_at = platform::wall_seconds();
    return info;
}

RunContext context_for(const std::filesystem::path& /*root*/,
                       const std::filesystem::path& soundfont, const std::string& device) {
    // Read before the record is built, so a failure here leaves no half-filled context.
    const platform::FileFacts file = platform::file_facts(soundfont);

    RunContext context;
    context.computer = platform::host_name();
    context.system = platform::platform_line();
    // The resolved path is recorded, which may differ from the argument's spelling.
    context.soundfont = file.resolved.string();
    context.soundfont_size = file.size;
    context.soundfont_mtime_ns = file.mtime_ns;
    context.device = device;
    context.sample_rate = fluid_engine::SAMPLE_RATE; // every trial's
    context.test_version = TEST_VERSION;
    return context;
}

} // namespace diagnostic
