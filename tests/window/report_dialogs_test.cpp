// The verdict and technical dialogs offscreen: titles, texts, buttons, sizes, the brand
// header's compact sizes, the application style sheet, and the saved files' bytes (saving
// goes through the file-name seam, since a test cannot click a native dialog).

#include "dialog_driver.h"
#include "tests/support/sample_reports.h"
#include "veltric/look.h"
#include "veltric/report_dialogs.h"
#include "veltric_core/wording.h"
#include "veltric_visual/font_families.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <optional>
#include <string>

using diagnostic::Json;
using dialog_driver::button;
using dialog_driver::button_texts;
using dialog_driver::when_dialog_opens;
using test_support::failing_report;
using test_support::passing_report;

namespace {

// Fixed facts instead of the real machine's, so the expected technical text can be built from the
// same values anywhere. The RAM figure is 8 * 1024^3 bytes, and "Test CPU" doubles as the marker
// that shows whether these facts reached a dialog.
const diagnostic::SystemInfo SYSTEM =
    diagnostic::SystemInfo::from_json({{"cpu_model", "Test CPU"},
                                       {"physical_cores", 2},
                                       {"logical_processors", 2},
                                       {"ram_total_bytes", 8589934592LL},
                                       {"os", "Debian GNU/Linux 12"},
                                       {"architecture", "x86_64"}});

// One file-name question as the seam received it. The parent is only compared by address, and
// inside the handlers, while the dialog it points to is still open.
struct SaveCall {
    QWidget* parent;
    QString caption, suggested_name, filter;
};

// One main window and the context the window would build; the save seam answers from a
// queue of file names and records every question.
struct Fixture {
    // Never shown; it only gives the dialogs a parent that the tests can recognise.
    QWidget main_window;
    // Read through a callback each time a dialog asks, so a test can change it between two dialogs
    // of one fixture.
    std::optional<std::string> error;
    // Taken from the front, one for each question. A null name stands for a cancelled question,
    // and so does an empty queue.
    std::deque<QString> answers;
    std::vector<SaveCall> questions;

