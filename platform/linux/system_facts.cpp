#include "platform/system_facts.h"

#include "base/errno_error.h"
#include "base/text_file.h"
#include "platform/linux/proc_text.h"

#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

namespace platform {

std::optional<int> logical_processor_count() {
    // Online processors of the system, whatever this process's affinity allows.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(count);
}

std::optional<int> physical_core_count() {
    const auto text = base::read_file("/proc/cpuinfo");
    return text ? proc::cpuinfo_physical_cores(*text) : std::nullopt;
}

MemorySnapshot memory_snapshot() {
    // One read of /proc/meminfo gives both figures at the same instant.
    if (const auto text = base::read_file("/proc/meminfo")) {
        if (const auto snapshot = proc::meminfo_snapshot(*text)) {
            return *snapshot;
        }
    }
    // Without /proc (or MemAvailable, before Linux 3.14) free memory is the closest figure.
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.totalram) * info.mem_unit,
            static_cast<std::uint64_t>(info.freeram) * info.mem_unit};
}

std::string processor_identification() {
    const auto text = base::read_file("/proc/cpuinfo");
    return text ? proc::cpuinfo_model_name(*text) : std::string{};
}

std::optional<std::string> registry_processor_name() {
    return std::nullopt;
}

OsIdentity os_identity() {
    struct utsname names {};
    if (uname(&names) != 0) {
        return {"Linux", "", "", ""};
    }
    return {names.sysname, names.release, names.version, names.machine};
}

std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string platform_line() {
    const OsIdentity os = os_identity();
    // The kernel's version text ("#1 SMP PREEMPT_DYNAMIC ...") holds blanks and dates; the C
    // library's version says more about the platform in one word.
    std::string line = os.system + "-" + os.release + "-" + os.machine;
    line += "-with-glibc";
    line += gnu_get_libc_version();
    return line;
}

FileFacts file_facts(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        base::throw_errno("Cannot examine '" + path.string() + "'", error);
    }
    std::error_code error;
    std::filesystem::path resolved =
        std::filesystem::canonical(std::filesystem::absolute(path), error);
    if (error) {
        throw std::runtime_error("Cannot resolve '" + path.string() + "': " + error.message());
    }
    return {std::move(resolved), static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace platform
