// A machine without sound: listing the devices leaves the terminal alone (ALSA's errors and, through
// the ALSA jack plugin, JACK's go to the program's sink), and the program's own line names what is
// missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "audio/sound_messages.h"
#include "audio_test_util.h"

using namespace orb::audio;

namespace {

// What a program writes to standard error while `fn` runs.
template <class F>
std::string StandardErrorOf(const std::string& path, F fn) {
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* file = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(file), 2);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SoundMessages, WithoutADeviceTheLibrariesStayOutOfTheTerminal) {
    orb::audiotest::TempDir dir;
    {
        // A default on a device that is not there, and a JACK device with no JACK server to reach.
        std::ofstream c(dir.file("asound.conf"));
        c << "pcm.!default { type plug slave.pcm \"nosuchcard\" }\n"
          << "pcm.jack { type jack playback_ports { 0 system:playback_1 } capture_ports { 0 system:capture_1 }"
             " hint { show on description \"JACK\" } }\n";
    }
    setenv("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    snd_config_update_free_global();
    std::mutex mu;
    std::vector<std::string> heard;
    RouteSoundLibraryMessages([&](const std::string& line) {
        std::lock_guard lk(mu);
        heard.push_back(line);
    });
    size_t inputs = 9, outputs = 9;
    const std::string terminal = StandardErrorOf(dir.file("stderr.txt"), [&] {
        inputs = WaveDevices(WaveDirection::Input).size();
        outputs = WaveDevices(WaveDirection::Output).size();
    });
    EXPECT_EQ(terminal, "");
    // Both libraries spoke (the jack plugin comes with the ALSA plugins the program depends on).
    auto spoke = [&](const std::string& library) {
        return std::any_of(heard.begin(), heard.end(), [&](const std::string& l) { return l.rfind(library, 0) == 0; });
    };
    EXPECT_TRUE(spoke("ALSA "));
    EXPECT_TRUE(spoke("JACK "));
    EXPECT_EQ(inputs, 0u);
    EXPECT_EQ(outputs, 0u);
    EXPECT_EQ(SoundDeviceCount(WaveDirection::Input), 0u);
    EXPECT_EQ(MissingSoundDeviceNotice(inputs, outputs), "No sound device found: the room's voice and sounds are off.");
    EXPECT_EQ(MissingSoundDeviceNotice(1, 1), "");
    RouteSoundLibraryMessages({});
}
