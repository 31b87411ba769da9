/*
 * Takes a desktop session as present when DISPLAY or WAYLAND_DISPLAY is set to a non-empty text.
 */
#include "platform/display_session.h"

#include <cstdlib>

namespace platform {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

bool has_desktop_session() {
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

} // namespace platform
