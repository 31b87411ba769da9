#include "platform/whole_file.h"

#include "base/errno_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, int code) {
    throw WriteError(path, base::errno_text(code));
}

// Everything, continuing after a short write or a signal; 0 or the errno of the write that
// failed. A write that takes nothing on a full disk is ENOSPC.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// A terminal, a pipe or a device: opened as it is, nothing takes its place.
void write_in_place(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(path, errno);
    }
    const int error = write_all(fd, bytes);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        fail(path, errno);
    }
    if (error != 0) {
        fail(path, error);
    }
}

// "NAME.XXXXXX" beside NAME, as Qt's save files are named, so that the readers of a folder
// (the history) can tell a file being written from a kept one.
fs::path temporary_beside(const fs::path& path) {
    static constexpr char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof DIGITS - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = DIGITS[pick(generator)];
    }
    fs::path temporary = path;
    temporary += "." + suffix;
    return temporary;
}

} // namespace

void write_whole_file(const fs::path& asked, std::string_view bytes) {
    fs::path path = asked;
    std::error_code error;
    if (fs::is_symlink(asked, error)) {
        // The link stays; the file it names is replaced. A dangling link names the file to make.
        path = fs::weakly_canonical(asked, error);
        if (error) {
            throw WriteError(asked, error.message());
        }
    }
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        write_in_place(path, bytes);
        return;
    }

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporary_beside(path);
        // 0666 less the umask, as any file the program makes.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            fail(asked, errno);
        }
    }
    if (fd < 0) {
        fail(asked, EEXIST);
    }
    const auto give_up = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(asked, code);
    };
    if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
        give_up(errno);
    }
    if (const int written = write_all(fd, bytes); written != 0) {
        give_up(written);
    }
    // A rename is only whole once the bytes are on the disk: without this, a crash soon after
    // can leave an empty file under the old name.
    if (::fsync(fd) != 0) {
        give_up(errno);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        ::unlink(temporary.c_str());
        fail(asked, code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        fail(asked, code);
    }
    // The new name on the disk too; a folder that cannot be synced loses nothing already said.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace platform