    // The callbacks capture this fixture by pointer, so it must stay in place and outlive the
    // context and every dialog opened with it. The default work area is one of those that get the
    // smaller brand header in SizesFollowTheWorkArea.
    veltric::ReportContext context(int work_width = 1366, int work_height = 728) {
        veltric::ReportContext c;
        c.parent = &main_window;
        c.look = veltric::look_values_for(work_width, work_height);
        c.system = [] { return SYSTEM; };
        c.error = [this] { return error; };
        c.ask_file_name = [this](QWidget* parent, const QString& caption, const QString& name,
                                 const QString& filter) {
            // The braces fill SaveCall by position, so the order here must follow the order of its
            // fields.
            questions.push_back({parent, caption, name, filter});
            // Calling front() or pop_front() on an empty deque is undefined, so both are guarded;
            // a question beyond the queued answers counts as cancelled.
            QString answer = answers.empty() ? QString() : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
            return answer;
        };
        return c;
    }
};

// Gives a placeholder when there is no browser, so the comparison fails with a readable message
// instead of dereferencing null.
QString browser_text(QDialog& dialog) {
    auto* browser = dialog.findChild<QTextBrowser*>();
    return browser ? browser->toPlainText() : QStringLiteral("<no text browser>");
}

// Opened without the Text flag, so line endings and any byte-order mark arrive as they are on
// disk. An unreadable file yields a placeholder that no expected content equals.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Copies the bytes with an explicit length and no change of encoding, so a comparison with a file
// is byte for byte.
QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The save button depends on there being a report with content: an empty JSON object gets the same
// two buttons as no report at all. The body carries literal tags to show that it is displayed as
// plain text.
TEST(ReportDialogs, VerdictDialogContentsAndButtons) {
    const struct {
        const char* name;
        std::optional<Json> report;
        QStringList buttons;
    } cases[] = {
        {"with report", passing_report(), {"Save report", "Info for geeks", "OK"}},
        {"without report", std::nullopt, {"Info for geeks", "OK"}},
        {"empty report", Json::object(), {"Info for geeks", "OK"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        bool opened = false;
        // Queued before show_summary, which blocks until the dialog closes; the handler then runs
        // inside that call. A failed ASSERT leaves only the handler, after which the driver
        // rejects the dialog and the loop goes on.
        when_dialog_opens([&](QDialog& dialog) {
            opened = true;
            EXPECT_EQ(dialog.windowTitle(), "Your Veltric report") << c.name;
            EXPECT_EQ(dialog.parentWidget(), &f.main_window) << c.name;
            EXPECT_EQ(button_texts(dialog), c.buttons) << c.name;
            auto* heading = dialog.findChild<QLabel*>("title");
            ASSERT_NE(heading, nullptr) << c.name;
            EXPECT_EQ(heading->text(), "Could not start the test") << c.name;
            EXPECT_TRUE(heading->wordWrap()) << c.name;
            // Were the body treated as rich text, the tags would be gone from the browser's plain
            // text and this would fail.
            EXPECT_EQ(browser_text(dialog), "Line one\n\n• <b>plain</b> text…") << c.name;
            EXPECT_TRUE(dialog.findChild<QTextBrowser*>()->isReadOnly()) << c.name;
            button(dialog, "OK")->click();
            EXPECT_FALSE(dialog.isVisible()) << c.name;
        });
        veltric::show_summary(f.context(), "Could not start the test",
                              "Line one\n\n• <b>plain</b> text…", c.report);
        EXPECT_TRUE(opened) << c.name;
    }
}

// The expected text comes from technical_report itself, so this checks which report, system facts
// and error the dialog passes on, not the wording.
TEST(ReportDialogs, TechnicalDialogReadsTheErrorWhenItOpens) {
    Fixture f;
    const Json report = passing_report();
    // Two rounds on one fixture: text kept from the first opening would still say "First failure"
    // in the second.
    for (const char* error : {"First failure", "Second failure"}) {
        f.error = error;
        when_dialog_opens([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Orvalis • Info for geeks");
            EXPECT_EQ(dialog.parentWidget(), &f.main_window);
            EXPECT_EQ(button_texts(dialog), QStringList({"Save technical report", "OK"}));
            EXPECT_EQ(browser_text(dialog).toStdString(),
                      veltric::technical_report(report, SYSTEM, std::string(error)));
            button(dialog, "OK")->click();
        });
        veltric::show_geeks(f.context(), report);
    }

    // Without a report: the window's facts and no measurements.
    f.error.reset();
    // Clicks nothing: the driver rejects a dialog that is still open when the handler returns.
    when_dialog_opens([&](QDialog& dialog) {
        EXPECT_EQ(browser_text(dialog).toStdString(),
                  veltric::technical_report(std::nullopt, SYSTEM));
    });
    veltric::show_geeks(f.context(), std::nullopt);

    // A saved report whose facts are null shows them as unknown, not the window's.
    Json unknown = passing_report();
    // The key stays in the report with a JSON null, which is a different case from having no
    // report, where the window's facts are used.
    unknown["system_info"] = nullptr;
    when_dialog_opens([&](QDialog& dialog) {
        const std::string text = browser_text(dialog).toStdString();
        EXPECT_NE(text.find("\nCPU: Unknown\nRAM: 0.0 GB usable\nCores: ? physical / ? logical\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Test CPU"), std::string::npos);
    });
    veltric::show_geeks(f.context(), unknown);
}

// Nests two modal loops: the verdict's handler queues a second handler and then clicks, and that
// one runs in the technical dialog's own loop while the click is still in progress.
TEST(ReportDialogs, GeeksFromTheVerdictOpensOnTopAndReturns) {
    Fixture f;
    f.error = "Old error";
    bool technical_seen = false;
    when_dialog_opens([&](QDialog& verdict) {
        when_dialog_opens([&](QDialog& technical) {
            technical_seen = true;
            EXPECT_NE(&technical, &verdict);
            EXPECT_EQ(technical.windowTitle(), "Orvalis • Info for geeks");
            EXPECT_TRUE(verdict.isVisible());
            const QString text = browser_text(technical);
            EXPECT_TRUE(text.contains("Diagnostic error: Old error"));
            EXPECT_TRUE(text.contains("\"device\": \"Speakers (Realtek® Audio)\""));
            button(technical, "OK")->click();
        });
        button(verdict, "Info for geeks")->click(); // returns when the technical dialog closes
        // With the inner loop over, the verdict must be the active dialog again, still open and
        // ready for more clicks.
        EXPECT_EQ(dialog_driver::current_dialog(), &verdict);
        EXPECT_TRUE(verdict.isVisible());
    });
    veltric::show_summary(f.context(), "t", "b", passing_report());
    EXPECT_TRUE(technical_seen);
}

// Both dialogs share one size and one brand header. At 1024x600 the expected height is 620, more
// than the 600 available, so simply cutting the height to the work area would fail here; at 1040
// the height still stays at 700.
TEST(ReportDialogs, SizesFollowTheWorkArea) {
    const struct {
        int work_width, work_height;
        QSize size;
        int logo_side;
        const char* brand_font;
    } cases[] = {
        {1366, 728, {720, 700}, 40, "font-size:24px"},
        {1024, 600, {720, 620}, 40, "font-size:24px"},
        {1920, 1040, {720, 700}, 48, "font-size:28px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.work_width) + "x" + std::to_string(c.work_height));
        Fixture f;
        // Used for both dialogs of a case. It refers to the loop's current case, which is fine
        // because each show call returns before the next round begins.
        auto check = [&](QDialog& dialog) {
            EXPECT_EQ(dialog.size(), c.size) << c.work_width << "x" << c.work_height;
            auto* logo = dialog.findChild<QLabel*>("logo");
            auto* name = dialog.findChild<QLabel*>("brand");
            ASSERT_TRUE(logo && name);
            // Equal minimum and maximum sizes mean that the layout can neither stretch nor shrink
            // the logo.
            EXPECT_EQ(logo->minimumSize(), QSize(c.logo_side, c.logo_side));
            EXPECT_EQ(logo->maximumSize(), QSize(c.logo_side, c.logo_side));
            EXPECT_TRUE(name->styleSheet().contains(c.brand_font));
            EXPECT_EQ(name->text(), "Orvali<span style='color:#25c7ff'>s</span>");
        };
        when_dialog_opens(check);
        veltric::show_summary(f.context(c.work_width, c.work_height), "t", "b", std::nullopt);
        when_dialog_opens(check);
        veltric::show_geeks(f.context(c.work_width, c.work_height), std::nullopt);
    }
    EXPECT_EQ(veltric::look_values_for(1366, 728).target_height, 704); // the main window
}

// Saves from both dialogs in one nested run, then compares the files with text built independently
// of the dialogs.
TEST(ReportDialogs, SavedFilesHoldExactlyTheShownText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString verdict_path = dir.filePath("verdict.txt");
    const QString technical_path = dir.filePath("technical.txt");
    {
        // An existing, longer file is replaced, not overwritten in place.
        QFile old(verdict_path);
        // Filled with 5000 bytes, so a save that did not truncate would leave a tail of "x" and
        // break the exact comparison below. The end of the block closes the file before the dialog
        // writes to it.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }

    Fixture f;
    f.error = "Driver said \"no\"";
    const Json report = failing_report();
    const auto [title, body] =
        veltric::plain_report(diagnostic::CalibrationReport::from_json(report));
    // Queued in the order of the clicks: the verdict is saved first, then the technical report.
    // Another order would put each text in the other's file.
    f.answers = {verdict_path, technical_path};
    when_dialog_opens([&](QDialog& verdict) {
        button(verdict, "Save report")->click();
        EXPECT_TRUE(verdict.isVisible());
        when_dialog_opens([&](QDialog& technical) {
            button(technical, "Save technical report")->click();
            EXPECT_TRUE(technical.isVisible());
            // Guards the index on the next line. The question must belong to the technical dialog,
            // not to the verdict beneath it.
            ASSERT_EQ(f.questions.size(), 2u);
            EXPECT_EQ(f.questions[1].parent, &technical);
        });
        button(verdict, "Info for geeks")->click();
        ASSERT_EQ(f.questions.size(), 2u);
        EXPECT_EQ(f.questions[0].parent, &verdict);
    });
    veltric::show_summary(f.context(), title, body, report);

    // Checked again because a failed ASSERT inside a handler ends only that handler, and the lines
    // below index the list.
    ASSERT_EQ(f.questions.size(), 2u);
    EXPECT_EQ(f.questions[0].caption, "Save your report");
    EXPECT_EQ(f.questions[0].suggested_name, "Orvalis-Veltric.txt");
    EXPECT_EQ(f.questions[0].filter, "Text files (*.txt)");
    EXPECT_EQ(f.questions[1].caption, "Save technical report");
    EXPECT_EQ(f.questions[1].suggested_name, "Orvalis-Veltric-Technical.txt");
    EXPECT_EQ(f.questions[1].filter, "Text files (*.txt)");

    // UTF-8 without a byte-order mark, "\n" kept, no final line break.
    const QByteArray verdict = file_bytes(verdict_path);
    // The verdict file is the product heading, the title and the body, with a blank line between
    // them. The title is spelled out here rather than taken from plain_report, so a changed title
    // shows up as well.
    EXPECT_EQ(verdict, bytes("Orvalis Veltric\n\nHmm… we might have a problem.\n\n" + body));
    EXPECT_TRUE(verdict.contains("\n• Your computer sometimes kept the music waiting."));
    EXPECT_FALSE(verdict.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(verdict.endsWith('\n'));
    const QByteArray technical = file_bytes(technical_path);
    // Unlike the verdict, the technical file gets no heading in front: it is the report text
    // alone.
    EXPECT_EQ(technical, bytes(veltric::technical_report(report, SYSTEM, f.error)));
    // The registered sign takes two bytes in UTF-8, C2 AE; a Latin-1 file would hold a single AE.
    EXPECT_TRUE(technical.contains("Realtek\xC2\xAE Audio"));
    EXPECT_TRUE(technical.contains("Diagnostic error: Driver said \"no\""));
}

// One verdict dialog goes through six answers in a row, so each step also shows that the one
// before left the dialog usable.
TEST(ReportDialogs, CancelledOrFailedSavesKeepTheDialogOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain_file = dir.filePath("plain-file");
    {
        QFile file(plain_file);
        // Opening for writing is enough to create the empty file, which then serves as a path
        // component that is not a directory.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missing_folder = dir.filePath("missing-folder/report.txt");
    const QString under_a_file = plain_file + "/report.txt"; // refused even to root
    const QString good = dir.filePath("after-failure.txt");
    auto notice = [](const QString& path, const char* reason) {
        return "Could not save the report to " + path + ": " + reason;
    };
    // Each answer and the notice the dialog shows after it ("" for none): a failure says why,
    // a cancelled question leaves the notice as it was, a save that works takes it away.
    const struct {
        // The third attempt cancels right after a failure and expects the older notice to remain;
        // the last one succeeds and expects it gone.
        QString answer;
        QString notice;
    } attempts[] = {
        {QString(), ""},
        {missing_folder, notice(missing_folder, "No such file or directory")},
        {QString(), notice(missing_folder, "No such file or directory")},
        {under_a_file, notice(under_a_file, "Not a directory")},
        {dir.path(), notice(dir.path(), "Is a directory")},
        {good, ""},
    };
    Fixture f;
    for (const auto& attempt : attempts) {
        f.answers.push_back(attempt.answer);
    }
    when_dialog_opens([&](QDialog& verdict) {
        auto* label = verdict.findChild<QLabel*>("save_notice");
        ASSERT_NE(label, nullptr);
        // Asks whether the label itself is hidden within the dialog, which does not depend on the
        // dialog being on screen.
        EXPECT_FALSE(label->isVisibleTo(&verdict));
        for (const auto& attempt : attempts) {
            button(verdict, "Save report")->click();
            EXPECT_TRUE(verdict.isVisible()) << attempt.answer.toStdString();
            // A failure must be told in the label, not in a message box, which would be the
            // current dialog here.
            EXPECT_EQ(dialog_driver::current_dialog(), &verdict) << attempt.answer.toStdString();
            // A hidden label counts as no notice, whatever text it still holds.
            EXPECT_EQ(label->isVisibleTo(&verdict) ? label->text().toStdString() : "",
                      attempt.notice.toStdString())
                << attempt.answer.toStdString();
        }
    });
    veltric::show_summary(f.context(), "Great news! Your computer passed.", "body",
                          passing_report());
    // One question for each click: a failed save does not ask again by itself.
    EXPECT_EQ(f.questions.size(), std::size(attempts));
    // The cancelled questions and the failures wrote nothing; the dialog was still usable.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({"after-failure.txt", "plain-file"}));
    EXPECT_EQ(file_bytes(good), "Orvalis Veltric\n\nGreat news! Your computer passed.\n\nbody");

    // The technical dialog names its own report.
    f.answers = {missing_folder};
    // The queue is empty after the attempts above, so this single failing answer is the one the
    // technical dialog gets.
    when_dialog_opens([&](QDialog& technical) {
        button(technical, "Save technical report")->click();
        EXPECT_TRUE(technical.isVisible());
        auto* label = technical.findChild<QLabel*>("save_notice");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisibleTo(&technical));
        EXPECT_EQ(label->text().toStdString(), "Could not save the technical report to " +
                                                   missing_folder.toStdString() +
                                                   ": No such file or directory");
    });
    veltric::show_geeks(f.context(), passing_report());
}

TEST(ApplicationLook, StyleSheetReachesTheWidgets) {
    QApplication* app = qApp;
    // The style sheet belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QString previous = app->styleSheet();
    const struct {
        bool compact;
        int base, title;
    } cases[] = {{true, 13, 26}, {false, 14, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compact ? "compact" : "roomy");
        app->setStyleSheet(veltric::style_sheet(c.compact));
        QWidget window;
        QLabel plain("plain", &window);
        QLabel title("title", &window);
        // Set before polishing, since the style sheet can pick the title out only by its object
        // name.
        title.setObjectName("title");
        // Style sheet fonts are applied when a widget is polished, which normally happens on
        // showing. These labels are never shown, so without this call font() could still give the
        // default.
        plain.ensurePolished();
        title.ensurePolished();
        EXPECT_EQ(plain.font().pixelSize(), c.base);
        // The whole list, so that a system without the first family picks a sans-serif one.
        EXPECT_EQ(plain.font().families(), veltric::font_families());
        EXPECT_EQ(title.font().pixelSize(), c.title);
        EXPECT_TRUE(title.font().bold());
    }

    // A disabled button is #253449 with #7b92a8 text; enabled again, #37d9c2 with #071b25.
    QPushButton push("Check my computer");
    // Never shown, so it has no layout to size it; at 48 pixels high, row 24 is the middle. The
    // loop above ends with the roomy style sheet, which is the one in force here.
    push.resize(240, 48);
    auto colours = [&] {
        QImage image(push.size(), QImage::Format_ARGB32);
        push.render(&image);
        return image;
    };
    // Wants an exact match: glyph edges are blended with the background, but one pixel of full
    // text colour is enough.
    auto has = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    // The third round shows that the enabled colours come back after the button has been disabled.
    for (bool enabled : {true, false, true}) {
        push.setEnabled(enabled);
        const QImage image = colours();
        const QColor background(enabled ? "#37d9c2" : "#253449");
        const QColor text(enabled ? "#071b25" : "#7b92a8");
        // Six pixels in at mid-height lies inside the border and left of the centred label, so it
        // shows plain background.
        EXPECT_EQ(image.pixelColor(6, 24), background) << enabled;
        EXPECT_TRUE(has(image, text)) << enabled;
    }
    app->setStyleSheet(previous);
}

TEST(ApplicationLook, ControlsKeepTheDarkLookAndTheirSizes) {
    QApplication* app = qApp;
    const QString previous = app->styleSheet();
    app->setStyleSheet(veltric::style_sheet(false));
    // Declared before the layout and the controls, so they are destroyed first and detach
    // themselves; a parent destroyed earlier would try to delete these stack objects.
    QWidget window;
    QVBoxLayout layout(&window);
    QComboBox outputs;
    outputs.addItem("Speakers");
    QProgressBar bar;
    bar.setTextVisible(false);
    QTextBrowser browser;
    QStringList lines;
    // Far more lines than a 400-pixel window can hold, so that the vertical scroll bar appears.
    for (int i = 0; i < 200; ++i) {
        lines << QString("line %1").arg(i);
    }
    browser.setPlainText(lines.join('\n'));
    layout.addWidget(&outputs);
    layout.addWidget(&bar);
    layout.addWidget(&browser);
    window.resize(400, 400);
    window.show();
    // Lets the show and layout events run; the heights and pictures below rely on the final
    // geometry.
    QCoreApplication::processEvents();

    // The bar is the thin 5-pixel line, not a slab as high as a line of text.
    EXPECT_EQ(bar.height(), 5);

    // The field is drawn as one rounded shape: its right end, up to a few pixels inside the
    // border (the arrow sits further in), mirrors its left end, so nothing of the drop-down
    // button sticks out past the rounded corners or the border. The tolerance absorbs the
    // antialiasing of the corners.
    const QImage field = window.grab(outputs.geometry().adjusted(-4, -4, 4, 4)).toImage();
    // Gathers each differing pair, so that one failure lists the whole pattern instead of stopping
    // at the first pixel.
    std::string mismatches;
    for (int y = 0; y < field.height(); ++y) {
        // The picture has a 4-pixel margin around the field, so eight columns cover that margin
        // and the outer 4 pixels of the field. Column 0 is compared with the last column, 1 with
        // the one before it, and so on.
        for (int x = 0; x < 8; ++x) {
            const QColor left = field.pixelColor(x, y);
            const QColor right = field.pixelColor(field.width() - 1 - x, y);
            // The three channel differences are added up: 16 in each gives 48 and passes, 17 in
            // each gives 51 and fails.
            if (std::abs(left.red() - right.red()) + std::abs(left.green() - right.green()) +
                    std::abs(left.blue() - right.blue()) >
                48) {
                mismatches += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                              left.name().toStdString() + "/" + right.name().toStdString();
            }
        }
    }
    EXPECT_EQ(mismatches, "") << "left/right pixels differ";

    // The text browser's scroll bar is dark like its field: no light default frame or track.
    QScrollBar* scroll = browser.verticalScrollBar();
    // A hidden scroll bar would say nothing about the look, so the pixel count needs it to be
    // showing.
    ASSERT_TRUE(scroll->isVisible());
    const QImage bar_image = scroll->grab().toImage();
    int light = 0;
    for (int y = 0; y < bar_image.height(); ++y) {
        for (int x = 0; x < bar_image.width(); ++x) {
            // The value of a colour is its largest channel, so a bright saturated colour counts as
            // light too: #37d9c2 has 0xd9, above the limit of 0xa0.
            light += bar_image.pixelColor(x, y).value() > 0xa0 ? 1 : 0;
        }
    }
    EXPECT_EQ(light, 0) << "light pixels in the scroll bar";
    app->setStyleSheet(previous);
}
