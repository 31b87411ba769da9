#pragma once
// Walks a widget tree's accessibility interfaces as a screen reader over AT-SPI would, in
// process, and checks that every place a reader stops at has a name.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QList>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Every widget below `root` that a reader would stop at: the controls, and the leaves of the
// tree (labels, pictures, painted panels, bars). Containers that only group others are left
// out; they are named by what they hold.
inline void collect_stops(QAccessibleInterface* node, const std::string& path,
                          std::vector<std::pair<std::string, QAccessibleInterface*>>& out) {
    static const QList<QAccessible::Role> CONTROLS{
        QAccessible::PushButton,   QAccessible::ComboBox, QAccessible::ProgressBar,
        QAccessible::EditableText, QAccessible::CheckBox, QAccessible::Slider};
    auto* widget = qobject_cast<QWidget*>(node->object());
    if (widget != nullptr && !widget->isVisible()) {
        return;
    }
    const std::string here = path + "/" +
                             (widget != nullptr ? widget->metaObject()->className() : "?") + "#" +
                             (widget != nullptr ? widget->objectName().toStdString() : "");
    if (CONTROLS.contains(node->role()) || node->childCount() == 0) {
        out.emplace_back(here, node);
        if (CONTROLS.contains(node->role())) {
            return; // a control's parts (the combo box's button, its line) are the control
        }
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) {
            collect_stops(child, here, out);
        }
    }
}

// Every stop below `root` has a name; the walk reaches at least `at_least` of them.
inline void expect_named_stops(QAccessibleInterface* root, std::size_t at_least) {
    std::vector<std::pair<std::string, QAccessibleInterface*>> stops;
    collect_stops(root, "", stops);
    ASSERT_GE(stops.size(), at_least) << "the walk did not reach the window's widgets";
    for (const auto& [path, node] : stops) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(node->text(QAccessible::Name).trimmed().isEmpty())
            << "role " << node->role() << " has no name";
    }
}

} // namespace test_support
