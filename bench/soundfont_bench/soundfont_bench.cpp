// Reference SoundFont costs: synthesis alone, the whole generation (synthesis and write),
// reading the finished file, and FluidSynth's fluid_synth_sfload of it. The loader should
// be close to reading speed. Every figure is the best of a few runs, as wall-clock time and
// as this process's processor time (the machine may be shared: the processor time is the
// steadier figure). The file is fresh in the page cache, so reading and loading measure
// the copy, not the disk.
//
// usage: soundfont_bench [size-mib] [folder]   (default 512 MiB in the temporary folder)

#include "fluid_sequencer_engine/fluid_api.h"
#include "sample_synthesis.h"
#include "soundfont_file.h"
#include "soundfont_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int RUNS = 3;

struct Timing {
    double wall = 1e300;
    double cpu = 1e300;
};

// Times `work` once, keeping the best wall-clock and processor times in `best`.
void time_once(Timing& best, const std::function<void()>& work) {
    const std::clock_t cpu_begin = std::clock();
    const auto begin = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    best.wall = std::min(best.wall, took.count());
    best.cpu = std::min(best.cpu, double(std::clock() - cpu_begin) / CLOCKS_PER_SEC);
}

Timing best_of_runs(const std::function<void()>& work) {
    Timing best;
    for (int run = 0; run < RUNS; ++run) {
        time_once(best, work);
    }
    return best;
}

void print(const char* what, const Timing& timing, double mib) {
    std::printf("%-20s %7.3f s wall %8.1f MiB/s   %7.3f s cpu %8.1f MiB/s\n", what, timing.wall,
                mib / timing.wall, timing.cpu, mib / timing.cpu);
}

void synthesize_all(const soundfont::SoundFontPlan& plan) {
    std::vector<std::int16_t> buffer;
    for (const soundfont::SampleSlot& slot : plan.samples) {
        buffer.resize(slot.length);
        soundfont::synthesize_sample(slot, buffer);
    }
}

std::uint64_t read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(8 << 20);
    std::uint64_t total = 0;
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        total += std::uint64_t(in.gcount());
    }
    return total;
}

template <class T> struct Destroy {
    void (*destroy)(T*);
    void operator()(T* object) const { destroy(object); }
};

// Time of fluid_synth_sfload on a fresh synthesizer (creating and deleting the
// synthesizer, which frees the samples, are not timed).
Timing sfload_timing(const fs::path& path) {
    const fluid_engine::FluidApiPtr api =
        fluid_engine::load_api(VELTRIC_BUILD_ROOT "/runtime/fluidsynth/libfluidsynth.so.3");
    const std::unique_ptr<fluid_settings_t, Destroy<fluid_settings_t>> settings{
        api->new_fluid_settings(), {api->delete_fluid_settings}};
    api->fluid_settings_setnum(settings.get(), "synth.sample-rate", 44100.0);
    Timing best;
    for (int run = 0; run < RUNS; ++run) {
        const std::unique_ptr<fluid_synth_t, Destroy<fluid_synth_t>> synth{
            api->new_fluid_synth(settings.get()), {api->delete_fluid_synth}};
        int id = -1;
        time_once(best, [&] { id = api->fluid_synth_sfload(synth.get(), path.c_str(), 1); });
        if (id < 0) {
            std::fprintf(stderr, "soundfont_bench: FluidSynth refused %s\n", path.c_str());
            std::exit(1);
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int size_mib = argc > 1 ? std::atoi(argv[1]) : soundfont::DEFAULT_SIZE_MIB;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path path = folder / "soundfont_bench.sf2";
    soundfont::SoundFontPlan plan;
    try {
        plan = soundfont::plan_soundfont(size_mib);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soundfont_bench: %s\n", e.what());
        return 2;
    }
    const double mib = double(soundfont::file_size_of(plan)) / (1 << 20);
    std::printf("reference SoundFont: %d MiB of sample data, %zu samples, file %.1f MiB\n",
                size_mib, plan.samples.size(), mib);

    print("synthesis only", best_of_runs([&] { synthesize_all(plan); }), size_mib);
    print("generate and write", best_of_runs([&] { soundfont::write_soundfont(plan, path); }), mib);
    std::uint64_t bytes = 0;
    const Timing reading = best_of_runs([&] { bytes = read_whole(path); });
    print("read the file", reading, mib);
    const Timing loading = sfload_timing(path);
    print("fluid_synth_sfload", loading, mib);
    std::printf("sfload / read: %.2f x wall, %.2f x cpu (%llu bytes read)\n",
                loading.wall / reading.wall, loading.cpu / reading.cpu,
                static_cast<unsigned long long>(bytes));
    std::error_code ignored;
    fs::remove(path, ignored);
    return 0;
}
