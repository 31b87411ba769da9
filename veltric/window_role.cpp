#include "veltric/window_role.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace veltric {

namespace {

// A plain widget's interface, whose role follows whether the widget is a window now: Qt keeps
// an interface for the widget's whole life, and widgets are often made without a parent and
// put into a layout afterwards.
class PlainWidget : public QAccessibleWidget {
public:
    explicit PlainWidget(QWidget* widget) : QAccessibleWidget(widget) {}
    QAccessible::Role role() const override {
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }
};

// Qt asks the factories for each class of the object's hierarchy, most derived first; a plain
// QWidget reaches "QWidget" with no interface of Qt's own yet.
QAccessibleInterface* plain_widget_interface(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || class_name != QLatin1String("QWidget")) {
        return nullptr;
    }
    return new PlainWidget(widget);
}

} // namespace

void give_windows_their_role() {
    static const bool installed = [] {
        QAccessible::installFactory(plain_widget_interface);
        return true;
    }();
    (void)installed;
}

} // namespace veltric
