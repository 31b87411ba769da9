// Linked into every executable of the ThreadSanitizer build, and only there.
//
// Qt 6.4's QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it execs. The sanitizer's clone() interceptor (GCC 12's libtsan) takes
// every clone for a fork and does its after-fork step in the child, which here writes into the
// parent: once the parent has a second thread, the parent itself counts as the child of a
// multi-threaded fork. It then dies at its next thread start ("starting new threads after
// multi-threaded fork is not supported"), and the thread that started the process ignores
// every access and lock from then on, so its races go unreported (die_after_fork=0 would keep
// only that). Made a plain fork, the call does what the interceptor expects: the same child
// function on a copy of the memory, as Qt itself starts children where the system has no
// process descriptors. The child still only execs, and QProcess learns whether the exec
// worked from its own pipe, never from the memory it shared.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    // The C library's clone reads the three optional arguments whatever the flags say; so do
    // the interceptor and this pass-through.
    va_list rest;
    va_start(rest, arg);
    auto* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* child_tid = va_arg(rest, pid_t*);
    va_end(rest);

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The next definition after this executable's: the sanitizer's interceptor.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    const bool vfork =
        (flags & CLONE_VM) != 0 && (flags & CLONE_VFORK) != 0 && (flags & CLONE_THREAD) == 0;
    if (vfork) {
        flags &= ~(CLONE_VM | CLONE_VFORK);
    }
    return next(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
