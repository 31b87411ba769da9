// The main window's run cycle, driven as a user drives it: with the real worker against the
// private null sink where the test needs a real run, with a fake worker where it needs exact
// control over the log, and with injected readings for the refusals. Every dialog that
// opens is recorded by its heading and accepted.

#include "diagnostic_records/soak_records.h"
#include "platform/audio_outputs.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "veltric/console/history.h"
#include "veltric/look.h"
#include "veltric/soak_panel.h"
#include "veltric/window.h"
#include "veltric_visual/calibration_visual.h"
#include "veltric_visual/soak_chart.h"
#include "veltric_visual/soak_timeline.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;
using test_support::read_file;
using veltric::Window;

// The exact words a cancelled run must leave in the status line, and in the picture's caption
// after Stop. They are compared whole, so a new wording in the window has to be made here too.
const QString CANCELLED = "Test cancelled. No settings were changed.";
const std::string COULD_NOT_FINISH = "The test could not finish";

// Timers, process signals and the dialog watcher act only while events are processed, so a test
// has to wait through this function and not by sleeping. The condition is tested before the
// deadline, so one that already holds returns true without a single event being handled.
bool wait_until(const std::function<bool()>& done, int seconds = 60) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Handles what is pending for at most 20 ms, then pauses for 5 ms so that the wait does
        // not keep a core busy beside the audio work of a real worker.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Holds what the windows under test depend on: the memory reading, the scratch folder and the list
// of dialogs seen. Windows keep a callback into the fixture, so they must not outlive it; each
// test therefore owns its window in a local variable, which goes before the fixture does.
class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Records and accepts every modal dialog, as a user reading it and pressing "OK".
        QObject::connect(&watcher_, &QTimer::timeout, [this] {
            // A modal dialog runs an event loop of its own, in which this timer keeps firing. That
            // is how a dialog opened inside start() gets closed, and why its heading is already in
            // the list when start() returns.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // Stays empty when the dialog has no label named "title". The dialog is recorded even
            // so, and a test that expects no dialogs still notices it.
            std::string heading;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->objectName() == "title") {
                    heading = label->text().toStdString();
                }
            }
            // Recorded before accept(), so the heading is in the list by the time the code that
            // opened the dialog goes on.
            dialogs.push_back(heading);
            dialog->accept();
        });
        watcher_.start(20);
        // The environment belongs to the whole test program, so values set by an earlier test
        // would otherwise reach the workers started by this one.
        for (const char* name :
             {"FAKE_WORKER_ARGS", "FAKE_WORKER_RECORDS", "FAKE_WORKER_HOLD", "FAKE_WORKER_SOAK"}) {
            unsetenv(name);
        }
    }

    // A window with a fixed output list and memory reading.
    std::unique_ptr<Window> make_window(const QString& program, const QString& soundfont,
                                        std::vector<std::string> outputs,
                                        const QString& soundfont_maker = {}) {
        veltric::WindowSettings settings;
        settings.run.worker_program = program;
        settings.run.soundfont = soundfont;
        settings.run.soundfont_maker = soundfont_maker;
        // Reads the fixture's member at each call, so a test can change the available memory after
        // the window is built. The outputs below are copied instead and stay fixed for that
        // window.
        settings.available_memory = [this] { return available; };
        settings.list_outputs = [outputs] { return outputs; };
        auto window = std::make_unique<Window>(veltric::look_values_for(1280, 1000), settings);
        // Child widgets report isVisible() only when their window is shown, and the tests of "Keep
        // playing" rely on that.
        window->show();
        return window;
    }

    std::unique_ptr<Window> real_worker_window(const QString& soundfont = VELTRIC_TEST_SOUNDFONT) {
        const auto outputs = platform::audio_output_labels();
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that
        // returns void.
        EXPECT_FALSE(outputs.empty()) << "the null-sink sound server lists no output";
        return make_window(VELTRIC_PROGRAM, soundfont, outputs);
    }

    // The fake worker appends `lines` to the log and, with `hold`, stays until killed.
    std::unique_ptr<Window> fake_worker_window(const std::vector<std::string>& lines, bool hold,
                                               std::vector<std::string> outputs = {"Fake"}) {
        // The records and the environment must be in place before the window starts a worker,
        // since a child process gets its environment when it is started.
        set_fake_records(lines, hold);
        return make_window(FAKE_WORKER, "/sound/fonts/reference.sf2", std::move(outputs));
    }

    // Sets up the next run of the fake worker. Opening the file empties it, so a second call
    // replaces the earlier records, and a window that already exists picks them up at its next
    // start.
    void set_fake_records(const std::vector<std::string>& lines, bool hold) {
        const fs::path records = scratch / "records.jsonl";
        std::ofstream out(records, std::ios::binary);
        for (const std::string& line : lines) {
            out << line << '\n';
        }
        setenv("FAKE_WORKER_RECORDS", records.c_str(), 1);
        setenv("FAKE_WORKER_HOLD", hold ? "1" : "0", 1);
    }

    // What each ended or refused run must leave behind: both run controls usable, Cancel off, and
    // a bar with maximum 1 in place of the 180 it has during a run.
    static void expect_idle(const Window& window) {
        EXPECT_FALSE(window.running());
        EXPECT_TRUE(window.run_button()->isEnabled());
        EXPECT_TRUE(window.outputs()->isEnabled());
        EXPECT_FALSE(window.cancel_button()->isEnabled());
        EXPECT_EQ(window.progress()->maximum(), 1);
    }

    std::vector<std::string> dialogs;
    // 8 GiB, that is 8,589,934,592 bytes, far above the 805,306,368 a run needs, so memory refuses
    // a run only where a test lowers this. The shift needs the unsigned 64-bit literal, as the
    // result does not fit an int.
    std::uint64_t available = 8ull << 30;
    const test_support::TempFolder scratch{"veltric-window"};

