#pragma once
// The main window: the user picks an output, presses "Check my computer", watches the run,
// may cancel it and reads the verdict. It measures nothing itself: RunSupervisor runs the
// worker process and reads the progress log; the window turns each record into display
// changes. Everything runs on the GUI thread.

#include "diagnostic_records/records.h"
#include "veltric/look.h"
#include "veltric/report_dialogs.h"
#include "veltric/run_supervisor.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace veltric {

class CalibrationVisual;
class SoakPanel;

// What the window reads from the computer, replaceable by tests.
struct WindowSettings {
    SupervisorSettings run;
    std::function<std::uint64_t()> available_memory;        // bytes of available physical memory
    std::function<std::vector<std::string>()> list_outputs; // labels, read once when built
};

// The real readings: this executable, ROOT/runtime/reference.sf2, the platform's memory
// figure and output labels.
WindowSettings default_window_settings();

class Window : public QWidget {
    Q_OBJECT

public:
    explicit Window(const LookValues& look, WindowSettings settings = default_window_settings(),
                    QWidget* parent = nullptr);
    ~Window() override;

    // "Check my computer": refuses without a device or with too little memory, otherwise
    // empties the log and starts the worker.
    void start();
    // Reads the records appended to the log since the last reading.
    void poll();
    // "Cancel": marks the run cancelled and kills the worker.
    void stop();
    // "Keep playing", offered after a passed check: refuses as start() does, otherwise plays
    // on at the check's recommended buffer with the notes it held there until Stop.
    void keep_playing();

    // The report dialogs, parented to this window.
    void show_summary(const std::string& title, const std::string& body,
                      const std::optional<diagnostic::Json>& report);
    void show_geeks(const std::optional<diagnostic::Json>& report);

    // The latest run's report and error text (read by the capture modes).
    const std::optional<diagnostic::Json>& result() const { return supervisor_.result(); }
    const std::optional<std::string>& error() const { return supervisor_.error(); }
    bool cancelled() const { return supervisor_.cancelled(); }
    bool running() const { return supervisor_.running(); }
    const diagnostic::SystemInfo& system() const { return system_; }
    const LookValues& look() const { return look_; }
    RunSupervisor& supervisor() { return supervisor_; }

    // The widgets whose state the run changes.
    CalibrationVisual* visual() const { return visual_; }
    QComboBox* outputs() const { return outputs_; }
    QLabel* status() const { return status_; }
    QLabel* note() const { return note_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* run_button() const { return run_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* keep_playing_button() const { return keep_playing_; }
    SoakPanel* soak() const { return soak_; }

protected:
    // During a run or a soak: cancels, kills the worker and waits up to 3000 ms for it (the
    // finish handling runs within, without a dialog); then removes the temporary directories.
    void closeEvent(QCloseEvent* event) override;

private:
    void build_layout();
    // The parts of the layout, top to bottom (the order is also the keyboard's).
    void add_heading(QVBoxLayout& layout);
    void add_measures(QVBoxLayout& layout);
    void add_output_choice(QVBoxLayout& layout);
    void add_status(QVBoxLayout& layout);
    void add_buttons(QVBoxLayout& layout);
    void show_progress(const diagnostic::ProgressRecord& record);
    void finished();
    void soak_finished();
    // Offers "Keep playing" after a check that passed and recommended a buffer.
    void offer_keep_playing(const diagnostic::CalibrationReport& report);
    // Once a second during a check: the bar's value is the time taken so far.
    void show_elapsed();
    // Keeps the progress bar's accessible description equal to the status line, with the time
    // taken during a check.
    void describe_progress();
    ReportContext report_context();

    LookValues look_;
    WindowSettings settings_;
    diagnostic::SystemInfo system_;
    RunSupervisor supervisor_;
    CalibrationVisual* visual_ = nullptr;
    QComboBox* outputs_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* keep_playing_ = nullptr;
    SoakPanel* soak_ = nullptr;
    // What "Keep playing" plays: the passed check's recommended buffer and its notes there.
    int keep_buffer_ = 0;
    int keep_notes_ = 0;
    // The check under way: since when, and how many trials it has finished.
    QElapsedTimer clock_;
    QTimer tick_;
    int trials_ = 0;
};

} // namespace veltric
