/*
 * Checks the text shown for an audio output, built from a description and an interface name, and
 * the rule by which such labels are collected into a list. The first test runs a table of pairs
 * through output_label. The second feeds one vector through several append_distinct_label calls,
 * so their order matters: a repeat is refused because of what an earlier call added.
 */
#include "platform/output_label.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase {
    const char* description;
    const char* interface_name;
    const char* label;
};

TEST(OutputLabel, FollowsTheLabelRule) {
    const LabelCase cases[] = {
        {"Speakers", "Realtek(R) Audio", "Speakers (Realtek(R) Audio)"},
        {"Built-in Audio Analog Stereo", "HDA Intel PCH",
         "Built-in Audio Analog Stereo (HDA Intel PCH)"},
        // A description that already holds "(" is used alone, whatever the interface.
        {"Line (USB)", "USB Codec", "Line (USB)"},
        {"Speakers", "", "Speakers"},
        {"Speakers", " \t ", "Speakers"},
        // An empty description still shows the interface, starting with the blank.
        {"", "HDMI", " (HDMI)"},
        {"  Speakers \t", "  Realtek(R) Audio\n", "Speakers (Realtek(R) Audio)"},
        {"", "", ""},
        {" \t", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::output_label(c.description, c.interface_name), c.label)
            << "description '" << c.description << "', interface '" << c.interface_name << "'";
    }
}

TEST(OutputLabel, ListKeepsFirstOccurrenceAndDropsEmpty) {
    std::vector<std::string> labels;
    EXPECT_TRUE(platform::append_distinct_label(labels, "Speakers (A)"));
    EXPECT_TRUE(platform::append_distinct_label(labels, "Headphones (B)"));
    EXPECT_FALSE(platform::append_distinct_label(labels, "Speakers (A)"));
    EXPECT_FALSE(platform::append_distinct_label(labels, ""));
    // The leading blank survives, because this is exactly what output_label gives for an empty
    // description; trimming here would change the label.
    EXPECT_TRUE(platform::append_distinct_label(labels, " (HDMI)"));
    EXPECT_EQ(labels, (std::vector<std::string>{"Speakers (A)", "Headphones (B)", " (HDMI)"}));
}

} // namespace
