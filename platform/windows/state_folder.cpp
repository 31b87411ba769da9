#include "platform/state_folder.h"

#include <cstdlib>

namespace platform {

std::filesystem::path user_state_folder() {
    // Per user and per machine, not roaming: a last result belongs to this computer.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && local[0] != L'\0') {
        return local;
    }
    return {};
}

std::filesystem::path user_cache_folder() {
    // Windows keeps caches in the same local, per-machine folder.
    return user_state_folder();
}

} // namespace platform
