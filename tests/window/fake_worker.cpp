// Stands in for the worker where a test needs to control what the log receives:
//   fake_worker --worker LOG DEVICE SOUNDFONT
// FAKE_WORKER_ARGS    file that receives the arguments (program name left out), each
//                     followed by a NUL byte, so the test sees them exactly as passed
// FAKE_WORKER_RECORDS file whose bytes are appended to LOG
// FAKE_WORKER_HOLD=1  then stays alive until it is killed
// FAKE_WORKER_SOAK    a real worker that a run with a mode after SOUNDFONT (a soak) becomes,
//                     with the same arguments, so that a test's check can be fake and its
//                     soak real

#include "tests/support/files.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (const char* args = std::getenv("FAKE_WORKER_ARGS")) {
        std::ofstream out(args, std::ios::binary);
        for (int i = 1; i < argc; ++i) {
            out << argv[i] << '\0';
        }
    }
    if (const char* real = std::getenv("FAKE_WORKER_SOAK"); real && argc > 5) {
        argv[0] = const_cast<char*>(real);
        execv(real, argv);
        return 127;
    }
    if (const char* records = std::getenv("FAKE_WORKER_RECORDS"); records && argc > 2) {
        std::ofstream(argv[2], std::ios::binary | std::ios::app)
            << test_support::read_file(records);
    }
    if (const char* hold = std::getenv("FAKE_WORKER_HOLD"); hold && std::string(hold) == "1") {
        for (;;) {
            pause();
        }
    }
    return 0;
}
