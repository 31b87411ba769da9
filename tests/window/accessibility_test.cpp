// The main window as a screen reader meets it: its accessibility tree, walked in process as
// AT-SPI would walk it. Every control a user can reach and every widget that shows something
// has a name and the role of what it is; widgets whose content changes say the current state
// in their description, the bar gives the time taken, and the status line announces each
// stage and the verdict.

#include "diagnostic_records/records.h"
#include "dialog_driver.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/sample_reports.h"
#include "tests/support/temp_folder.h"
#include "veltric/look.h"
#include "veltric/soak_panel.h"
#include "veltric/window.h"
#include "veltric_core/wording.h"
#include "veltric_visual/calibration_visual.h"
#include "veltric_visual/soak_timeline.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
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
TEST(WindowAccessibility, EveryButtonAndTheOutputListHaveTheirOwnMnemonic) {
    const auto window = quiet_window();
    QList<QKeySequence> keys;
    QStringList texts;
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        texts << button->text();
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            EXPECT_EQ(label->buddy(), window->outputs());
            texts << label->text();
        }
    }
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QKeySequence key = QKeySequence::mnemonic(text);
        EXPECT_FALSE(key.isEmpty());
        EXPECT_FALSE(keys.contains(key)) << "shared by two controls";
        keys << key;
    }
    // Keep playing and Stop among them, hidden until a soak; the list's label last.
    EXPECT_EQ(keys.size(), 6);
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

// What a reader is told of the pictures and the texts: the live visual is a picture and the
// soak's timeline a chart, each described as it is now; the status line is a status bar named
// by its text; the report texts are read-only documents whose text can be read and selected,
// not labels.
TEST(WindowAccessibility, PicturesChartsStatusAndDocumentsHaveTheirRoles) {
    const auto window = quiet_window();
    QAccessibleInterface* visual = QAccessible::queryAccessibleInterface(window->visual());
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->role(), QAccessible::Graphic);
    EXPECT_EQ(visual->text(QAccessible::Name), "Music workout");
    EXPECT_FALSE(visual->text(QAccessible::Description).isEmpty());

    QAccessibleInterface* timeline =
        QAccessible::queryAccessibleInterface(window->soak()->timeline());
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->role(), QAccessible::Chart);
    window->soak()->timeline()->setAccessibleDescription("Measuring at buffer 256");
    EXPECT_EQ(timeline->text(QAccessible::Description), "Measuring at buffer 256");

    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window->status());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), window->status()->text());

    veltric::ReportContext context;
    context.parent = window.get();
    context.look = window->look();
    const std::string body = "First line of the verdict.\nSecond line.";
    for (bool technical : {false, true}) {
        SCOPED_TRACE(technical ? "technical" : "verdict");
        dialog_driver::when_dialog_opens([&](QDialog& dialog) {
            auto* browser = dialog.findChild<QTextBrowser*>();
            ASSERT_NE(browser, nullptr);
            QAccessibleInterface* text = QAccessible::queryAccessibleInterface(browser);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->role(), QAccessible::EditableText); // AT-SPI: text
            EXPECT_TRUE(text->state().readOnly);
            EXPECT_FALSE(text->state().editable);
            EXPECT_TRUE(text->state().focusable);
            QAccessibleTextInterface* words = text->textInterface();
            ASSERT_NE(words, nullptr);
            const QString all = browser->toPlainText();
            EXPECT_EQ(words->characterCount(), all.size());
            EXPECT_EQ(words->text(0, words->characterCount()), all);
            if (!technical) {
                EXPECT_EQ(all.toStdString(), body);
            }
            words->setSelection(0, 6, 10);
            int start = 0;
            int end = 0;
            words->selection(0, &start, &end);
            EXPECT_EQ(words->selectionCount(), 1);
            EXPECT_EQ(words->text(start, end), all.mid(6, 4));
            EXPECT_EQ(browser->textCursor().selectedText(), all.mid(6, 4));
        });
        if (technical) {
            veltric::show_geeks(context, std::nullopt);
        } else {
            veltric::show_summary(context, "Title", body, std::nullopt);
        }
    }
}

