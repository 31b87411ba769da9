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

// The file a write to `asked` replaces: through a link, the file it names (a dangling link names
// the file to make); the link itself stays.
fs::path replaced_file(const fs::path& asked) {
    std::error_code error;
    if (!fs::is_symlink(asked, error)) {
        return asked;
    }
    fs::path path = fs::weakly_canonical(asked, error);
    if (error) {
        throw WriteError(asked, error.message());
    }
    return path;
}

// A new file of its own beside `path`, open for writing; failures are named after `asked`.
struct Temporary {
    fs::path path;
    int fd = -1;
};
Temporary create_temporary(const fs::path& path, const fs::path& asked) {
    Temporary made;
    for (int attempt = 0; made.fd < 0 && attempt < 100; ++attempt) {
        made.path = temporary_beside(path);
        // 0666 less the umask, as any file the program makes.
        made.fd = ::open(made.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made.fd < 0 && errno != EEXIST) {
            fail(asked, errno);
        }
    }
    if (made.fd < 0) {
        fail(asked, EEXIST);
    }
    return made;
}

// The bytes into the temporary file, on the disk and closed, with the old file's permissions
// when there was one; removed again when any of that fails.
void fill_temporary(const Temporary& temporary, const fs::path& asked, std::string_view bytes,
                    const struct stat* old) {
    const auto give_up = [&](int code) {
        ::close(temporary.fd);
        ::unlink(temporary.path.c_str());
        fail(asked, code);
    };
    if (old != nullptr && ::fchmod(temporary.fd, old->st_mode & 07777) != 0) {
        give_up(errno);
    }
    if (const int written = write_all(temporary.fd, bytes); written != 0) {
        give_up(written);
    }
    // A rename is only whole once the bytes are on the disk: without this, a crash soon after
    // can leave an empty file under the old name.
    if (::fsync(temporary.fd) != 0) {
        give_up(errno);
    }
    if (::close(temporary.fd) != 0 && errno != EINTR) {
        const int code = errno;
        ::unlink(temporary.path.c_str());
        fail(asked, code);
    }
}

// The new name on the disk too; a folder that cannot be synced loses nothing already said.
void sync_folder_of(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

void write_whole_file(const fs::path& asked, std::string_view bytes) {
    const fs::path path = replaced_file(asked);
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        write_in_place(path, bytes);
        return;
    }
    const Temporary temporary = create_temporary(path, asked);
    fill_temporary(temporary, asked, bytes, exists ? &old : nullptr);
    if (::rename(temporary.path.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.path.c_str());
        fail(asked, code);
    }
    sync_folder_of(path);
}

} // namespace platform
