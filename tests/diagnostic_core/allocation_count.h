#pragma once
// Counts the calling thread's C++ allocations (every form of operator new) while an
// AllocationCount lives. The test executable that links allocation_count.cpp replaces the
// global operator new for that; nothing else changes how it allocates.

#include <cstddef>

namespace test_support {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t count() const { return count_; }

private:
    std::size_t count_ = 0;
    std::size_t* outer_;
};

} // namespace test_support