private:
    // Declared after the list of dialogs its callback writes to, so it is destroyed first and
    // cannot fire into a list that is gone.
    QTimer watcher_;
};

TEST_F(WindowRun, CancelEndsARealRunWithoutADialog) {
    auto window = real_worker_window();
    window->start();

    // No events have been handled since start(), so these checks show that the call itself locks
    // the controls and sets the bar, without waiting for the worker.
    EXPECT_FALSE(window->run_button()->isEnabled());
    EXPECT_FALSE(window->outputs()->isEnabled());
    EXPECT_TRUE(window->cancel_button()->isEnabled());
    EXPECT_EQ(window->progress()->minimum(), 0);
    EXPECT_EQ(window->progress()->maximum(), 180) << "the bar counts the time taken";
    EXPECT_EQ(window->status()->text(), "Getting your music test ready\u2026");
    EXPECT_TRUE(window->visual()->running());

    // The worker's records arrive through the poll, in the window's own words.
    ASSERT_TRUE(wait_until([&] {
        return window->status()->text() == "Checking smooth music playback\u2026";
    })) << window->status()->text().toStdString();
    EXPECT_EQ(window->visual()->caption(), window->status()->text());

    // The run may end in later events, so the idle state is checked only after running() has
    // turned false.
    window->stop();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    expect_idle(*window);
    // With the maximum back at 1, a value of 1 is a full bar. A window whose run was refused shows
    // 0 instead.
    EXPECT_EQ(window->progress()->value(), 1);
    EXPECT_EQ(window->status()->text(), CANCELLED);
    EXPECT_EQ(window->visual()->caption(), CANCELLED);
    EXPECT_TRUE(window->cancelled());
    EXPECT_FALSE(window->result());
    EXPECT_FALSE(window->error());
    EXPECT_EQ(window->supervisor().process().state(), QProcess::NotRunning);
    // One more round of events gives a dialog that was queued at the end of the run the chance to
    // show up. The message after the assertion is evaluated only on failure, so front() is not
    // called on an empty list.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.empty()) << dialogs.front();
}

TEST_F(WindowRun, AWorkerErrorRecordEndsInTheFailureNotice) {
    // This file is never created, so the worker fails while loading it. The space in the name also
    // shows, through the error text below, that the path arrived as one argument.
    const std::string missing = (scratch / "no such.sf2").string();
    auto window = real_worker_window(QString::fromStdString(missing));
    window->start();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    expect_idle(*window);
    EXPECT_EQ(dialogs, std::vector<std::string>{COULD_NOT_FINISH});
    ASSERT_TRUE(window->error());
    EXPECT_NE(window->error()->find(missing), std::string::npos) << *window->error();
    EXPECT_FALSE(window->result());
    // No progress record came, so the status keeps the start's text.
    EXPECT_EQ(window->status()->text(), "Getting your music test ready\u2026");
}

