/*
 * Shows a finished check in two modal dialogs, the verdict and the technical report behind it.
 * show_summary and show_geeks each build a dialog on the stack and run it until it is closed; the
 * verdict's info button calls show_geeks with the same context. Both dialogs prepare their text
 * once, while being built, and their save buttons go through save_text, which asks for a name by
 * the context's own question or, without one, by the file dialog.
 */
#include "veltric/report_dialogs.h"

#include "veltric/window_role.h"

#include "veltric_core/look_geometry.h"
#include "veltric_core/report_files.h"
#include "veltric_core/wording.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <filesystem>

namespace veltric {

using diagnostic::Json;

namespace {

constexpr int DIALOG_WIDTH = 720;
constexpr int DIALOG_HEIGHT = 700;

// A missing report, a JSON null and an empty object {} all count as no report.
bool non_empty_report(const std::optional<Json>& report) {
    return report && report->is_object() && !report->empty();
}

// Fits to the work area stored in the look, not the screen's present one, with 720 x 700 as the
// size asked for.
void size_dialog(QDialog& dialog, const LookValues& look) {
    const FittedSize size = fitted_window_size(look.available_width, look.available_height,
                                               DIALOG_WIDTH, DIALOG_HEIGHT);
    dialog.resize(size.width, size.height);
}

// The line above the buttons that says why the last save failed; hidden until one does.
void add_save_notice(QVBoxLayout& layout, QLabel& notice) {
    notice.setObjectName(QStringLiteral("save_notice"));
    notice.setWordWrap(true);
    notice.setStyleSheet(QStringLiteral("color:#ffb38a;"));
    notice.hide();
    layout.addWidget(&notice);
}

// Asks for a file name and writes `text` there. A failed write says why in `notice`, a
// successful one hides it, a cancelled question changes nothing; the dialog stays usable.
void save_text(const ReportContext& context, QWidget* dialog, QLabel& notice, const QString& what,
               const QString& caption, const QString& suggested_name, const std::string& text) {
    // The conditional yields a temporary, and binding it to a const reference keeps it alive until
    // the function returns.
    const FileNameQuestion& ask =
        context.ask_file_name ? context.ask_file_name : FileNameQuestion(ask_save_file_name);
    const QString path = ask(dialog, caption, suggested_name, QStringLiteral("Text files (*.txt)"));
    if (path.isEmpty()) {
        return;
    }
    std::string reason;
    if (write_text_file(std::filesystem::path(path.toStdU16String()), text, &reason)) {
        notice.hide();
        return;
    }
    // One arg() call with all three strings fills the places in a single pass. Chained calls would
    // search the inserted text again, and a file named 50%3.txt would get the reason in the middle
    // of its name.
    notice.setText(QStringLiteral("Could not save the %1 to %2: %3")
                       .arg(what, QDir::toNativeSeparators(path), QString::fromStdString(reason)));
    notice.show();
}

// The widgets are members, so the dialog owns them without heap bookkeeping; Qt removes each
// child from its parent when the member is destroyed (members go before the QDialog base).
class VerdictDialog : public QDialog {
public:
    VerdictDialog(const ReportContext& context, const std::string& title, const std::string& body,
                  const std::optional<Json>& report)
        : QDialog(context.parent), context_(context), report_(report),
          file_text_(verdict_file_text(title, body)) {
        setWindowTitle(QStringLiteral("Your Veltric report"));
        size_dialog(*this, context.look);

        // The header comes from the heap without a parent; adding it to this layout makes it a
        // child of the dialog, which deletes it.
        layout_.addWidget(brand(context.look));
        heading_.setText(QString::fromStdString(title));
        heading_.setObjectName(QStringLiteral("title"));
        heading_.setWordWrap(true);
        layout_.addWidget(&heading_);
        show_as(text_, ShownAs::document);
        text_.setPlainText(QString::fromStdString(body));
        text_.setAccessibleName(QStringLiteral("Result"));
        layout_.addWidget(&text_);
        add_save_notice(layout_, save_notice_);

        if (non_empty_report(report_)) {
            // Added before the other two, so it stands leftmost. Without a report it is never
            // constructed and the row starts with the info button.
            save_.emplace(QStringLiteral("&Save report"));
            buttons_.addWidget(&*save_);
            connect(&*save_, &QPushButton::clicked, this, [this] {
                save_text(context_, this, save_notice_, QStringLiteral("report"),
                          QStringLiteral("Save your report"), QStringLiteral("Orvalis-Veltric.txt"),
                          file_text_);
            });
        }
        buttons_.addWidget(&geeks_);
        buttons_.addWidget(&ok_);
        layout_.addLayout(&buttons_);
        connect(&geeks_, &QPushButton::clicked, this, [this] {
            // Opens while this dialog stays open underneath, since exec() runs a nested event
            // loop. An empty object is handed on as no report.
            show_geeks(context_, non_empty_report(report_) ? report_ : std::nullopt);
        });
        connect(&ok_, &QPushButton::clicked, this, &QDialog::accept);
    }

private:
    ReportContext context_;
    std::optional<Json> report_;
    std::string file_text_;
    // Declared before the widgets and the button row, so it is destroyed after them. addLayout
    // makes buttons_ a child of this layout; were the layout to go first, it would try to delete a
    // member that was never on the heap.
    QVBoxLayout layout_{this};
    QLabel heading_;
    QTextBrowser text_;
    QLabel save_notice_;
    QHBoxLayout buttons_;
    std::optional<QPushButton> save_; // only for a non-empty report
    // Alt+letter for each button, as in every dialog of the desktop.
    QPushButton geeks_{QStringLiteral("&Info for geeks")};
    QPushButton ok_{QStringLiteral("&OK")};
};

// Built like the verdict dialog, but its save button is there even without a report, as the
// technical text is made in either case.
class TechnicalDialog : public QDialog {
public:
    // The context's system and error callbacks are asked while the dialog is built, so each
    // opening fetches them anew; one that is not set counts as nothing known.
    TechnicalDialog(const ReportContext& context, const std::optional<Json>& report)
        : QDialog(context.parent), context_(context),
          text_content_(technical_report(
              report, context.system ? std::optional(context.system()) : std::nullopt,
              context.error ? context.error() : std::nullopt)) {
        setWindowTitle(QStringLiteral("Orvalis • Info for geeks"));
        size_dialog(*this, context.look);

        layout_.addWidget(brand(context.look));
        show_as(text_, ShownAs::document);
        text_.setPlainText(QString::fromStdString(text_content_));
        text_.setAccessibleName(QStringLiteral("Technical report"));
        layout_.addWidget(&text_);
        add_save_notice(layout_, save_notice_);
        buttons_.addWidget(&save_);
        buttons_.addWidget(&ok_);
        layout_.addLayout(&buttons_);
        connect(&save_, &QPushButton::clicked, this, [this] {
            save_text(context_, this, save_notice_, QStringLiteral("technical report"),
                      QStringLiteral("Save technical report"),
                      QStringLiteral("Orvalis-Veltric-Technical.txt"), text_content_);
        });
        connect(&ok_, &QPushButton::clicked, this, &QDialog::accept);
    }

private:
    ReportContext context_;
    std::string text_content_; // computed once; the save button writes exactly this
    // The same order rule as in VerdictDialog: the layout comes before the widgets and the button
    // row.
    QVBoxLayout layout_{this};
    QTextBrowser text_;
    QLabel save_notice_;
    QHBoxLayout buttons_;
    QPushButton save_{QStringLiteral("&Save technical report")};
    QPushButton ok_{QStringLiteral("&OK")};
};

} // namespace

// The result is empty when the user cancels, which save_text takes as a wish to write nothing.
QString ask_save_file_name(QWidget* parent, const QString& caption, const QString& suggested_name,
                           const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested_name, filter);
}

void show_summary(const ReportContext& context, const std::string& title, const std::string& body,
                  const std::optional<Json>& report) {
    VerdictDialog dialog(context, title, body, report);
    dialog.exec();
}

void show_geeks(const ReportContext& context, const std::optional<Json>& report) {
    TechnicalDialog dialog(context, report);
    dialog.exec();
}

} // namespace veltric
