// Progress-log costs: one emit, and a reader polling every 150 ms while the log grows to
// 10,000 records. The reader must cost in proportion to the new bytes only.
//
// usage: log_bench [records]

#include "diagnostic_core/progress_log.h"
#include "diagnostic_records/log_reader.h"
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using diagnostic::Json;

namespace {

// Times both ends of a progress log at once: a writer thread emits sample trial records while the
// main thread polls the same file through one LogReader. The log path is set before either side
// starts, and the atomic done flag tells the polling loop when to make its last pass. Emit timings
// belong to the writer until the join, after which main sorts and prints them. The exit status is
// 0 only if the reader returned as many records as were written.
Json sample_trial(int i) {
    Json trial = Json::object();
    trial["stage"] = "polyphony";
    trial["test_notes"] = 128;
    trial["confirmation"] = false;
    trial["period_size"] = 256;
    trial["periods"] = 4;
    trial["passed"] = i % 3 != 0;
    trial["driver_open"] = true;
    trial["render_blocks"] = 4100 + i;
    trial["render_p99_budget_percent"] = 23.45;
    trial["render_worst_budget_percent"] = 61.2;
    trial["callbacks"] = 1370;
    trial["callback_frame_sizes"] = Json::array({256});
    trial["callback_worst_budget_percent"] = 44.07;
    trial["late_callback_gaps"] = 0;
    trial["callback_errors"] = Json::array();
    trial["peak_synth_voices"] = 512;
    trial["estimated_queue_ms"] = 23.22;
    return trial;
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 from atoi and is raised to 1, so emit_seconds is never
    // empty when the percentiles index it.
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const fs::path dir = fs::temp_directory_path() / "veltric-log-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    diagnostic::PROGRESS_PATH = dir / "progress.jsonl";

    // Writer: as fast as it can, so the reader meets a log that grows between its polls.
    std::atomic<bool> done{false};
    std::vector<double> emit_seconds;
    emit_seconds.reserve(static_cast<std::size_t>(records));
    std::thread writer([&] {
        for (int i = 0; i < records; ++i) {
            const double t0 = platform::monotonic_seconds();
            diagnostic::emit("trial", {{"trial", sample_trial(i)}});
            emit_seconds.push_back(platform::monotonic_seconds() - t0);
            // Pauses after records 99, 199 and so on; 10,000 records mean 100 pauses, at least 2 s
            // in all, so the log's growth spans many polls.
            if (i % 100 == 99)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        done = true;
    });

    diagnostic::LogReader reader(*diagnostic::PROGRESS_PATH);
    std::size_t consumed = 0;
    int polls = 0;
    double poll_seconds = 0.0, worst_ns_per_byte = 0.0;
    for (bool last = false; !last;) {
        // Read before the poll, not after: once done is seen true, every emit has returned, so
        // this last poll starts after the final record. Loading it afterwards could end the loop
        // with records still unread.
        last = done.load();
        const std::uint64_t before = reader.offset();
        const double t0 = platform::monotonic_seconds();
        consumed += reader.poll().size();
        const double spent = platform::monotonic_seconds() - t0;
        poll_seconds += spent;
        ++polls;
        const auto bytes = reader.offset() - before;
        // A poll that consumed nothing has no rate, and would divide by zero.
        if (bytes > 0)
            worst_ns_per_byte = std::max(worst_ns_per_byte, spent * 1e9 / double(bytes));
        if (!last)
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    writer.join();

    std::sort(emit_seconds.begin(), emit_seconds.end());
    const auto size = fs::file_size(*diagnostic::PROGRESS_PATH);
    std::printf("records written:        %d (%.1f KiB)\n", records, double(size) / 1024.0);
    std::printf("records consumed:       %zu in %d polls of 150 ms\n", consumed, polls);
    // With 10,000 sorted timings these are indexes 5000 and 9900; with one, both are 0.
    std::printf("emit median / p99:      %.1f us / %.1f us\n",
                emit_seconds[emit_seconds.size() / 2] * 1e6,
                emit_seconds[emit_seconds.size() * 99 / 100] * 1e6);
    std::printf("reader total:           %.2f ms (%.1f ns per byte overall)\n", poll_seconds * 1e3,
                poll_seconds * 1e9 / double(size));
    std::printf("reader worst poll rate: %.1f ns per new byte\n", worst_ns_per_byte);

    // A poll on an unchanged, fully read log must cost next to nothing, however long it is.
    const double t0 = platform::monotonic_seconds();
    // Results are dropped here, so these polls do not alter the consumed count that decides the
    // exit status.
    for (int i = 0; i < 1000; ++i)
        reader.poll();
    std::printf("idle poll on full log:  %.2f us\n",
                (platform::monotonic_seconds() - t0) * 1e6 / 1000.0);
    fs::remove_all(dir);
    return consumed == static_cast<std::size_t>(records) ? 0 : 1;
}