TEST_F(WindowRun, ACheckThatCannotBeKeptSaysSoWhereTheVerdictStands) {
    // A passing report although 24 sustained notes are fewer than the 64 tested. The verdict's
    // dialog must appear as usual; only the status line tells that keeping the report failed.
    const Json report = Json::parse(
        R"({"tested_note_capacity": 64, "sustained_note_capacity": 24,
            "recommendation": {"period_size": 512, "periods": 4}})");
    auto window = fake_worker_window(
        {diagnostic::to_log_json(Json{{"kind", "result"}, {"report", report}})}, false);
    // A state "folder" that is a file: no history entry can be made in it.
    test_support::write_file(scratch / "state-file", "");
    // Copied into a string because the pointer from getenv() may no longer be valid once setenv()
    // has changed the variable.
    const std::string state = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    setenv("XDG_STATE_HOME", (scratch / "state-file").c_str(), 1);
    window->start();
    const bool ended = wait_until([&] { return !window->running(); });
    // Put back before the assertion: ASSERT_TRUE leaves the test on failure, and later tests would
    // then keep their history under a path that is a file.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    ASSERT_TRUE(ended);
    EXPECT_EQ(window->status()->text(), "The report could not be kept: Not a directory");
    EXPECT_EQ(dialogs, std::vector<std::string>{"Great news! Your computer passed."});
}

TEST_F(WindowRun, AWorkerThatCanNoLongerWriteItsLogEndsInTheFailureNotice) {
    auto window = real_worker_window();
    window->start();
    ASSERT_TRUE(wait_until([&] { return window->status()->text().contains("music playback"); }));
    // The disk is full from now on, as far as the worker can tell: its log may not grow.
    const auto pid = static_cast<pid_t>(window->supervisor().process().processId());
    // The current limits are read first so that the hard limit goes back unchanged and only the
    // soft one is lowered.
    rlimit full{};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &full), 0);
    // With a log of 900 bytes the limit becomes 900, and the next append, at offset 900, fails. A
    // record written between the two calls does no harm: the file is then already past the limit
    // and still cannot grow.
    full.rlim_cur = fs::file_size(window->supervisor().log_path().toStdString());
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &full, nullptr), 0);

    // It ends at its next record, by its own failure handling rather than a signal.
    ASSERT_TRUE(wait_until([&] { return !window->running(); }, 120));
    // A write past this limit also raises SIGXFSZ, whose default action kills the process. A
    // normal exit with code 1 therefore shows that the worker got as far as handling the failed
    // write itself.
    EXPECT_EQ(window->supervisor().process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window->supervisor().process().exitCode(), 1);
    expect_idle(*window);
    EXPECT_EQ(dialogs, std::vector<std::string>{COULD_NOT_FINISH});
    EXPECT_FALSE(window->result());
}

TEST_F(WindowRun, AWorkerThatCannotStart) {
    // The folder is missing as well as the program, so no process can come into being and no log
    // record can explain the failure. The error has to come from the window's side.
    auto window = make_window((scratch / "missing" / "veltric").c_str(), "x.sf2", {"Out"});
    window->start();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    expect_idle(*window);
    EXPECT_EQ(dialogs, std::vector<std::string>{COULD_NOT_FINISH});
    EXPECT_EQ(window->error(),
              std::optional<std::string>("The diagnostic worker could not start."));
}

TEST_F(WindowRun, RefusalsChangeNothing) {
    // With no output listed: refused before anything else.
    auto empty = make_window(FAKE_WORKER, "x.sf2", {});
    empty->start();
    EXPECT_EQ(dialogs, std::vector<std::string>{"Could not start the test"});
    expect_idle(*empty);
    // The bar has not moved from its first position; a run that ended would have left it at 1.
    EXPECT_EQ(empty->progress()->value(), 0);
    EXPECT_FALSE(QFileInfo::exists(empty->supervisor().log_path())) << "a refused run made a log";

    // Exactly 768 MiB available is enough (the run starts, and here fails to start a worker
    // that does not exist); one byte less is refused and keeps that run's error.
    dialogs.clear();
    auto window = make_window((scratch / "missing").c_str(), "x.sf2", {"Out"});
    // 768 x 1024 x 1024 = 805,306,368. The window was built with the larger reading and asks again
    // at start(), so the new value counts.
    available = 805306368;
    window->start();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    EXPECT_EQ(dialogs, std::vector<std::string>{COULD_NOT_FINISH});

    dialogs.clear();
    available = 805306367;
    // Kept from the failed run before, to show that the refusal leaves both the status and the
    // error of that run alone.
    const QString status = window->status()->text();
    window->start();
    EXPECT_EQ(dialogs, std::vector<std::string>{"Hmm\u2026 there is not enough free memory."});
    expect_idle(*window);
    EXPECT_EQ(window->status()->text(), status);
    EXPECT_EQ(window->error(),
              std::optional<std::string>("The diagnostic worker could not start."));
}

