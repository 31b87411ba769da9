// The command language against the stand-in synthesizer library: the input's first line runs
// alone, then all its lines as one batch and as one scheduled batch, so splitting, operand
// conversion, the C widths and the event fills all run. The pure text functions get their
// round-trip properties checked on the first line's tokens on the way.

#include "base/number_text.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"

#include <cmath>
#include <memory>

using namespace veltric_fuzz;
using namespace fluid_engine;

namespace {

struct Harness {
    ScratchFolder folder;
    std::unique_ptr<FluidSequencerEngine> engine;
    FluidApiPtr control;
    void (*configure)(const char*) = nullptr;
    int (*live_objects)() = nullptr;
    int running_objects = 0;

    Harness() {
        const auto soundfont = folder.write("test.sf2", "not read by the stand-in");
        const auto none = folder.path() / "none";
        engine = std::make_unique<FluidSequencerEngine>(folder.path(), none, none, none,
                                                        std::vector<int>{64, 128, 256, 512, 1024});
        engine->set_library(FAKE_FLUIDSYNTH);
        engine->set_soundfont(soundfont);
        engine->set_audio_device("No Such Output");
        control = load_api(FAKE_FLUIDSYNTH);
        configure = bind_entry_point<void(const char*)>(*control, "fake_fluid_configure");
        live_objects = bind_entry_point<int()>(*control, "fake_fluid_live_objects");
        require(engine->start(), "the engine starts on the stand-in library");
        running_objects = live_objects();
    }
};

Harness& harness() {
    static Harness h;
    return h;
}

void check_token(std::string_view token) {
    try {
        const double number = parse_number(token);
        if (!std::isnan(number)) {
            require(parse_number(base::shortest_text(number)) == number,
                    "shortest text reads back");
        }
        if (std::isfinite(number)) {
            require(parse_number(integer_text(number)) == std::trunc(number),
                    "integer text reads back as the truncated value");
            (void)truncate_to_c_int(number);
            (void)base::fixed_text(number, 3);
        }
        (void)to_c_float(number);
    } catch (const ConversionError&) {
    }
    try {
        const std::uint64_t integer = parse_integer(token);
        (void)to_c_int(integer);
        (void)to_c_short(integer);
        (void)to_c_uint(integer);
    } catch (const ConversionError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    const std::vector<std::string> lines = lines_of(text_of(data, size));

    for (const std::string& line : lines) {
        for (const std::string_view token : split_tokens(line)) {
            require(!token.empty() && trim_space(token) == token, "tokens hold no white space");
        }
    }
    // The conversions' properties on the first line's tokens only: a token that is not a
    // number throws, and under AddressSanitizer every throw costs a system call and a stack
    // clean-up, which on every token of every line made this the slowest target.
    for (const std::string_view token : split_tokens(lines.front())) {
        check_token(token);
    }

    h.configure("");
    try {
        h.engine->command(lines.front());
    } catch (const ConversionError&) {
    }
    try {
        h.engine->commands(lines);
    } catch (const ConversionError&) {
    }
    try {
        h.engine->schedule_commands_at(lines, platform::monotonic_seconds());
    } catch (const std::runtime_error&) {
        // A refused event or an operand that does not convert: both are reported this way.
    }
    h.engine->cancel_scheduled();
    require(h.live_objects() == h.running_objects, "no library object left behind");
    return 0;
}
