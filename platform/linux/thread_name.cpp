#include "platform/thread_name.h"

#include <pthread.h>

namespace platform {

void set_current_thread_name(const std::string& name) {
    // pthread_setname_np fails with ERANGE on names longer than 15 characters instead of
    // cutting them, so cut here.
    const std::string cut = name.substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace platform