TEST_F(WindowRun, RecordsDriveTheDisplayAndTheRecordsAloneDecide) {
    // Quotes, parentheses, a variable, backticks and a trailing backslash: a shell would change or
    // split this label. It must reach the worker byte for byte, which holds only if no shell comes
    // between.
    const std::string device = "Speakers (Realtek(R) Audio) \"x\" $HOME; `true` \\";
    const fs::path args_file = scratch / "args";
    setenv("FAKE_WORKER_ARGS", args_file.c_str(), 1);
    auto window = fake_worker_window(
        {R"({"kind": "progress", "text": "Loading the selected SoundFont..."})",
         R"({"kind": "progress", "text": "Testing 192 simultaneous notes...", "stage": "polyphony", "notes": 192})",
         R"({"kind": "trial", "trial": {"stage": "buffer", "peak_synth_voices": 300, "render_p99_budget_percent": 40.0}})",
         R"({"kind": "chatter", "text": "ignored"})"},
        true, {device});
    window->start();
    ASSERT_TRUE(wait_until([&] {
        return window->status()->text() == "Replaying 192 notes in large chords\u2026";
    })) << window->status()->text().toStdString();
    // Each value comes from one of the records: 192 from "notes" in the progress record, 1 for the
    // single trial, 300 from its "peak_synth_voices". The record of unknown kind must leave the
    // status alone, though it has a "text".
    EXPECT_EQ(window->visual()->caption(), window->status()->text());
    EXPECT_EQ(window->visual()->notes(), 192);
    EXPECT_EQ(window->visual()->checked(), 1);
    EXPECT_EQ(window->visual()->voices(), 300);

    // The worker got its four arguments exactly, the device label as one argument.
    ASSERT_TRUE(wait_until([&] { return fs::exists(args_file) && fs::file_size(args_file) > 0; }));
    // Arguments are separated by zero bytes, the one character an argument cannot contain. They
    // are added as characters because a string literal would end at its first zero byte.
    const std::string expected = std::string("--worker") + '\0' +
                                 window->supervisor().log_path().toStdString() + '\0' + device +
                                 '\0' + "/sound/fonts/reference.sf2" + '\0';
    EXPECT_EQ(read_file(args_file), expected);

    // A report arrives, then the worker is ended from outside (a crash, not a cancel): the
    // verdict comes from the record, whatever the exit status says.
    const Json report = Json::parse(
        R"({"trials": [], "tested_note_capacity": 64, "sustained_note_capacity": 128,
            "recommendation": {"period_size": 256, "periods": 4}})");
    // The test writes this record in the worker's place while the worker is held. The stream is a
    // temporary, closed at the end of the statement, so the whole line is in the log before the
    // kill.
    std::ofstream(window->supervisor().log_path().toStdString(), std::ios::app)
        << diagnostic::to_log_json(Json{{"kind", "result"}, {"report", report}}) << '\n';
    window->supervisor().process().kill();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    expect_idle(*window);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Great news! Your computer passed."});
    EXPECT_EQ(window->status()->text(), "Great news! Your computer passed.");
    EXPECT_EQ(window->result(), std::optional<Json>(report));
    EXPECT_FALSE(window->cancelled());
}

