/*
 * Replaces the global operator new and delete with versions over malloc, aligned_alloc and free,
 * and adds one to the calling thread's live count, if there is one, at each request. Counts nest
 * like a stack: a new AllocationCount takes over the thread's pointer and its destructor restores
 * the previous one, so an outer count misses what is allocated during an inner one. They must
 * therefore end in reverse order, on the thread that made them.
 */
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

// The innermost live count of this thread, or none.
thread_local std::size_t* live_count = nullptr;

void* allocate(std::size_t size) {
    if (live_count != nullptr) {
        ++*live_count;
    }
    // malloc(0) may return null, which would look like exhausted memory here.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    if (live_count != nullptr) {
        ++*live_count;
    }
    // For example, 20 bytes aligned to 32 become (20 + 31) / 32 * 32 = 32; 0 bytes stay 0 and are
    // raised to one full alignment below.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment; the default aligned delete frees it.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_aligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace test_support {

AllocationCount::AllocationCount() : outer_(live_count) {
    live_count = &count_;
}

AllocationCount::~AllocationCount() {
    live_count = outer_;
}

} // namespace test_support
