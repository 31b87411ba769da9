// The chords of the workload: how the note count is spread over the eight parts.

#include "diagnostic_core/workload.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

// channel -> notes, in the order the lines come.
std::map<int, std::vector<int>> notes_by_channel(const std::vector<std::string>& lines) {
    std::map<int, std::vector<int>> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word;
        int channel = 0, note = 0, velocity = 0;
        in >> word >> channel >> note >> velocity;
        EXPECT_EQ(word, "noteon");
        EXPECT_EQ(velocity, 96);
        out[channel].push_back(note);
    }
    return out;
}

TEST(Chord, SpreadsTheNotesEvenlyOverTheEightChannels) {
    const auto small = notes_by_channel(chord_lines(32, 1));
    ASSERT_EQ(small.size(), 8u);
    for (const WorkloadChannel& c : WORKLOAD_CHANNELS) {
        const std::vector<int> expected =
            c.channel == 9 ? std::vector<int>{36, 37, 38, 39} : std::vector<int>{37, 39, 41, 43};
        EXPECT_EQ(small.at(c.channel), expected) << "channel " << c.channel;
    }

    const std::vector<std::string> big = chord_lines(256, 2);
    EXPECT_EQ(big.front(), "noteon 0 38 96"); // channel order: 0 first, 12 last
    EXPECT_EQ(big.back(), "noteon 12 100 96");
    for (const auto& [channel, notes] : notes_by_channel(big)) {
        ASSERT_EQ(notes.size(), 32u) << "channel " << channel;
        EXPECT_EQ(notes.back(), channel == 9 ? 67 : 98 + 2) << "channel " << channel;
    }
}

} // namespace
} // namespace diagnostic
