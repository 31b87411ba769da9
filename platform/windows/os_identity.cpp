/*
 * Builds the Windows identity texts from fresh system queries, with nothing cached between calls.
 * The version structure feeds both the release and the version text, and platform_line joins those
 * with the service pack number from a second version query. A query that fails leaves empty text.
 */
#include "platform/system_facts.h"

#include "platform/windows/wide_text.h"

#include <iterator>
#include <windows.h>

namespace platform {
namespace {

// ntdll's RtlGetVersion tells the true version; GetVersionExW answers what the program's
// manifest claims to support, which is Windows 8 for a program without one.
OSVERSIONINFOEXW windows_version() {
    OSVERSIONINFOEXW info{};
    // Must be set before the call: the size tells RtlGetVersion that the extended fields, product
    // type and service pack, are wanted too.
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto get = reinterpret_cast<RtlGetVersion>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (get != nullptr && get(&info) == 0) {
            return info;
        }
    }
    // All zero: major version 0 is how os_identity recognises an unknown version.
    return {};
}

// The marketing release: Windows 11 still calls itself 10.0 and differs by its build
// number (22000 and later).
std::string release_of(const OSVERSIONINFOEXW& v) {
    const bool server = v.wProductType != VER_NT_WORKSTATION;
    const DWORD major = v.dwMajorVersion;
    const DWORD minor = v.dwMinorVersion;
    if (major == 10 && minor == 0) {
        if (server) {
            // Tested from the newest build down, so 17763 fails the first test and gives
            // "2019Server".
            return v.dwBuildNumber >= 20348   ? "2022Server"
                   : v.dwBuildNumber >= 17763 ? "2019Server"
                                              : "2016Server";
        }
        return v.dwBuildNumber >= 22000 ? "11" : "10";
    }
    if (major == 6) {
        static const char* const workstation[] = {"Vista", "7", "8", "8.1"};
        static const char* const servers[] = {"2008Server", "2008ServerR2", "2012Server",
                                              "2012ServerR2"};
        // The minor number indexes the tables: 6.1 gives "7" or "2008ServerR2". Anything past
        // their four entries falls through to plain "major.minor".
        if (minor < 4) {
            return server ? servers[minor] : workstation[minor];
        }
    }
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string machine_name() {
    SYSTEM_INFO info{};
    // Unlike GetSystemInfo, this reports the real processor even to a 32-bit program running under
    // WOW64.
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "AMD64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "ARM64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
    case PROCESSOR_ARCHITECTURE_ARM:
        return "ARM";
    default:
        return {};
    }
}

} // namespace

OsIdentity os_identity() {
    const OSVERSIONINFOEXW v = windows_version();
    if (v.dwMajorVersion == 0) {
        return {"Windows", "", "", machine_name()};
    }
    return {"Windows", release_of(v),
            std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                std::to_string(v.dwBuildNumber),
            machine_name()};
}

std::string host_name() {
    wchar_t name[256] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) {
        return {};
    }
    // On success length no longer holds the buffer size but the characters written, without the
    // terminator.
    return win::to_utf8({name, length});
}

std::string platform_line() {
    const OsIdentity os = os_identity();
    const OSVERSIONINFOEXW v = windows_version();
    // With an unknown version this reads "Windows---SP0".
    return os.system + "-" + os.release + "-" + os.version + "-SP" +
           std::to_string(v.wServicePackMajor);
}

} // namespace platform
