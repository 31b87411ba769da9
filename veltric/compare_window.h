#pragma once
// The window of `veltric --compare` in a desktop session: the brand header, the charts of both
// sides' newest checks side by side (labelled A and B with when and on which output they ran),
// the side-by-side table and the conclusion, in the program's look. The charts are the widgets
// named "chart_a" and "chart_b".

#include "veltric/look.h"
#include "veltric_core/report_compare.h"

#include <QWidget>

class QLabel;

namespace veltric {

class CompareWindow : public QWidget {
public:
    CompareWindow(const LookValues& look, const CheckSide& a, const CheckSide& b,
                  QWidget* parent = nullptr);

    // The "Conclusion: …" line, for tests.
    QLabel* conclusion() const { return conclusion_; }

private:
    QLabel* conclusion_ = nullptr;
};

// Window mode for the comparison: builds the application with the program's look, shows the
// window fitted to the screen and returns the event loop's exit code once it is closed.
int show_compare_window(int argc, char** argv, const CheckSide& a, const CheckSide& b);

} // namespace veltric
