#include "platform/audio_system_facts.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <powrprof.h>

#include <string>
#include <vector>

namespace platform {
namespace {

std::optional<std::string> active_power_plan() {
    GUID* scheme = nullptr;
    if (PowerGetActiveScheme(nullptr, &scheme) != ERROR_SUCCESS || scheme == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> name;
    // The first call gives the size in bytes of the UTF-16 name with its terminator.
    DWORD size = 0;
    if (PowerReadFriendlyName(nullptr, scheme, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        size >= sizeof(wchar_t)) {
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        if (PowerReadFriendlyName(nullptr, scheme, nullptr, nullptr,
                                  reinterpret_cast<UCHAR*>(text.data()), &size) == ERROR_SUCCESS) {
            name = win::to_utf8(std::wstring_view(text.data()));
        }
    }
    LocalFree(scheme);
    return name;
}

} // namespace

AudioSystemFacts audio_system_facts() {
    AudioSystemFacts facts;
    try {
        if (auto plan = active_power_plan()) {
            facts.power_plan = {std::move(*plan), "PowerGetActiveScheme"};
        }
    } catch (const std::exception&) {
        // Only an allocation can fail; the facts are a help, never a reason to stop.
    }
    if (const DWORD priority = GetPriorityClass(GetCurrentProcess()); priority != 0) {
        facts.high_priority_class = {priority == HIGH_PRIORITY_CLASS ||
                                         priority == REALTIME_PRIORITY_CLASS,
                                     "GetPriorityClass"};
    }
    return facts;
}

} // namespace platform
