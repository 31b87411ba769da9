#pragma once
// Facts about the computer, read only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Logical processors of the whole system (not limited by this process's affinity); absent
// when the system cannot tell.
std::optional<int> logical_processor_count();

// Physical cores; absent when the system cannot tell.
std::optional<int> physical_core_count();

struct MemorySnapshot {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};
// Total and available physical memory from one reading.
MemorySnapshot memory_snapshot();

// The operating system's one-line processor identification, untrimmed; may be empty.
std::string processor_identification();

// The processor's marketing name from the system registry, untrimmed; absent where it cannot
// be read or the system has no registry (always absent on Linux).
std::optional<std::string> registry_processor_name();

struct OsIdentity {
    std::string system;  // "Linux", "Windows"
    std::string release; // "6.1.0-18-amd64", "11"
    std::string version; // the kernel's version text, "10.0.22631"
    std::string machine; // "x86_64", "AMD64"
};
OsIdentity os_identity();

// The computer's network host name; empty when the system cannot give one.
std::string host_name();

// One line describing the platform, parts joined by hyphens, such as
// "Linux-6.1.0-18-amd64-x86_64-with-glibc2.36" or "Windows-11-10.0.22631-SP0".
std::string platform_line();

struct FileFacts {
    std::filesystem::path resolved; // absolute, links resolved
    std::uint64_t size = 0;         // of the file the path finally leads to
    std::int64_t mtime_ns = 0;      // last modification, ns since the Unix epoch
};
// Metadata of `path`, links followed. Throws std::runtime_error whose text names the path and
// gives the system's reason when the file is missing or cannot be examined.
FileFacts file_facts(const std::filesystem::path& path);

} // namespace platform
