// Prints what the engine's command language costs on the real FluidSynth: parsing a line,
// a chord of 256 note-ons executed at once, the same chord scheduled (the worker's largest
// batch) and cancelled, and one reverb change. Run it with a sound server, e.g.
//   scripts/sound-server run build/sound-server -- build/bench/engine_bench/engine_bench

#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Figures {
    double median_us;
    double worst_us;
};

// Times each step by itself and runs `after` once the sample is taken, so clean-up between
// repetitions stays out of the figures. It needs at least one repetition, because the median and
// the worst are read from the sorted samples without an empty check.
Figures measure(
    int repetitions, const std::function<void()>& step,
    const std::function<void()>& after = [] {}) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(repetitions));
    for (int i = 0; i < repetitions; ++i) {
        const double start = platform::monotonic_seconds();
        step();
        samples.push_back((platform::monotonic_seconds() - start) * 1e6);
        after();
    }
    std::sort(samples.begin(), samples.end());
    // An even count takes the upper of the two middle samples: index 25 of 50.
    return {samples[samples.size() / 2], samples.back()};
}

void print(const char* what, const Figures& figures) {
    std::printf("%-44s median %9.2f us   worst %9.2f us\n", what, figures.median_us,
                figures.worst_us);
}

} // namespace

int main() {
    using fluid_engine::FluidSequencerEngine;
    try {
        FluidSequencerEngine engine(VELTRIC_BUILD_ROOT, "unused", "unused", "unused",
                                    {64, 128, 256, 512, 1024});
        engine.set_audio_device("veltric_null");
        if (!engine.start(std::filesystem::path(VELTRIC_TEST_SOUNDFONT))) {
            std::fprintf(stderr, "engine_bench: library or %s missing\n", VELTRIC_TEST_SOUNDFONT);
            return 1;
        }
        std::vector<std::string> chord;
        for (int i = 0; i < 256; ++i) {
            // Channels cycle through 0..7 and keys through 36..95. The pair repeats after 120
            // notes, so notes 0 and 120 are both "noteon 0 36 100", and the 256 commands cover 120
            // different pairs.
            chord.push_back("noteon " + std::to_string(i % 8) + " " + std::to_string(36 + i % 60) +
                            " 100");
        }
        // Controller 123 is MIDI's All Notes Off, sent once to each of the eight channels the
        // chord uses.
        const std::vector<std::string> all_off = {"cc 0 123 0", "cc 1 123 0", "cc 2 123 0",
                                                  "cc 3 123 0", "cc 4 123 0", "cc 5 123 0",
                                                  "cc 6 123 0", "cc 7 123 0"};

        const Figures parse = measure(2000, [] {
            const auto tokens = fluid_engine::split_tokens("noteon 7 60 100");
            // The volatile sink keeps the compiler from dropping the conversion as unused work.
            volatile int sink = fluid_engine::to_c_int(fluid_engine::parse_integer(tokens[2]));
            (void)sink;
        });
        print("split + convert one line", parse);
        print("256 note-ons at once (commands)",
              measure(
                  50, [&] { engine.commands(chord); }, [&] { engine.commands(all_off); }));
        // Each batch is due a second ahead and is cancelled, untimed, right after it is scheduled,
        // so batches do not pile up from one repetition to the next.
        print("256 note-ons scheduled 1 s ahead",
              measure(
                  50,
                  [&] { engine.schedule_commands_at(chord, platform::monotonic_seconds() + 1.0); },
                  [&] { engine.cancel_scheduled(); }));
        // The measurement above ended with a cancel, so a chord is scheduled again here, outside
        // the timing. Only the first cancel finds it pending, hence a single repetition, whose
        // median and worst are the same sample.
        engine.schedule_commands_at(chord, platform::monotonic_seconds() + 1.0);
        print("cancel 256 pending events", measure(1, [&] { engine.cancel_scheduled(); }));
        print("cancel with nothing pending", measure(200, [&] { engine.cancel_scheduled(); }));
        // All 200 calls pass the same arguments, so the figure is the cost of setting the same
        // reverb again.
        print("reverb(true, 45)", measure(200, [&] { engine.reverb(true, 45); }));
        engine.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "engine_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
