// The window's size on a work area: its preferred size where it fits, else the compact layout.

#include "veltric_core/look_geometry.h"

#include <gtest/gtest.h>

// The size leaves 24 pixels of the work area free in each direction: 700x650 gives 676x626. It
// does not shrink below 640x620, even on a smaller area, unless the preferred size is itself
// smaller, as 600x500 is. Compact is a separate answer: at 1280x799 the full 750x770 still fits,
// yet the layout is compact.
TEST(FittedWindowSize, WorkAreaTable) {
    const struct {
        double available_width, available_height;
        int preferred_width, preferred_height;
        int width, height;
        bool compact;
    } cases[] = {
        {1920, 1040, 750, 770, 750, 770, false},  {1280, 800, 750, 770, 750, 770, false},
        {1280, 799, 750, 770, 750, 770, true},    {1366, 728, 750, 770, 750, 704, true},
        {1366, 728, 720, 700, 720, 700, true},    {700, 650, 750, 770, 676, 626, true},
        {1024, 600, 750, 770, 750, 620, true},    {600, 500, 720, 700, 640, 620, true},
        {1024, 600, 720, 700, 720, 620, true},    {800.9, 799.9, 750, 770, 750, 770, true},
        {663.9, 643.9, 750, 770, 640, 620, true}, {500, 400, 600, 500, 600, 500, true},
        {0, 0, 750, 770, 640, 620, true},
    };
    for (const auto& c : cases) {
        const auto size = veltric::fitted_window_size(c.available_width, c.available_height,
                                                      c.preferred_width, c.preferred_height);
        EXPECT_EQ(size.width, c.width) << c.available_width << "x" << c.available_height;
        EXPECT_EQ(size.height, c.height) << c.available_width << "x" << c.available_height;
        EXPECT_EQ(size.compact, c.compact) << c.available_width << "x" << c.available_height;
    }
    // Leaving out the preferred size must act like 750x770: the width stays 750 and the height
    // becomes 728 - 24 = 704.
    const auto defaults = veltric::fitted_window_size(1366, 728);
    EXPECT_EQ(defaults.width, 750);
    EXPECT_EQ(defaults.height, 704);
}
