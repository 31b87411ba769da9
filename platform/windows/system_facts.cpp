/*
 * Collects facts about the machine, each from its own Windows source: processor counts, memory
 * sizes and two descriptions of the processor. The functions share no state and can be called in
 * any order. A source that fails gives an absent, empty or default result instead of an exception.
 */
#include "platform/system_facts.h"

#include "platform/windows/registry.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <iterator>
#include <vector>

namespace platform {

std::optional<int> logical_processor_count() {
    // Every processor group, whatever this process's affinity allows.
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (count == 0) {
        return std::nullopt;
    }
    return static_cast<int>(count);
}

std::optional<int> physical_core_count() {
    DWORD size = 0;
    // Without a buffer the call is expected to fail with ERROR_INSUFFICIENT_BUFFER and to store
    // the needed bytes in size. Any other outcome leaves nothing to allocate for.
    GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> buffer(size);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationProcessorCore, first, &size)) {
        return std::nullopt;
    }
    // One record of varying size per physical core.
    int cores = 0;
    for (DWORD offset = 0; offset < size;) {
        const auto* record =
            reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(&buffer[offset]);
        // A record of size zero would leave the offset in place and the loop would never end.
        if (record->Size == 0) {
            break;
        }
        if (record->Relationship == RelationProcessorCore) {
            ++cores;
        }
        // The record's own size leads to the next one: two records of 48 bytes start at 0 and 48,
        // and offset 96 ends the loop.
        offset += record->Size;
    }
    if (cores == 0) {
        return std::nullopt;
    }
    return cores;
}

MemorySnapshot memory_snapshot() {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return {};
    }
    return {status.ullTotalPhys, status.ullAvailPhys};
}

std::string processor_identification() {
    // The system's own one-line identification, such as
    // "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel".
    wchar_t text[256] = {};
    const DWORD length =
        GetEnvironmentVariableW(L"PROCESSOR_IDENTIFIER", text, static_cast<DWORD>(std::size(text)));
    // If the text does not fit, the call returns the room it needs instead of a length, so a
    // result of 256 or more means there is no usable text.
    if (length == 0 || length >= std::size(text)) {
        return {};
    }
    return win::to_utf8({text, length});
}

std::optional<std::string> registry_processor_name() {
    const auto key = win::RegistryKey::open(HKEY_LOCAL_MACHINE,
                                            L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
    const auto name = key ? key->string_value(L"ProcessorNameString") : std::nullopt;
    if (!name) {
        return std::nullopt;
    }
    return win::to_utf8(*name);
}

} // namespace platform
