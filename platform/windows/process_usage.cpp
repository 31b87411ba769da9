#include "platform/process_usage.h"

#include "platform/clock.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform {
namespace {

double filetime_seconds(const FILETIME& time) {
    ULARGE_INTEGER ticks{};
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) / 1e7; // 100 ns ticks
}

// Calls `visit` with every entry of the system's process list; nothing when it cannot be taken.
template <typename Visit> void for_each_process(Visit visit) {
    const HANDLE list = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (list == INVALID_HANDLE_VALUE) {
        return;
    }
    const win::UniqueHandle owned_list(list);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(list, &entry); more; more = Process32NextW(list, &entry)) {
        visit(entry);
    }
}

} // namespace

bool is_sound_system(const std::string& name) {
    // The Windows audio engine's own process, which mixes every program's sound.
    return name == "audiodg.exe" || name == "AUDIODG.EXE";
}

std::set<ProcessId> own_processes() {
    const DWORD self = GetCurrentProcessId();
    std::set<ProcessId> own{static_cast<ProcessId>(self)};
    // Windows keeps no parent link but the one in the process list.
    for_each_process([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID == self && entry.th32ParentProcessID != 0) {
            own.insert(static_cast<ProcessId>(entry.th32ParentProcessID));
        }
    });
    return own;
}

UsageSnapshot usage_snapshot() {
    UsageSnapshot snapshot;
    snapshot.taken_at = monotonic_seconds();
    FILETIME idle{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetSystemTimes(&idle, &kernel, &user)) {
        // Kernel time includes idle time; Windows counts no steal.
        snapshot.machine = MachineTimes{filetime_seconds(kernel) + filetime_seconds(user),
                                        filetime_seconds(idle), std::nullopt};
    }

    for_each_process([&](const PROCESSENTRY32W& entry) {
        // Id 0 is the idle process: its time is the machine's idle time, not a program's.
        if (entry.th32ProcessID == 0) {
            return;
        }
        // The limited right is granted for most processes of other users too; protected ones
        // and those that ended since the listing are left out.
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            return;
        }
        const win::UniqueHandle owned_process(process);
        FILETIME created{};
        FILETIME exited{};
        FILETIME kernel_time{};
        FILETIME user_time{};
        if (!GetProcessTimes(process, &created, &exited, &kernel_time, &user_time)) {
            return;
        }
        snapshot.processes.push_back({static_cast<ProcessId>(entry.th32ProcessID),
                                      win::to_utf8(entry.szExeFile),
                                      filetime_seconds(kernel_time) + filetime_seconds(user_time)});
    });
    return snapshot;
}

} // namespace platform
