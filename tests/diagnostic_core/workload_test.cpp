// The chords of the workload: how the note count is spread over the eight parts.

#include "diagnostic_core/workload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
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

// Past the eight parts' keys the chord goes on to their copies, 16 channels up, each copy
// keyed as its part: up to 1024 notes nothing changes, so the trials' chords stay their own.
TEST(Chord, BeyondTheKeysOfTheEightPartsGoesOnToTheirCopies) {
    for (const int notes : {1024, 2048, 16376}) {
        SCOPED_TRACE(notes);
        const auto by_channel = notes_by_channel(chord_lines(notes, 1));
        const int per_part = notes / 8;
        const int copies = (per_part + 127) / 128;
        EXPECT_EQ(by_channel.size(), 8u * static_cast<std::size_t>(copies));
        for (const WorkloadChannel& c : WORKLOAD_CHANNELS) {
            const std::vector<int>& own = by_channel.at(c.channel);
            ASSERT_EQ(own.size(), std::min(per_part, 128));
            if (c.channel != 9) {
                // Every key of the channel struck once: none ends a voice it already sounds.
                EXPECT_EQ(std::set<int>(own.begin(), own.end()).size(), own.size());
            }
            int total = 0;
            for (int copy = 0; copy < copies; ++copy) {
                const std::vector<int>& keys = by_channel.at(c.channel + 16 * copy);
                EXPECT_TRUE(std::equal(keys.begin(), keys.end(), own.begin()))
                    << "copy " << copy << " of channel " << c.channel;
                total += static_cast<int>(keys.size());
            }
            EXPECT_EQ(total, per_part);
        }
    }
}

} // namespace
} // namespace diagnostic
