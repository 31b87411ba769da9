// The three preference files' rules on their bytes in memory (the file readers only wrap
// them): any bytes give either nothing or a value that keeps the documented rules, never a
// crash.

#include "fluid_sequencer_engine/command_text.h"
#include "fluid_sequencer_engine/preferences.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

using namespace veltric_fuzz;

namespace {

const std::vector<int> period_sizes{64, 128, 256, 512, 1024};

// Trailing slashes are dropped first, so "a.SF2//" is judged as "a.SF2" and passes; a bare ".sf2"
// passes too. The text is taken by value because the loop shortens it.
bool ends_in_sf2(std::string text) {
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    // With a shorter text the unsigned size() - 4 would wrap around and substr would throw
    // std::out_of_range.
    if (text.size() < 4) {
        return false;
    }
    std::string suffix = text.substr(text.size() - 4);
    // Only ASCII letters are lowered, whatever the locale: 'S' (83) becomes 's' (115).
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return suffix == ".sf2";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = text_of(data, size);

    // Each parser gets the same bytes on its own; an empty result is accepted, and only a returned
    // value is checked.
    if (const auto buffer = fluid_engine::parse_buffer_preference(bytes, period_sizes)) {
        require(std::count(period_sizes.begin(), period_sizes.end(), buffer->period_size) == 1,
                "buffer preference: period size from the allowed list");
        require(buffer->periods >= 2 && buffer->periods <= 8, "buffer preference: 2 to 8 periods");
    }
    if (const auto soundfont = fluid_engine::parse_soundfont_preference(bytes)) {
        // u8string() gives UTF-8 whatever encoding the path uses inside; its units are copied into
        // a std::string for the text checks.
        const std::u8string utf8 = soundfont->u8string();
        const std::string text(utf8.begin(), utf8.end());
        require(!text.empty() && fluid_engine::trim_space(text) == text,
                "soundfont preference: trimmed");
        require(ends_in_sf2(text), "soundfont preference: names a .sf2 file");
    }
    if (const auto output = fluid_engine::parse_output_preference(bytes)) {
        require(!output->empty() && fluid_engine::trim_space(*output) == *output,
                "output preference: trimmed and not empty");
        require(output->find('\0') == std::string::npos, "output preference: a C string");
    }
    return 0;
}
