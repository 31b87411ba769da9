#include "platform/file_append.h"

#include "base/errno_error.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

std::string message(const char* what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + base::errno_text(err);
}

// Writes everything, continuing after a short write (a second write names the reason when
// the first stopped early). Returns 0 or the errno of the write that failed; `written`
// counts what reached the file either way.
int write_all(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ENOSPC; // a regular file that takes nothing more
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

void append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw AppendError(message("Cannot open", path, errno), false);
    }
    // With O_APPEND every write lands at the end: normally the whole line in one write, so a
    // reader never sees two records interleaved.
    std::size_t written = 0;
    const int write_error = write_all(fd, bytes, written);
    bool fragment_left = false;
    if (write_error != 0 && written > 0) {
        // The file offset is just past our bytes: cutting there minus what arrived gives the
        // file back its last complete line, which the next record can follow.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        fragment_left = end < static_cast<off_t>(written) ||
                        ::ftruncate(fd, end - static_cast<off_t>(written)) != 0;
    }
    // Once every byte is written the record has reached the system: a failing close (a
    // delayed error of a network file system, say) cannot take it back, so it is not a
    // failure of this append.
    ::close(fd);
    if (write_error != 0) {
        throw AppendError(message("Cannot write to", path, write_error), fragment_left);
    }
}

void report_file_size_limit_as_error() {
    // Ignored, SIGXFSZ gives way to the write's own EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
}

const char* text_line_end() {
    return "\n";
}

} // namespace platform
