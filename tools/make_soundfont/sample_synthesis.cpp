/*
 * Hands a slot to the pitched or the drum synthesiser according to its kind.
 */
#include "sample_synthesis.h"

namespace soundfont {

void synthesize_sample(const SampleSlot& slot, std::span<std::int16_t> out) {
    if (slot.kind == SampleKind::pitched) {
        synthesize_pitched(slot, out);
    } else {
        synthesize_drum(slot, out);
    }
}

} // namespace soundfont
