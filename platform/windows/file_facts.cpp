#include "platform/system_facts.h"

#include "platform/windows/unique_handle.h"
#include "platform/windows/windows_error.h"

#include <windows.h>

#include <stdexcept>

namespace platform {
namespace {

// 100 ns intervals between 1601-01-01 (the file time epoch) and 1970-01-01.
constexpr std::int64_t UNIX_EPOCH_IN_FILE_TIME = 116444736000000000;

[[noreturn]] void fail(const std::filesystem::path& path, DWORD error) {
    throw std::runtime_error("Cannot examine '" + path.string() + "': " + win::error_text(error));
}

// "\\?\C:\x" -> "C:\x" and "\\?\UNC\server\share" -> "\\server\share".
std::wstring without_long_path_prefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

std::filesystem::path final_path(HANDLE file, const std::filesystem::path& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            fail(path, GetLastError());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return without_long_path_prefix(std::move(buffer));
        }
        buffer.resize(length); // too small: length is the size needed, NUL included
    }
}

} // namespace

FileFacts file_facts(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to the final file;
    // BACKUP_SEMANTICS lets a directory be opened too, to report on it rather than fail.
    HANDLE opened = CreateFileW(absolute.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        fail(path, GetLastError());
    }
    const win::UniqueHandle file(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        fail(path, GetLastError());
    }
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    const std::int64_t file_time =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return {final_path(file.get(), path), size, (file_time - UNIX_EPOCH_IN_FILE_TIME) * 100};
}

} // namespace platform
