#include "platform/path_text.h"

#include <string>

namespace platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    // Linux file names are bytes; UTF-8 text names the same bytes.
    return std::filesystem::path(std::string(text));
}

} // namespace platform
