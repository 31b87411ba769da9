#include "platform/file_append.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace platform {

namespace {
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int err) {
    throw std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}
} // namespace

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("Cannot open", path, errno);
    // One write of the whole line: with O_APPEND a reader never sees two records interleaved.
    ssize_t written;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    const int write_errno = errno;
    const bool short_write = written >= 0 && static_cast<std::size_t>(written) != bytes.size();
    if (::close(fd) != 0 && written >= 0 && !short_write)
        fail("Cannot close", path, errno);
    if (written < 0)
        fail("Cannot write to", path, write_errno);
    if (short_write)
        fail("Cannot write to", path, ENOSPC);
}

const char* text_line_end() {
    return "\n";
}

} // namespace platform