// Where no reference SoundFont was installed, the first check makes the user's own copy,
// showing its progress, and only then starts the worker with it. A stand-in generator writes
// FILE.partial, then renames it, as make_soundfont does.
TEST_F(WindowRun, AMissingSoundFontIsMadeFirst) {
    // The one-second sleeps keep the generator alive long enough for its status to be seen. The
    // cancelled case uses exec, so the shell becomes the sleep and ending that one process leaves
    // no child behind.
    const struct {
        const char* name;
        const char* maker; // the stand-in generator's body; $3 is FILE
        bool present;      // the SoundFont is there before the check
        bool cancel;       // the check is cancelled while the generator runs
        bool worker_runs;
    } cases[] = {
        {"made", "printf part >\"$3.partial\"; sleep 1; mv \"$3.partial\" \"$3\"", false, false,
         true},
        {"generator fails", "printf part >\"$3.partial\"; sleep 1; exit 1", false, false, false},
        {"cancelled", "printf part >\"$3.partial\"; exec sleep 30", false, true, false},
        {"already there", "exit 1", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        const fs::path folder = scratch / c.name;
        fs::create_directories(folder);
        const fs::path maker = folder / "make_soundfont";
        // The temporary stream closes the script at the end of the statement, before it is made
        // executable and run.
        std::ofstream(maker) << "#!/bin/sh\n" << c.maker << "\n";
        fs::permissions(maker, fs::perms::owner_all);
        const fs::path soundfont = folder / "cache" / "reference.sf2";
        fs::create_directories(soundfont.parent_path());
        if (c.present) {
            std::ofstream(soundfont) << "sf2";
        }
        // Each case has its own file, so its absence afterwards proves that no worker was started
        // in that case.
        const fs::path args_file = folder / "args";
        setenv("FAKE_WORKER_ARGS", args_file.c_str(), 1);
        // An error record ends the worker's part quickly. Cases that reach the worker therefore
        // end in a failure too, and are judged by the arguments it got and not by the dialog.
        set_fake_records({R"({"kind": "error", "text": "fake worker ran"})"}, false);
        auto window = make_window(FAKE_WORKER, QString::fromStdString(soundfont.string()), {"Fake"},
                                  QString::fromStdString(maker.string()));
        window->start();
        if (!c.present) {
            ASSERT_TRUE(wait_until([&] {
                return window->status()->text().startsWith(
                    "Making the reference SoundFont for the first check: ");
            })) << window->status()->text().toStdString();
            EXPECT_EQ(window->progress()->maximum(), 180) << "the bar counts the time taken";
        }
        if (c.cancel) {
            // Cancels only once the partial file exists; otherwise the check below that it is gone
            // would pass without anything having been cleaned up.
            ASSERT_TRUE(wait_until([&] { return fs::exists(soundfont.string() + ".partial"); }));
            window->stop();
        }
        ASSERT_TRUE(wait_until([&] { return !window->running(); }));
        expect_idle(*window);
        EXPECT_EQ(fs::exists(args_file), c.worker_runs);
        EXPECT_FALSE(fs::exists(soundfont.string() + ".partial")) << "a half-made SoundFont";
        if (c.worker_runs) {
            // The zero byte after the path makes this match the end of an argument, not the start
            // of a longer path such as the partial file's.
            EXPECT_NE(read_file(args_file).find(soundfont.string() + '\0'), std::string::npos);
        } else if (c.cancel) {
            EXPECT_TRUE(window->cancelled());
            EXPECT_EQ(window->status()->text(), CANCELLED);
        } else {
            ASSERT_TRUE(window->error());
            EXPECT_EQ(*window->error(), "The reference SoundFont could not be made in " +
                                            soundfont.parent_path().string() +
                                            " (is the disk full?).");
            EXPECT_EQ(dialogs, std::vector<std::string>{COULD_NOT_FINISH});
        }
    }
    unsetenv("FAKE_WORKER_ARGS");
}

TEST_F(WindowRun, ASecondRunStartsFromAnEmptyLog) {
    const std::string error_line = R"({"kind": "error", "text": "first run failed"})";
    auto window = fake_worker_window({error_line}, false);
    window->start();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    EXPECT_EQ(window->error(), std::optional<std::string>("first run failed"));
    EXPECT_EQ(dialogs, std::vector<std::string>{COULD_NOT_FINISH});

    const std::string progress_line = R"({"kind": "progress", "text": "x", "stage": "sustain"})";
    // Held this time, so that the run is still going while its status and log are examined.
    set_fake_records({progress_line}, true);
    window->start();
    EXPECT_FALSE(window->error()) << "the previous run's error was kept";
    // The record gives a stage but no number of notes; the window's words for "sustain" name 32
    // all the same.
    ASSERT_TRUE(
        wait_until([&] { return window->status()->text() == "Holding 32 notes together\u2026"; }));
    // Equal to the second run's line alone, so the first run's error record was removed and cannot
    // be read again.
    EXPECT_EQ(read_file(window->supervisor().log_path().toStdString()), progress_line + "\n");
    window->stop();
    ASSERT_TRUE(wait_until([&] { return !window->running(); }));
    EXPECT_FALSE(window->error());
    // The one dialog is the first run's failure notice; cancelling the second run added none.
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(WindowRun, ClosingDuringARunKillsTheWorkerAndRemovesTheDirectory) {
    auto window = real_worker_window();
    const QString temp = window->supervisor().temp_path();
    const QFileInfo info(temp);
    EXPECT_TRUE(info.fileName().startsWith("Orvalis-Diagnostic-")) << temp.toStdString();
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    struct stat status {};
    ASSERT_EQ(stat(temp.toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the directory is open to others";
    EXPECT_EQ(window->supervisor().log_path(), temp + "/progress.jsonl");

    window->start();
    ASSERT_TRUE(wait_until([&] { return window->status()->text().contains("music playback"); }));
    // Read before closing, because QProcess gives 0 as the process id once the process has ended.
    const qint64 pid = window->supervisor().process().processId();
    ASSERT_GT(pid, 0);
    // No events are handled between this call and the checks, so close() itself must end the
    // worker, wait for it and remove the folder.
    window->close();
    EXPECT_FALSE(window->running());
    EXPECT_TRUE(window->cancelled());
    EXPECT_EQ(window->status()->text(), CANCELLED);
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the temporary directory is still there";
    errno = 0;
    // Signal 0 is not delivered; the call only tests whether the process exists. One that has
    // ended but was not yet waited for would still be found, so ESRCH also shows that it was
    // reaped.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the worker is still alive";
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.empty());
}

// "Keep playing" after a passed check: the check comes from the fake worker, the soak it
// starts from the real one, on the private sound server with the small SoundFont.
class KeepPlaying : public WindowRun {
protected:
    void SetUp() override {
        // Must come first: it clears the fake worker's variables, two of which are set right after
        // it.
        WindowRun::SetUp();
        setenv("FAKE_WORKER_ARGS", args_file.c_str(), 1);
        setenv("FAKE_WORKER_SOAK", VELTRIC_PROGRAM, 1);
        // A state folder of the test's own starts with an empty history, which the exact entry
        // counts in these tests depend on.
        setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1);
    }
    void TearDown() override { setenv("XDG_STATE_HOME", state_home_.c_str(), 1); }

    // A window whose check has passed, recommending buffer 512 where 24 held notes passed.
    std::unique_ptr<Window> passed_window() {
        // Leads to 24 notes at buffer 512: there 16 and 24 passed and 32 failed. The 64 notes
        // passed only at 1024, so a window that ignored the buffer would pick the wrong number.
        const Json report = Json::parse(
            R"({"trials": [{"stage": "sustain", "test_notes": 16, "period_size": 512, "passed": true},
                           {"stage": "sustain", "test_notes": 24, "period_size": 512, "passed": true},
                           {"stage": "sustain", "test_notes": 32, "period_size": 512, "passed": false},
                           {"stage": "sustain", "test_notes": 64, "period_size": 1024, "passed": true}],
                "tested_note_capacity": 64, "sustained_note_capacity": 24,
                "recommendation": {"period_size": 512, "periods": 4}})");
        set_fake_records({diagnostic::to_log_json(Json{{"kind", "result"}, {"report", report}})},
                         false);
        auto window =
            make_window(FAKE_WORKER, VELTRIC_TEST_SOUNDFONT, platform::audio_output_labels());
        EXPECT_FALSE(window->keep_playing_button()->isVisible()) << "offered before a verdict";
        window->start();
        EXPECT_TRUE(wait_until([&] { return !window->running(); }));
        EXPECT_EQ(dialogs, std::vector<std::string>{"Great news! Your computer passed."});
        return window;
    }

    // Presses "Keep playing" and waits for the timeline's first `seconds` seconds.
    void play(Window& window, std::size_t seconds) {
        ASSERT_TRUE(window.keep_playing_button()->isVisible());
        ASSERT_TRUE(window.keep_playing_button()->isEnabled());
        window.keep_playing_button()->click();
        ASSERT_TRUE(window.soak()->running());
        EXPECT_FALSE(window.run_button()->isEnabled());
        EXPECT_FALSE(window.keep_playing_button()->isEnabled());
        EXPECT_FALSE(window.visual()->isVisible());
        EXPECT_TRUE(window.soak()->isVisible());
        // Taken once and read again after each round of events, so the timeline has to grow this
        // same report in place.
        const diagnostic::SoakReport& live = window.soak()->timeline()->report();
        ASSERT_TRUE(wait_until([&] { return live.seconds.size() >= seconds; }, 90))
            << window.soak()->status()->text().toStdString() << "\n"
            << read_file(window.soak()->supervisor().log_path().toStdString());
        // The soak worker mode at the recommended buffer, the most notes held there, for as
        // long as a soak may play.
        const std::string args = read_file(args_file);
        EXPECT_NE(
            args.find(std::string("soak") + '\0' + "86400" + '\0' + "512" + '\0' + "24" + '\0'),
            std::string::npos)
            << args;
    }

    const fs::path args_file = scratch / "args";

private:
    // Read while the fixture is constructed, before SetUp() points the variable at the scratch
    // folder.
    const std::string state_home_ =
        std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
};

