#include "platform/executable_path.h"

#include "platform/windows/windows_error.h"

#include <windows.h>

#include <string>

namespace platform {

std::filesystem::path executable_path() {
    // Paths may exceed MAX_PATH; the answer is cut (and fills the buffer) when too small.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            win::throw_error("Cannot locate the program", GetLastError());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) { // the longest path Windows knows
            win::throw_error("Cannot locate the program", ERROR_INSUFFICIENT_BUFFER);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace platform
