#pragma once
// Paths made from the UTF-8 text the rest of the program speaks: command-line arguments,
// preference files. Every such path is made here, never by handing a std::string to
// std::filesystem::path, which on Windows reads the bytes in the C locale one by one ("é"
// would become "Ã©").

#include <filesystem>
#include <string_view>

namespace platform {

// Linux: the bytes as they are. Windows: UTF-8 to UTF-16, the file system's own form
// (invalid sequences become U+FFFD, which names no file rather than another file).
std::filesystem::path path_from_utf8(std::string_view text);

} // namespace platform