// The pixels in which two pictures of one size differ.
int differing_pixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Whole colour values are compared, so the slightest change of shade counts as one
            // pixel. Both pictures need the same size, because the loops follow the first one's.
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(KeepPlaying, TheTimelineGrowsLiveAndStopKeepsTheSoak) {
    auto window = passed_window();
    play(*window, 3);
    const diagnostic::SoakReport& live = window->soak()->timeline()->report();
    EXPECT_EQ(live.buffer, 512);
    EXPECT_EQ(live.notes, 24);
    EXPECT_GT(live.callbacks, 0);
    EXPECT_GE(live.seconds_played, 3.0);
    // Seconds are numbered from 0 without gaps, so the entry at index 3 must be second 3. Each one
    // must also have been measured, not merely listed.
    for (std::size_t i = 0; i < live.seconds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(live.seconds[i].second, static_cast<int>(i));
        EXPECT_GT(live.seconds[i].callbacks, 0);
        EXPECT_GT(live.seconds[i].worst_budget_percent, 0.0);
    }
    const QString status = window->soak()->status()->text();
    EXPECT_TRUE(status.startsWith("Measuring at buffer 512 with 24 notes \u00b7 0:0"))
        << status.toStdString();
    EXPECT_TRUE(status.contains(" so far \u00b7 ")) << status.toStdString();
    // It runs until Stop, silently: neither the time of a check nor a promise of sound.
    for (const QLabel* words : {window->status(), window->note()}) {
        SCOPED_TRACE(words->text().toStdString());
        EXPECT_FALSE(words->text().contains("About 2"));
        EXPECT_FALSE(words->text().contains("Playing"));
        EXPECT_TRUE(words->text().contains("Stop"));
    }
    EXPECT_TRUE(window->note()->text().contains("silently"));
    // The seconds are drawn: the same picture without them differs.
    diagnostic::SoakReport empty = live;
    // A copy that differs from the live report in its seconds alone, so differing pixels can come
    // only from drawing them. The chart is made at the picture's own size, as the comparison
    // requires.
    empty.seconds.clear();
    const QImage picture = window->soak()->timeline()->picture();
    EXPECT_GT(differing_pixels(picture, veltric::soak_chart_image(empty, picture.size())), 20)
        << "no second drawn";
    EXPECT_TRUE(window->soak()->stop_button()->isEnabled());
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    test_support::expect_named_stops(root, 8);
    EXPECT_EQ(window->soak()->timeline()->accessibleDescription(), status);
    // Saving an image does not create missing folders.
    fs::create_directories(VELTRIC_BUILD_ROOT "/screenshots");
    window->grab().save(VELTRIC_BUILD_ROOT "/screenshots/keep-playing.png");

    window->soak()->stop_button()->click();
    // Stop leaves the worker to finish its report, so the result is there only after the soak has
    // ended.
    ASSERT_TRUE(wait_until([&] { return !window->soak()->running(); }, 30));
    const auto& result = window->soak()->result();
    ASSERT_TRUE(result) << window->soak()->status()->text().toStdString();
    EXPECT_TRUE(result->stopped_by_user);
    EXPECT_FALSE(result->ended_early);
    EXPECT_GE(result->seconds_played, 3.0);
    EXPECT_EQ(result->buffer, 512);
    EXPECT_EQ(result->notes, 24);
    // The finished report's own timeline, at least as long as the live one was.
    EXPECT_GE(window->soak()->timeline()->report().seconds.size(), 3u);
    EXPECT_TRUE(window->soak()->status()->text().endsWith(". Kept in the history."))
        << window->soak()->status()->text().toStdString();
    EXPECT_EQ(window->status()->text(), window->soak()->status()->text());
    // The time of a check, which must not be shown during a soak, is back now that the next start
    // would be a check again.
    EXPECT_TRUE(window->note()->text().startsWith("About 2\u20133 minutes"));
    EXPECT_TRUE(window->run_button()->isEnabled());
    EXPECT_TRUE(window->keep_playing_button()->isEnabled());
    EXPECT_EQ(window->soak()->supervisor().process().state(), QProcess::NotRunning);

    std::vector<std::string> warnings;
    const std::vector<veltric::HistoryEntry> history = veltric::read_history(warnings);
    ASSERT_EQ(history.size(), 2u) << "the check and the soak";
    // The newest entry comes first, so the front is the soak and the check lies behind it.
    // Comparing the JSON forms covers the report's stored fields at once, after a trip through the
    // file.
    ASSERT_TRUE(history.front().report);
    ASSERT_TRUE(diagnostic::is_soak_document(*history.front().report));
    EXPECT_EQ(diagnostic::SoakReport::from_json(*history.front().report).to_json(),
              result->to_json());
    // The check's report stays the window's.
    ASSERT_TRUE(window->result());
    EXPECT_FALSE(diagnostic::is_soak_document(*window->result()));
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(KeepPlaying, AKilledWorkerIsToldAndWhatItPlayedIsKeptAsCut) {
    auto window = passed_window();
    play(*window, 2);
    // Copied as a number before the kill, since the timeline's report changes later. Records
    // written after this point may still be read, so the kept soak can be longer than this but not
    // shorter.
    const double played = window->soak()->timeline()->report().seconds_played;
    ::kill(static_cast<pid_t>(window->soak()->supervisor().process().processId()), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return !window->soak()->running(); }, 30));
    const std::string why = "The measuring process ended unexpectedly (killed by signal 9).";
    const auto& result = window->soak()->result();
    ASSERT_TRUE(result) << window->soak()->status()->text().toStdString();
    EXPECT_EQ(result->ended_early, why);
    EXPECT_GE(result->seconds_played, played);
    EXPECT_EQ(result->buffer, 512);
    EXPECT_EQ(result->notes, 24);
    EXPECT_GE(result->seconds.size(), 2u);
    // The order matters here: first that the soak was kept, then why it ended. Signal 9 in the
    // text is the SIGKILL sent above.
    EXPECT_TRUE(window->soak()->status()->text().endsWith(
        QString::fromStdString(". Kept in the history. " + why)))
        << window->soak()->status()->text().toStdString();
    std::vector<std::string> warnings;
    const std::vector<veltric::HistoryEntry> history = veltric::read_history(warnings);
    ASSERT_EQ(history.size(), 2u) << "the check and the cut soak";
    ASSERT_TRUE(history.front().report);
    EXPECT_EQ(diagnostic::SoakReport::from_json(*history.front().report).ended_early, why);
    EXPECT_TRUE(window->keep_playing_button()->isEnabled());
}

