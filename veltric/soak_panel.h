#pragma once
// The window's keep-playing run: after a passed check, the soak worker mode plays at the
// recommended buffer with the notes held there until Stop (or the soak's longest length), its
// timeline drawn live, the time played and the glitches under it. It has a RunSupervisor of its
// own, so the check's report stays the window's. Everything runs on the GUI thread.

#include "diagnostic_records/soak_records.h"
#include "veltric/run_supervisor.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace veltric {

class SoakTimeline;

class SoakPanel : public QWidget {
    Q_OBJECT

public:
    explicit SoakPanel(SupervisorSettings settings, QWidget* parent = nullptr);
    ~SoakPanel() override;

    // Starts the worker's soak on `device`; it plays until stop(), or ends by itself after
    // MAX_SOAK_SECONDS or when its output fails.
    void start(const QString& device, int buffer, int notes);
    // "Stop": asks the worker to end and report what it played (the stop file, as the
    // terminal's Ctrl-C), and ends it when that cannot be asked or takes longer than
    // SOAK_FINISH_WAIT_MS.
    void stop();
    // Window closing: ends a worker that still plays, waits for it and removes its folder; the
    // soak is not kept. False when the folder could not be removed.
    bool shutdown();

    bool running() const { return supervisor_.running(); }
    // The last soak's report, kept in the history; none while one plays or when it left none.
    const std::optional<diagnostic::SoakReport>& result() const { return result_; }
    SoakTimeline* timeline() const { return timeline_; }
    QLabel* status() const { return status_; }
    QPushButton* stop_button() const { return stop_; }
    RunSupervisor& supervisor() { return supervisor_; }

signals:
    // The soak has ended, kept or not.
    void finished();

private:
    void show_status(const diagnostic::SoakStatusRecord& status);
    void ended();
    void say(const QString& text);

    RunSupervisor supervisor_;
    SoakTimeline* timeline_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTimer give_up_;
    std::optional<double> last_glitch_at_;
    std::optional<diagnostic::SoakReport> result_;
};

} // namespace veltric
