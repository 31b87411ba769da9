#pragma once
// A ring of fixed size between one writer thread and one reader thread: the writer is a
// real-time callback (the audio driver's, a JACK notification), the reader the main thread
// that drains it now and then. After construction nothing allocates, locks or waits. Each side
// owns one index, published with release and read with acquire, so a value is whole when the
// reader sees it.

#include <atomic>
#include <cstddef>
#include <vector>

namespace base {

template <class T, std::size_t N> class SpscRing {
public:
    // The storage is made once, here (on the heap: a ring of samples is too large for a stack).
    SpscRing() : items_(N) {}

    // Writer thread only: false, and nothing kept, when the reader has left the ring full.
    bool push(const T& value) noexcept {
        const std::size_t written = written_.load(std::memory_order_relaxed);
        if (written - read_.load(std::memory_order_acquire) >= N) {
            return false;
        }
        items_[written % N] = value;
        written_.store(written + 1, std::memory_order_release);
        return true;
    }

    // Reader thread only: every value pushed since the last drain, oldest first, to `take`.
    template <class Take> void drain(Take&& take) {
        const std::size_t written = written_.load(std::memory_order_acquire);
        std::size_t read = read_.load(std::memory_order_relaxed);
        for (; read != written; ++read) {
            take(items_[read % N]);
        }
        read_.store(read, std::memory_order_release);
    }

private:
    std::vector<T> items_;
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
};

} // namespace base