bool wait_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A window whose worker is the fake one of the window tests: it appends `lines` to the log
// and, with `hold`, stays until it is killed.
std::unique_ptr<veltric::Window> fake_run_window(const test_support::TempFolder& folder,
                                                 const std::vector<std::string>& lines, bool hold) {
    const auto records = folder / "records.jsonl";
    std::ofstream out(records, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    out.close();
    setenv("FAKE_WORKER_RECORDS", records.c_str(), 1);
    setenv("FAKE_WORKER_HOLD", hold ? "1" : "0", 1);
    veltric::WindowSettings settings;
    settings.run.worker_program = FAKE_WORKER;
    settings.run.soundfont = "/sound/fonts/reference.sf2";
    settings.available_memory = [] { return std::uint64_t{1} << 34; };
    settings.list_outputs = [] { return std::vector<std::string>{"Fake"}; };
    auto window = std::make_unique<veltric::Window>(veltric::look_values_for(1280, 1000), settings);
    window->show();
    return window;
}

// During a check the bar's value is the time taken, out of the three minutes a check takes at
// most, and its description says it as the terminal does; each stage, the cancel and the
// verdict become the status bar's name, whose change a screen reader announces. (The change
// event itself is QLabel's; Qt 6.4 delivers none in process without a platform bridge.)
TEST(WindowAccessibility, TheBarGivesTheTimeTakenAndTheStatusAnnouncesEachStage) {
    const test_support::TempFolder folder("veltric-a11y-run");
    diagnostic::ProgressRecord stage;
    stage.stage = diagnostic::Stage::polyphony;
    stage.notes = 192;
    const QString stage_text = QString::fromStdString(veltric::plain_progress(stage));
    {
        const auto window = fake_run_window(
            folder, {R"({"kind": "progress", "text": "x", "stage": "polyphony", "notes": 192})"},
            true);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->progress());
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->valueInterface(), nullptr);
        EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
        window->start();
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window->status());
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->role(), QAccessible::StatusBar);
        ASSERT_TRUE(wait_until([&] { return window->status()->text() == stage_text; }, 20))
            << window->status()->text().toStdString();
        EXPECT_EQ(status->text(QAccessible::Name), stage_text);
        EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 180);
        ASSERT_TRUE(
            wait_until([&] { return bar->valueInterface()->currentValue().toInt() >= 1; }, 20));
        const QString described = bar->text(QAccessible::Description);
        EXPECT_TRUE(described.startsWith(stage_text)) << described.toStdString();
        EXPECT_TRUE(described.contains(QString::fromUtf8(" of about 2\u20133 min")))
            << described.toStdString();

        window->stop();
        ASSERT_TRUE(wait_until([&] { return !window->running(); }, 20));
        EXPECT_EQ(status->text(QAccessible::Name).toStdString(), veltric::CANCELLED_STATUS);
        EXPECT_EQ(bar->valueInterface()->currentValue().toInt(),
                  bar->valueInterface()->maximumValue().toInt());
    }
    {
        const auto window =
            fake_run_window(folder,
                            {diagnostic::to_log_json(diagnostic::Json{
                                {"kind", "result"}, {"report", test_support::passing_report()}})},
                            false);
        QTimer close_dialogs;
        QObject::connect(&close_dialogs, &QTimer::timeout, [] {
            if (QDialog* dialog = dialog_driver::current_dialog()) {
                dialog->accept();
            }
        });
        close_dialogs.start(20);
        window->start();
        const std::string verdict = veltric::plain_report(diagnostic::CalibrationReport::from_json(
                                                              test_support::passing_report()))
                                        .first;
        ASSERT_TRUE(
            wait_until([&] { return window->status()->text().toStdString() == verdict; }, 20))
            << window->status()->text().toStdString();
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(window->status());
        EXPECT_EQ(status->text(QAccessible::Name).toStdString(), verdict);
    }
}

} // namespace
