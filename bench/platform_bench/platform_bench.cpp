// Prints how long the window's one-off platform queries take: the system facts, the output
// list from the sound server named by PULSE_SERVER (if any), and the output list when no
// server is there (a socket that does not exist) or one never answers.

#include "diagnostic_core/system_info.h"
#include "platform/audio_outputs.h"
#include "platform/clock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Median and worst of `runs` calls, in milliseconds.
void measure(const char* what, int runs, const std::function<void()>& call) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = platform::monotonic_seconds();
        call();
        ms.push_back((platform::monotonic_seconds() - start) * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s median %8.3f ms   worst %8.3f ms   (%d runs)\n", what, ms[ms.size() / 2],
                ms.back(), runs);
}

} // namespace

int main() {
    measure("capture_system_info", 50, [] { diagnostic::capture_system_info(); });
    std::size_t listed = 0;
    measure("audio_output_labels (server)", 20,
            [&] { listed = platform::audio_output_labels().size(); });
    std::printf("%-36s %zu\n", "  outputs listed", listed);
    setenv("PULSE_SERVER", "unix:/nonexistent/veltric-bench/native", 1);
    measure("audio_output_labels (no server)", 20, [] { platform::audio_output_labels(); });

    // A server that accepts the connection and never answers: bounded by the time-out. Its
    // socket lives in a folder of this run's own, so nothing of anyone else's is touched.
    std::string folder = "/tmp/veltric-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("platform_bench: mkdtemp");
        return 1;
    }
    const std::string path = folder + "/silent";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, 4) == 0) {
        setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
        measure("audio_output_labels (silent server)", 3, [] { platform::audio_output_labels(); });
    }
    close(listener);
    unlink(path.c_str());
    rmdir(folder.c_str());
    return 0;
}
