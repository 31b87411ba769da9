// The unattended capture modes, run as a user runs them: the real program on Qt's offscreen
// platform, with the private null sink where a worker runs.

#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/leftovers.h"
#include "tests/support/temp_folder.h"
#include "tls_server.h"
#include "veltric/look.h"
#include "veltric_core/look_geometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::read_file;

// A finished report as a "result" record carries it, with a device name beyond ASCII.
const char* const PASSING_REPORT = R"json({"context": {"device": "Speakers (Realtek® Audio)"},
  "trials": [{"stage": "polyphony", "test_notes": 64, "passed": true, "driver_open": true,
              "peak_synth_voices": 190, "render_p99_budget_percent": 31.5}],
  "sustained_note_capacity": 128, "tested_note_capacity": 64,
  "note_capacity_is_ceiling": false,
  "recommendation": {"period_size": 256, "periods": 4}})json";

class CaptureModes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "tmp");
        report = dir / "report.json";
        std::ofstream(report) << PASSING_REPORT;
        // The program reads the same offscreen screen as this test.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        look = veltric::look_values_for(area.width(), area.height());
    }

    // Runs the program with a private TMPDIR.
    int run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
        env["TMPDIR"] = (dir / "tmp").string();
        std::vector<std::string> argv{VELTRIC_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const test_support::Finished run = test_support::run_program(argv, env);
        std::cerr << run.err; // what the program said, beside the test's own output
        return run.status;
    }

    // Nothing of the run stayed in the private temporary location (Qt may leave its own
    // runtime directory there, but no diagnostic directory).
    void expect_no_diagnostic_directory() {
        EXPECT_EQ(test_support::leftover_run_dirs(dir / "tmp"), std::vector<fs::path>{});
    }

    static QSize image_size(const fs::path& file) {
        const QImage image(QString::fromStdString(file.string()));
        EXPECT_FALSE(image.isNull()) << file << " is not a readable picture";
        return image.size();
    }

    QSize dialog_size() const {
        const auto fitted =
            veltric::fitted_window_size(look.available_width, look.available_height, 720, 700);
        return {fitted.width, fitted.height};
    }

    const test_support::TempFolder dir{"veltric-capture"};
    fs::path report;
    veltric::LookValues look;
};

TEST_F(CaptureModes, PreviewPicturesTheMainWindow) {
    const fs::path image = dir / "window.png";
    EXPECT_EQ(run({"--preview", image.string()}), 0);
    EXPECT_EQ(image_size(image), QSize(look.target_width, look.target_height));
    expect_no_diagnostic_directory();
}

TEST_F(CaptureModes, ReportPreviewsPictureTheirDialog) {
    const fs::path verdict = dir / "verdict.png";
    const fs::path geeks = dir / "geeks.png";
    EXPECT_EQ(run({"--report-preview", report.string(), verdict.string()}), 0);
    EXPECT_EQ(image_size(verdict), dialog_size());
    EXPECT_EQ(run({"--geeks-preview", report.string(), geeks.string()}), 0);
    EXPECT_EQ(image_size(geeks), dialog_size());

    // Both flags: the technical preview alone counts.
    const fs::path not_taken = dir / "not-taken.png";
    const fs::path taken = dir / "taken.png";
    EXPECT_EQ(run({"--report-preview", report.string(), not_taken.string(), "--geeks-preview",
                   report.string(), taken.string()}),
              0);
    EXPECT_TRUE(fs::exists(taken));
    EXPECT_FALSE(fs::exists(not_taken));
    expect_no_diagnostic_directory();
}

