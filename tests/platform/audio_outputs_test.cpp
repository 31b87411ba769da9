// Output discovery against real sound servers: the shared null-sink fixture, a private
// server given extra sinks, and no server at all. The same tests run once on PulseAudio and
// once on PipeWire's PulseAudio server (VELTRIC_SOUND_SERVER_OPTIONS=--pipewire).

#include "platform/audio_outputs.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope (libpulse reads PULSE_SERVER on connecting).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AudioOutputs, ListsTheNullSinkAndResolvesItsLabel) {
    const auto labels = platform::audio_output_labels();
    ASSERT_EQ(labels, std::vector<std::string>{"Veltric Silent Output"});
    EXPECT_EQ(platform::resolve_output_device("Veltric Silent Output"), "veltric_null");
    EXPECT_EQ(platform::resolve_output_device("Speakers (Realtek(R) Audio)"),
              "Speakers (Realtek(R) Audio)");
}

TEST(AudioOutputs, NoServerMeansAnEmptyList) {
    const ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/veltric/native");
    EXPECT_TRUE(platform::audio_output_labels().empty());
    EXPECT_EQ(platform::resolve_output_device("Veltric Silent Output"), "Veltric Silent Output");
}

// A socket that takes connections and never answers: the listing gives up on its own.
TEST(AudioOutputs, SilentServerGivesUpWithAnEmptyList) {
    const std::string path =
        (fs::temp_directory_path() / ("veltric-silent-" + std::to_string(getpid()))).string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    {
        const ScopedEnv server("PULSE_SERVER", "unix:" + path);
        EXPECT_TRUE(platform::audio_output_labels().empty());
    }
    close(listener);
    unlink(path.c_str());
}

// A private server of our own, so that adding sinks disturbs no other test.
class PrivateServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veltric-pulse-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        ASSERT_EQ(script("start"), 0);
        server_.emplace("PULSE_SERVER", "unix:" + (dir_ / "native").string());
        runtime_.emplace("PULSE_RUNTIME_PATH", (dir_ / "runtime").string());
    }
    void TearDown() override {
        server_.reset();
        runtime_.reset();
        script("stop");
        fs::remove_all(dir_);
    }
    int script(const std::string& action) {
        const char* options = std::getenv("VELTRIC_SOUND_SERVER_OPTIONS");
        return std::system((std::string(VELTRIC_SOURCE_DIR) + "/scripts/sound-server " +
                            (options != nullptr ? options : "") + " " + action + " '" +
                            dir_.string() + "' >/dev/null")
                               .c_str());
    }
    // `properties` as the server reads them: key="value with blanks" ...
    void add_sink(const std::string& name, const std::string& properties) {
        std::string shell_quoted; // inside the shell's double quotes
        for (const char c : properties) {
            shell_quoted += c == '"' ? "\\\"" : std::string(1, c);
        }
        const std::string command = "pactl load-module module-null-sink sink_name=" + name +
                                    " \"sink_properties='" + shell_quoted + "'\" >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    fs::path dir_;
    std::optional<ScopedEnv> server_;
    std::optional<ScopedEnv> runtime_;
};

TEST_F(PrivateServer, LabelsFollowServerOrderWithCardNamesAndNoRepeats) {
    add_sink("twin_a", "device.description=Twin");
    add_sink("line_out", "device.description=\"Line Out\" alsa.card_name=\"Fake Card\"");
    add_sink("twin_b", "device.description=Twin");
    add_sink("usb", "device.description=\"Headset (USB)\" device.product.name=Ignored");
    add_sink("product", "device.description=Dock device.product.name=\"Dock Audio\"");

    EXPECT_EQ(platform::audio_output_labels(),
              (std::vector<std::string>{"Veltric Silent Output", "Twin", "Line Out (Fake Card)",
                                        "Headset (USB)", "Dock (Dock Audio)"}));
    EXPECT_EQ(platform::resolve_output_device("Twin"), "twin_a");
    EXPECT_EQ(platform::resolve_output_device("Line Out (Fake Card)"), "line_out");
}

} // namespace
