// Starts a child through QProcess while a second thread runs, as the window starts its worker,
// then does what the ThreadSanitizer build must still handle in this process afterwards:
//   tsan_process_start_helper thread   starts one more thread (exit status 0)
//   tsan_process_start_helper race     writes a variable the other thread writes too, in no
//                                      order: the sanitizer must report it
// Status 3: the child did not run.

#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Volatile: nothing reads it, and the two writes must stay in the program all the same.
volatile int shared = 0;

} // namespace

int main(int argc, char** argv) {
    const bool race = argc > 1 && std::strcmp(argv[1], "race") == 0;
    // Relaxed on purpose: it tells the thread when to go on and orders nothing, so its write
    // and the main thread's stay unordered for the sanitizer.
    std::atomic<bool> started{false};
    std::thread other([&] {
        while (!started.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (race) {
            shared = 1;
        }
    });

    QProcess child;
    child.start("/bin/true", {});
    const bool ran = child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit &&
                     child.exitCode() == 0;
    started.store(true, std::memory_order_relaxed);
    if (race) {
        shared = 2;
    } else {
        std::thread([] {}).join();
    }
    other.join();
    return ran ? 0 : 3;
}
