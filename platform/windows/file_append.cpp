#include "platform/file_append.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>

#include <stdexcept>

namespace platform {

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    if (bytes.size() > MAXDWORD) {
        throw std::runtime_error("Cannot write to " + path.string() + ": record too large");
    }
    // FILE_APPEND_DATA alone makes every write land at the end of the file, whatever other
    // writers do; the sharing flags let the window read (and another writer append) meanwhile.
    HANDLE opened = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        win::throw_error("Cannot open " + path.string(), GetLastError());
    }
    win::UniqueHandle file(opened);
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        win::throw_error("Cannot write to " + path.string(), GetLastError());
    }
    if (written != bytes.size()) {
        win::throw_error("Cannot write to " + path.string(), ERROR_DISK_FULL);
    }
    if (!CloseHandle(file.release())) {
        win::throw_error("Cannot close " + path.string(), GetLastError());
    }
}

const char* text_line_end() {
    return "\r\n";
}

} // namespace platform