TEST_F(KeepPlaying, ClosingTheWindowMidSoakLeavesNothingBehind) {
    auto window = passed_window();
    play(*window, 1);
    // The process id and the folder are noted while the worker is alive, because they are needed
    // after close() has ended it.
    const qint64 pid = window->soak()->supervisor().process().processId();
    const QString temp = window->soak()->supervisor().temp_path();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QFileInfo::exists(temp));
    window->close();
    EXPECT_FALSE(window->soak()->running());
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the soak's folder is still there";
    errno = 0;
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the soak's worker is still alive";
    std::vector<std::string> warnings;
    // The one entry is the check's own, kept before the soak began.
    EXPECT_EQ(veltric::read_history(warnings).size(), 1u) << "a soak ended by closing was kept";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(WindowRun, CompactLayoutOnLowWorkAreas) {
    struct Case {
        int available_height;
        QMargins margins;
        int spacing;
        int visual_minimum;
    };
    // The two heights lie on either side of the switch: 799 gives the tight layout and 800 already
    // the roomy one.
    for (const Case& c :
         {Case{799, {22, 14, 22, 14}, 8, 210}, Case{800, {32, 26, 32, 26}, 15, 230}}) {
        SCOPED_TRACE(c.available_height);
        // The values fill the settings in the order of their fields: run, memory, outputs. Zero
        // memory and no outputs do not matter, as this window is never started.
        Window window(veltric::look_values_for(1280, c.available_height),
                      veltric::WindowSettings{
                          {}, [] { return 0; }, [] { return std::vector<std::string>{}; }});
        EXPECT_EQ(window.windowTitle(), "Orvalis \u2022 Veltric");
        EXPECT_EQ(window.layout()->contentsMargins(), c.margins);
        EXPECT_EQ(window.layout()->spacing(), c.spacing);
        EXPECT_EQ(window.visual()->minimumHeight(), c.visual_minimum);
    }
}

