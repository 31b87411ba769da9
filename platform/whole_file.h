#pragma once
// The one way the program writes a file of its own (reports, history entries, charts, saved
// texts): whole or not at all. A reader, and the disk after a crash, sees the old file or the
// new one, never a part of either.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A file that could not be written: what() is "PATH: REASON" (REASON alone without a path),
// reason() the system's words alone ("No space left on device").
class WriteError : public std::runtime_error {
public:
    WriteError(const std::filesystem::path& path, const std::string& reason)
        : std::runtime_error(path.empty() ? reason : path.string() + ": " + reason),
          reason_(reason) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Writes `bytes` as they are to a temporary file in `path`'s folder, makes them reach the disk,
// then puts it in place of `path` in one step. On failure the temporary file is removed, the
// old file is left as it was, and WriteError tells why. A new file gets the permissions
// files are made with; one that replaces another keeps the old one's. A symbolic link is
// followed, so the file it names is the one replaced; a path that names no regular file
// (a terminal, a pipe, /dev/null) is written directly, as nothing can stand in its place.
void write_whole_file(const std::filesystem::path& path, std::string_view bytes);

} // namespace platform
