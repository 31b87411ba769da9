#pragma once
// The program's look: the start-up look values, the one application style sheet, the brand
// header and the application's name and icon. The look values are computed once, when
// window mode starts, and handed to the window and every dialog; a later change of screen
// is deliberately not followed.

#include <QString>

class QApplication;
class QWidget;

namespace veltric {

struct LookValues {
    int available_width = 0; // work area of the primary screen, read once
    int available_height = 0;
    int target_width = 0; // main window size from fitted_window_size (750 x 770 preferred)
    int target_height = 0;
    bool compact = false; // work area below 800 pixels high
};

// Pixel sizes that follow from the compact flag.
struct LookSizes {
    int base_font;   // every widget
    int title_font;  // labels named "title"
    int button_vpad; // push buttons, top and bottom
    int field_pad;   // drop-down lists and text browsers, all sides
    int logo_side;   // square logo of the brand header
    int brand_font;  // brand name of the brand header
};

LookSizes look_sizes(bool compact);

// Look values for a given work area (the pure part, used by tests and capture modes).
LookValues look_values_for(int available_width, int available_height);

// Look values from the primary screen's available geometry. Needs the application object;
// without any screen the work area counts as 0 x 0 (the window then takes its minimum size).
LookValues read_look_values();

// The application-wide style sheet.
QString style_sheet(bool compact);

// A new brand header (logo and "Orvalis" name, left-aligned) each call. The caller places it
// in its layout, which takes ownership. A missing logo file leaves the logo area blank.
QWidget* brand(const LookValues& look, QWidget* parent = nullptr);

// Start-up steps, in the order window mode runs them:
// the application name "Orvalis Veltric" and the window icon ROOT/assets/branding/Orvalis.ico
// (a missing icon leaves it empty);
void set_application_identity(QApplication& app);
// the style sheet for the look's compact flag, on the application object.
void set_application_style(QApplication& app, const LookValues& look);
// Both of the above.
void apply_application_look(QApplication& app, const LookValues& look);

} // namespace veltric
