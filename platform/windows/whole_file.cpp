/*
 * Replaces a file's content in one step: the bytes go to a new temporary file beside the target,
 * are flushed to disk, and then take the target's name through a rename, so a failure before that
 * leaves the old content in place. A symbolic link is resolved first, so the file it points to is
 * replaced and the link stays. An existing target that is no regular file is written directly.
 * Failures are thrown as WriteError with the path the caller asked for, not the temporary one.
 */
#include "platform/whole_file.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>

#include <random>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, DWORD code) {
    throw WriteError(path, win::error_text(code));
}

// Everything, continuing after a short write; 0 or the error of the write that failed.
DWORD write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count: 5368709120 bytes go as 4294967295 and then 1073741825.
        const DWORD chunk = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
        DWORD n = 0;
        if (!WriteFile(file, bytes.data(), chunk, &n, nullptr)) {
            return GetLastError();
        }
        // A successful write of nothing sets no error, and looping on it would not end.
        if (n == 0) {
            return ERROR_DISK_FULL;
        }
        bytes.remove_prefix(n);
    }
    return 0;
}

// "NAME.XXXXXX" beside NAME, as Qt's save files are named.
fs::path temporary_beside(const fs::path& path) {
    static constexpr wchar_t DIGITS[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // Both ends are included, so 35 is the last of the 36 characters and the terminator is not
    // picked.
    std::uniform_int_distribution<int> pick(0, 35);
    std::wstring suffix(L".      ");
    for (std::size_t i = 1; i < suffix.size(); ++i) {
        suffix[i] = DIGITS[pick(generator)];
    }
    fs::path temporary = path;
    temporary += suffix;
    return temporary;
}

} // namespace

void write_whole_file(const fs::path& asked, std::string_view bytes) {
    fs::path path = asked;
    std::error_code error;
    if (fs::is_symlink(asked, error)) {
        path = fs::weakly_canonical(asked, error);
        if (error) {
            throw WriteError(asked, error.message());
        }
    }
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device such as NUL: written as it is.
        HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE) {
            fail(asked, GetLastError());
        }
        const win::UniqueHandle file(opened);
        if (const DWORD written = write_all(file.get(), bytes); written != 0) {
            fail(asked, written);
        }
        return;
    }

    fs::path temporary;
    HANDLE opened = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses an existing name, and that collision alone is worth another name.
    for (int attempt = 0; opened == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = temporary_beside(path);
        opened = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            fail(asked, GetLastError());
        }
    }
    if (opened == INVALID_HANDLE_VALUE) {
        fail(asked, ERROR_FILE_EXISTS);
    }
    win::UniqueHandle file(opened);
    DWORD code = write_all(file.get(), bytes);
    // A rename is only whole once the bytes are on the disk.
    if (code == 0 && !FlushFileBuffers(file.get())) {
        code = GetLastError();
    }
    // Opened without sharing, the file must be closed before it can be renamed; release() prevents
    // a second close.
    CloseHandle(file.release());
    if (code == 0 && !MoveFileExW(temporary.c_str(), path.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
    }
    if (code != 0) {
        DeleteFileW(temporary.c_str());
        fail(asked, code);
    }
}

} // namespace platform
