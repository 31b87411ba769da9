#pragma once
// Driving modal dialogs from a test: the handler runs inside the dialog's own event loop
// (queued before exec() starts), gets the dialog that is then modal, and the dialog is closed
// after the handler if it is still open, so a failed expectation never leaves a test hanging.

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace dialog_driver {

inline QDialog* current_dialog() {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        return dialog;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

inline void when_dialog_opens(std::function<void(QDialog&)> handler) {
    QTimer::singleShot(0, [handler = std::move(handler)] {
        QDialog* dialog = current_dialog();
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog opened";
            return;
        }
        handler(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

// The visible push buttons of `dialog`, left to right.
inline std::vector<QPushButton*> buttons_of(QDialog& dialog) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&dialog)) {
            buttons.push_back(button);
        }
    }
    std::sort(buttons.begin(), buttons.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(&dialog, QPoint(0, 0)).x() < b->mapTo(&dialog, QPoint(0, 0)).x();
    });
    return buttons;
}

// A button's words as shown: without the mnemonic's marker ("&&" shows one "&").
inline QString shown_text(const QPushButton& button) {
    QString shown;
    const QString text = button.text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

inline QStringList button_texts(QDialog& dialog) {
    QStringList texts;
    for (QPushButton* button : buttons_of(dialog)) {
        texts << shown_text(*button);
    }
    return texts;
}

inline QPushButton* button(QDialog& dialog, const QString& text) {
    for (QPushButton* candidate : buttons_of(dialog)) {
        if (shown_text(*candidate) == text) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace dialog_driver
