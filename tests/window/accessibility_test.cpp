// The main window as a screen reader meets it: its accessibility tree, walked in process as
// AT-SPI would walk it. Every control a user can reach and every widget that shows something
// has a name; widgets whose content changes say the current state in their description.

#include "diagnostic_records/records.h"
#include "tests/support/accessibility_walk.h"
#include "veltric/look.h"
#include "veltric/window.h"
#include "veltric_visual/calibration_visual.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window that starts nothing: a fixed output list, plenty of memory.
std::unique_ptr<veltric::Window> quiet_window() {
    veltric::WindowSettings settings;
    settings.run.worker_program = "/nonexistent/worker";
    settings.run.soundfont = "/nonexistent/reference.sf2";
    settings.available_memory = [] { return std::uint64_t{1} << 34; };
    settings.list_outputs = [] { return std::vector<std::string>{"Built-in Audio", "USB DAC"}; };
    auto window = std::make_unique<veltric::Window>(veltric::look_values_for(1280, 1000), settings);
    window->show();
    return window;
}

TEST(WindowAccessibility, EveryControlAndEveryInformativeWidgetHasAName) {
    const auto window = quiet_window();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(root->role(), QAccessible::Window);
    test_support::expect_named_stops(root, 10);
}

// On Linux Qt names a combo box by its current item and gives its label as the "labelled by"
// relation, which screen readers read before the item; both must lead to the label.
TEST(WindowAccessibility, EveryButtonHasItsOwnMnemonic) {
    const auto window = quiet_window();
    QList<QKeySequence> keys;
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        EXPECT_FALSE(key.isEmpty());
        EXPECT_FALSE(keys.contains(key)) << "shared by two buttons";
        keys << key;
    }
    EXPECT_EQ(keys.size(), 5); // Keep playing and Stop among them, hidden until a soak
}

TEST(WindowAccessibility, TheOutputListIsLabelledByItsLabel) {
    const auto window = quiet_window();
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(window->outputs());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(window->outputs()->accessibleName(), "Speakers or headphones to test");
    QStringList labels;
    for (const auto& [other, relation] : combo->relations(QAccessible::Label)) {
        labels << other->text(QAccessible::Name);
    }
    EXPECT_EQ(labels, QStringList{"Speakers or headphones to test"});
}

TEST(WindowAccessibility, DescriptionsFollowTheRun) {
    const auto window = quiet_window();
    veltric::CalibrationVisual* visual = window->visual();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->progress());
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(visual);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Description), window->status()->text());

    visual->begin();
    diagnostic::ProgressRecord record;
    record.text = "Holding 64 notes together\u2026";
    record.notes = 64;
    visual->progress(record);
    const QString described = panel->text(QAccessible::Description);
    EXPECT_TRUE(described.contains("Holding 64 notes together")) << described.toStdString();
    EXPECT_TRUE(described.contains("64 notes together")) << described.toStdString();

    visual->finish(std::nullopt, true);
    EXPECT_TRUE(panel->text(QAccessible::Description).contains("Test cancelled"))
        << panel->text(QAccessible::Description).toStdString();
}

} // namespace
