#pragma once
// Fitting a window into the screen's work area. Pure and Qt-free so the console mode and the
// tests can use it without a display.

namespace veltric {

struct FittedSize {
    int width;
    int height;
    // True when the work area, after its lower clamp, is less than 800 pixels high: the whole
    // interface then uses its compact sizes.
    bool compact;
};

// The window stays 24 pixels inside the work area where it can, never grows beyond the
// preferred size and never shrinks below 640 x 620 (unless the preferred size is smaller).
// The available dimensions are truncated toward zero first. The main window uses the
// defaults; the report dialogs ask for 720 x 700 and ignore `compact`.
FittedSize fitted_window_size(double available_width, double available_height,
                              int preferred_width = 750, int preferred_height = 770);

} // namespace veltric
