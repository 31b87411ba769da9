/*
 * Builds the INFO list of the SoundFont, a version record followed by four texts, of which the
 * comment carries the plan's size in MiB.
 */
#include "soundfont_chunks.h"

namespace soundfont {

namespace {

// INFO strings end with a zero byte and have an even length.
Bytes info_text(const std::string& text) {
    // The width leaves room for one or two closing bytes: 7 characters take 8 bytes, 8 take 10.
    Bytes body;
    body.name(text, text.size() % 2 == 0 ? text.size() + 2 : text.size() + 1);
    return body;
}

} // namespace

std::string info_comment(int size_mib) {
    return "Original synthesised reference SoundFont: " + std::to_string(size_mib) +
           " MiB of sample data, four layers per note";
}

Bytes info_list(const SoundFontPlan& plan) {
    Bytes version;
    version.u16(2); // SoundFont 2.01
    version.u16(1);
    Bytes body;
    body.chunk("ifil", version);
    body.chunk("isng", info_text("EMU8000"));
    body.chunk("INAM", info_text("Veltric Reference"));
    body.chunk("ISFT", info_text(GENERATOR_TAG));
    body.chunk("ICMT", info_text(info_comment(plan.size_mib)));
    return list_chunk("INFO", body);
}

} // namespace soundfont
