#include "platform/file_append.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>

namespace platform {

namespace {

std::string message(const std::string& what, const std::filesystem::path& path, DWORD code) {
    return what + " " + path.string() + ": " + win::error_text(code);
}

// Writes everything, continuing after a short write. Returns 0 or the error of the write
// that failed; `written` counts what reached the file either way.
DWORD write_all(HANDLE file, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &n,
                       nullptr)) {
            const DWORD error = GetLastError();
            written += n;
            return error;
        }
        if (n == 0) {
            return ERROR_DISK_FULL;
        }
        written += n;
    }
    return 0;
}

// Gives the file back its size before the failed append. The append handle may only add
// at the end, so the cut needs a handle of its own.
bool cut_to(const std::filesystem::path& path, LONGLONG size) {
    HANDLE opened = CreateFileW(path.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const win::UniqueHandle file(opened);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file.get(), FileEndOfFileInfo, &end, sizeof end) != 0;
}

} // namespace

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    if (bytes.size() > MAXDWORD) {
        throw AppendError("Cannot write to " + path.string() + ": record too large", false);
    }
    // FILE_APPEND_DATA alone makes every write land at the end of the file, whatever other
    // writers do; the sharing flags let the window read (and another writer append) meanwhile.
    HANDLE opened = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        throw AppendError(message("Cannot open", path, GetLastError()), false);
    }
    win::UniqueHandle file(opened);
    LARGE_INTEGER before{};
    const bool size_known = GetFileSizeEx(file.get(), &before) != 0;
    std::size_t written = 0;
    const DWORD write_error = write_all(file.get(), bytes, written);
    // Once every byte is written the record has reached the system: a failing close cannot
    // take it back, so it is not a failure of this append.
    CloseHandle(file.release());
    if (write_error == 0) {
        return;
    }
    // The log is the worker's alone, so its size before this append is where our bytes begin.
    const bool fragment_left = written > 0 && (!size_known || !cut_to(path, before.QuadPart));
    throw AppendError(message("Cannot write to", path, write_error), fragment_left);
}

void report_file_size_limit_as_error() {
    // Windows ends no process for the size of the files it writes.
}

const char* text_line_end() {
    return "\r\n";
}

} // namespace platform
