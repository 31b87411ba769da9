#pragma once
// The roles screen readers meet in the program's windows, where Qt's own do not say what a
// widget is. Plain QWidgets, which Qt presents as a "client" area (AT-SPI: filler), are a
// window (AT-SPI: frame) when they are one, as a QMainWindow or a QDialog is; the live visual
// is a picture and the soak's timeline a chart (with their descriptions of what they show
// now); and widgets marked with shown_as() take the role of what they show.

class QWidget;

namespace veltric {

// Installs the accessibility factory once per process; later calls do nothing. Main thread.
void give_windows_their_role();

enum class ShownAs {
    // A line that says where a run is: a status bar, whose every new text a screen reader
    // announces (Qt 6.4 has no announcement of its own).
    status,
    // A read-only text (a QTextEdit) to read and select in, a document of the text role,
    // rather than the label Qt makes of a read-only text.
    document,
    // A painted chart, described by its accessible description.
    chart,
};

// Marks `widget`; call it before anything asks for the widget's accessibility interface (as
// soon as it is made), since Qt keeps the first one for the widget's whole life.
void show_as(QWidget& widget, ShownAs what);

} // namespace veltric
