/*
 * Widens the UTF-8 text to UTF-16 before building the path, because a path built from narrow
 * characters would be read in the active code page.
 */
#include "platform/path_text.h"

#include "platform/windows/wide_text.h"

namespace platform {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(win::to_wide(text));
}

} // namespace platform