TEST_F(WindowRun, StyledControlsWithAndWithoutOutputs) {
    // The style sheet belongs to the application, so the old one is put back at the end; otherwise
    // the windows of later tests would be styled too.
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(veltric::style_sheet(false));
    const struct {
        std::vector<std::string> outputs;
        QString shown; // what the closed list shows
        QString current;
    } cases[] = {{{}, "No speakers or headphones found", ""},
                 {{"Speakers", "Headphones"}, "Speakers", "Speakers"}};
    for (const auto& c : cases) {
        auto window = make_window(FAKE_WORKER, "x.sf2", c.outputs);
        SCOPED_TRACE(c.shown.toStdString());
        // Lets the style and the layout take effect before the heights and texts are read.
        QCoreApplication::processEvents();
        // The hint is shown only while nothing is selected; the selection stays empty, so a
        // start is still refused.
        const QComboBox& list = *window->outputs();
        EXPECT_EQ(
            (list.currentIndex() < 0 ? list.placeholderText() : list.currentText()).toStdString(),
            c.shown.toStdString());
        EXPECT_EQ(list.currentText().toStdString(), c.current.toStdString());
        // The style sheet's 5-pixel line, not a bar as high as a line of text.
        EXPECT_EQ(window->progress()->height(), 5);
    }
    qApp->setStyleSheet(previous);
}

} // namespace
