#include "platform/thread_name.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace platform {

void set_current_thread_name(const std::string& name) {
    // SetThreadDescription exists from Windows 10 1607 on; looked up at run time so older
    // systems simply keep the thread unnamed.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set != nullptr) {
        set(GetCurrentThread(), win::to_wide(name).c_str());
    }
}

} // namespace platform
