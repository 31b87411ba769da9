// Output discovery against real sound servers: the shared null-sink fixture, a private
// server given extra sinks, and no server at all. The same tests run once on PulseAudio and
// once on PipeWire's PulseAudio server (VELTRIC_SOUND_SERVER_OPTIONS=--pipewire).

#include "platform/audio_outputs.h"
#include "tests/support/child_program.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::ScopedEnvironment;

// The label is the text shown to users and "veltric_null" is the sink's own name. A label that
// matches no sink comes back unchanged, so a device name from elsewhere passes through.
TEST(AudioOutputs, ListsTheNullSinkAndResolvesItsLabel) {
    const auto labels = platform::audio_output_labels();
    ASSERT_EQ(labels, std::vector<std::string>{"Veltric Silent Output"});
    EXPECT_EQ(platform::resolve_output_device("Veltric Silent Output"), "veltric_null");
    EXPECT_EQ(platform::resolve_output_device("Speakers (Realtek(R) Audio)"),
              "Speakers (Realtek(R) Audio)");
}

TEST(AudioOutputs, NoServerMeansAnEmptyList) {
    const ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/veltric/native");
    EXPECT_TRUE(platform::audio_output_labels().empty());
    // With nothing to look the label up in, it falls back to the label itself, where the test
    // above gets "veltric_null" for the same text.
    EXPECT_EQ(platform::resolve_output_device("Veltric Silent Output"), "Veltric Silent Output");
}

// A socket that takes connections and never answers: the listing gives up on its own.
TEST(AudioOutputs, SilentServerGivesUpWithAnEmptyList) {
    const test_support::TempFolder folder("veltric-silent");
    const std::string path = (folder / "native").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds keeps the final zero from the initialisation
    // above, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing here calls accept. The kernel completes connections from the backlog, so a client
    // gets through and then waits for a reply that does not come.
    ASSERT_EQ(listen(listener, 4), 0);
    {
        // The inner block ends the override before the listener closes, so the variable does not
        // outlast the socket it names.
        const ScopedEnvironment server("PULSE_SERVER", "unix:" + path);
        EXPECT_TRUE(platform::audio_output_labels().empty());
    }
    close(listener);
}

// A private server of our own, so that adding sinks disturbs no other test.
class PrivateServer : public ::testing::Test {
protected:
    // A failed start skips the test body, but TearDown still runs. The variables are set after the
    // start and lead both pactl and the code under test to this server.
    void SetUp() override {
        const auto started = script("start");
        ASSERT_EQ(started.status, 0) << started.err;
        environment_.set("PULSE_SERVER", "unix:" + (dir_ / "native").string());
        environment_.set("PULSE_RUNTIME_PATH", (dir_ / "runtime").string());
    }
    // Runs before the members are destroyed, so the folder that the stop action is given still
    // exists.
    void TearDown() override { script("stop"); }
    // Options are split at blanks and go before the action: "--pipewire" gives sound-server
    // --pipewire start followed by the folder. Unset means no options.
    test_support::Finished script(const std::string& action) {
        std::vector<std::string> argv{VELTRIC_SOURCE_DIR "/scripts/sound-server"};
        const char* given = std::getenv("VELTRIC_SOUND_SERVER_OPTIONS");
        std::istringstream options(given != nullptr ? given : "");
        for (std::string option; options >> option;) {
            argv.push_back(option);
        }
        argv.insert(argv.end(), {action, dir_.path().string()});
        return test_support::run_program(argv);
    }
    // `properties` as the server reads them: key="value with blanks" ...
    void add_sink(const std::string& name, const std::string& properties) {
        // The single quotes are for the server's argument parser and hold several properties
        // together as one value. The assertion below is fatal for this helper alone; the calling
        // test carries on.
        const auto loaded = test_support::run_program({"pactl", "load-module", "module-null-sink",
                                                       "sink_name=" + name,
                                                       "sink_properties='" + properties + "'"});
        ASSERT_EQ(loaded.status, 0) << name << ": " << loaded.err;
    }

    // Declared before environment_, so it is destroyed after it: the variables are restored while
    // the folder they point into still exists.
    const test_support::TempFolder dir_{"veltric-pulse"};
    ScopedEnvironment environment_;
};

// A card or product name is added in parentheses, as in "Line Out (Fake Card)", but a description
// that already has parentheses, "Headset (USB)", stays as it is. Both twins yield "Twin", which is
// listed once, at the first one's place.
TEST_F(PrivateServer, LabelsFollowServerOrderWithCardNamesAndNoRepeats) {
    add_sink("twin_a", "device.description=Twin");
    add_sink("line_out", "device.description=\"Line Out\" alsa.card_name=\"Fake Card\"");
    add_sink("twin_b", "device.description=Twin");
    add_sink("usb", "device.description=\"Headset (USB)\" device.product.name=Ignored");
    add_sink("product", "device.description=Dock device.product.name=\"Dock Audio\"");

    EXPECT_EQ(platform::audio_output_labels(),
              (std::vector<std::string>{"Veltric Silent Output", "Twin", "Line Out (Fake Card)",
                                        "Headset (USB)", "Dock (Dock Audio)"}));
    // Of two sinks with the same label the first in server order is chosen, so twin_b cannot be
    // reached by its label.
    EXPECT_EQ(platform::resolve_output_device("Twin"), "twin_a");
    EXPECT_EQ(platform::resolve_output_device("Line Out (Fake Card)"), "line_out");
}

} // namespace
