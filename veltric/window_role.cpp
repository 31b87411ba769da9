#include "veltric/window_role.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace veltric {

namespace {

// Qt asks the factories for each class of the object's hierarchy, most derived first; a plain
// top-level QWidget reaches "QWidget" with no interface of Qt's own yet.
QAccessibleInterface* window_interface(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow() || class_name != QLatin1String("QWidget")) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void give_windows_their_role() {
    static const bool installed = [] {
        QAccessible::installFactory(window_interface);
        return true;
    }();
    (void)installed;
}

} // namespace veltric
