#include "veltric/window_role.h"

#include "veltric_visual/calibration_visual.h"
#include "veltric_visual/soak_timeline.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace veltric {

namespace {

constexpr const char* SHOWN_AS = "veltric_shown_as";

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

// A label read as a status bar, named by its current text.
class StatusLine : public QAccessibleWidget {
public:
    explicit StatusLine(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// A read-only text edit as a document: its whole text, the caret and the selection, which is
// what a screen reader reads and moves through. Offsets are the document's positions, which
// for plain text are those of toPlainText().
class ReadOnlyDocument : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyDocument(QTextEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? plain() : QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = edit()->textCursor();
        *start = index == 0 && cursor.hasSelection() ? cursor.selectionStart() : 0;
        *end = index == 0 && cursor.hasSelection() ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int, int start, int end) override {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(start));
        cursor.setPosition(clamped(end), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override {
        const QString all = plain();
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(plain().size()); }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        QRect rect = edit()->cursorRect(cursor);
        const QString character = text(offset, offset + 1);
        rect.setWidth(std::max(1, edit()->fontMetrics().horizontalAdvance(character)));
        return {edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        return edit()->viewport()->rect().contains(local)
                   ? edit()->cursorForPosition(local).position()
                   : -1;
    }
    void scrollToSubstring(int start, int end) override {
        setSelection(0, start, end);
        edit()->ensureCursorVisible();
    }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QTextEdit* edit() const { return static_cast<QTextEdit*>(widget()); }
    QString plain() const { return edit()->toPlainText(); }
    int clamped(int position) const { return std::clamp(position, 0, characterCount()); }
};

// Qt asks the factories for each class of the object's hierarchy, most derived first, and the
// most recently installed factory first: this one comes before Qt's own widgets' factory.
QAccessibleInterface* program_interface(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (class_name == QLatin1String(CalibrationVisual::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    }
    if (class_name == QLatin1String(SoakTimeline::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::Chart);
    }
    // Asked once, for the most derived class, so that Qt's own interface for a base class
    // does not come first.
    if (class_name == QLatin1String(widget->metaObject()->className())) {
        const QVariant shown = widget->property(SHOWN_AS);
        if (shown.isValid()) {
            switch (static_cast<ShownAs>(shown.toInt())) {
            case ShownAs::status:
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    return new StatusLine(label);
                }
                break;
            case ShownAs::document:
                if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
                    return new ReadOnlyDocument(edit);
                }
                break;
            case ShownAs::chart:
                return new QAccessibleWidget(widget, QAccessible::Chart);
            }
        }
    }
    if (class_name == QLatin1String("QWidget")) {
        return new PlainWidget(widget); // no interface of Qt's own yet
    }
    return nullptr;
}

} // namespace

void give_windows_their_role() {
    static const bool installed = [] {
        QAccessible::installFactory(program_interface);
        return true;
    }();
    (void)installed;
}

void show_as(QWidget& widget, ShownAs what) {
    give_windows_their_role();
    widget.setProperty(SHOWN_AS, static_cast<int>(what));
}

} // namespace veltric