TEST_F(CaptureModes, CommandLinesThatCannotBeServedEndAtOnce) {
    const std::string out = (dir / "out.png").string();
    const fs::path not_json = dir / "not.json";
    std::ofstream(not_json) << "{\"trials\": [";
    const fs::path array = dir / "array.json";
    std::ofstream(array) << "[1, 2]";
    const std::string missing = (dir / "missing.json").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases{
        {{"--preview"}, 2},
        {{"--preview", "--smoke", out}, 2},
        {{"--report-preview", report.string()}, 2},
        {{"--report-preview", report.string(), out, "--geeks-preview", report.string()}, 2},
        {{"x", "--smoke"}, 2},
        {{"--smoke-cancel", "--preview"}, 2},
        {{"--report-preview", missing, out}, 1},
        {{"--geeks-preview", not_json.string(), out}, 1},
        {{"--report-preview", array.string(), out}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_FALSE(fs::exists(out));
    }
    expect_no_diagnostic_directory();
}

TEST_F(CaptureModes, SmokeWithoutAnOutputPicturesTheRefusal) {
    const fs::path destination = dir / "smoke" / "nested";
    EXPECT_EQ(run({"--smoke", destination.string()}, {{"PULSE_SERVER", "unix:/nonexistent"}}), 0);
    EXPECT_EQ(image_size(destination / "report.png"), dialog_size());
    EXPECT_EQ(read_file(destination / "result.json"), R"({"error": null})");
    expect_no_diagnostic_directory();
}

TEST_F(CaptureModes, SmokeCancelLeavesNoWorkerAndNoDirectory) {
    const fs::path destination = dir / "cancel";
    EXPECT_EQ(run({"--smoke-cancel", destination.string()}), 0);
    EXPECT_EQ(image_size(destination / "running-1.png"),
              QSize(look.target_width, look.target_height));
    EXPECT_EQ(image_size(destination / "running-2.png"),
              QSize(look.target_width, look.target_height));
    EXPECT_FALSE(fs::exists(destination / "report.png"));
    EXPECT_FALSE(fs::exists(destination / "result.json"));
    expect_no_diagnostic_directory();
    EXPECT_TRUE(test_support::processes_mentioning((dir / "tmp").string()).empty())
        << "a worker outlived the program";
}

TEST_F(CaptureModes, UsagePingOnlyOnANormalStart) {
    // The real program, with the ping pointed at a local HTTPS server it trusts.
    const auto certificates = window_test::make_test_certificates(dir / "tls");
    window_test::TlsServer server(certificates, window_test::TlsServer::Mode::Answer);
    auto with_ping = [&](std::map<std::string, std::string> env) {
        env["VELTRIC_TELEMETRY"] = "on";
        env["VELTRIC_TELEMETRY_HOST"] = "localhost:" + std::to_string(server.port());
        env["VELTRIC_TELEMETRY_CA"] = certificates.ca.string();
        return env;
    };

    // Every capture mode: not a single connection. "--smoke" is given no output, so that it
    // ends at the refusal instead of running a whole calibration.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    const std::vector<Case> captures{
        {{"--preview", (dir / "window.png").string()}, {}},
        {{"--report-preview", report.string(), (dir / "verdict.png").string()}, {}},
        {{"--geeks-preview", report.string(), (dir / "geeks.png").string()}, {}},
        {{"--smoke", (dir / "smoke").string()}, {{"PULSE_SERVER", "unix:/nonexistent"}}},
        {{"--smoke-cancel", (dir / "cancel").string()}, {}},
    };
    for (const Case& c : captures) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(run(c.args, with_ping(c.env)), 0);
        EXPECT_EQ(server.connections(), 0);
    }

    // A normal start: exactly one request, the version alone. Nobody can press the close
    // button here, so the program is ended from outside once a second request had its chance
    // (two pings leave together, a few milliseconds apart).
    test_support::ChildProgram program({VELTRIC_PROGRAM},
                                       with_ping({{"TMPDIR", (dir / "tmp").string()}}));
    const auto request = server.wait_request(30);
    const auto second = server.wait_request(2);
    kill(program.pid(), SIGTERM);
    program.wait();
    server.wait_idle(10);
    ASSERT_TRUE(request) << "no ping arrived";
    EXPECT_EQ(request->rfind("POST /api/veltric-execution HTTP/1.1\r\n", 0), 0u) << *request;
    EXPECT_EQ(request->substr(request->find("\r\n\r\n") + 4), R"({"version": "0.1.3"})");
    EXPECT_FALSE(second) << "a second ping";
    EXPECT_EQ(server.connections(), 1);
}

} // namespace
