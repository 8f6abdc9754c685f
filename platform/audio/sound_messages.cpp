#include "audio/sound_messages.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace orb::audio {

namespace {

std::mutex g_sinkMu;
SoundLibrarySink g_sink;
std::once_flag g_installed;
std::atomic<long> g_counts[2] = {-1, -1};

void Deliver(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) return;
    std::lock_guard lk(g_sinkMu);
    if (g_sink) g_sink(line);
}

void AlsaError(const char* file, int line, const char* function, int, const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Deliver(std::string("ALSA ") + (file ? file : "") + ":" + std::to_string(line) + " (" + (function ? function : "") +
            ") " + text);
}

void JackMessage(const char* text) { Deliver(std::string("JACK ") + (text ? text : "")); }

// The jack plugin loads libjack when it opens its device, and libjack prints to standard error
// unless told otherwise. Loading it first (the plugin then shares this copy) lets its messages be
// routed before any probe; without libjack there is nothing to quiet.
void RouteJack() {
    void* jack = ::dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!jack) return;
    using SetFunction = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetFunction>(::dlsym(jack, name))) set(JackMessage);
}

size_t Index(WaveDirection dir) { return dir == WaveDirection::Input ? 0 : 1; }

}  // namespace

void QuietSoundLibraries() {
    std::call_once(g_installed, [] {
        snd_lib_error_set_handler(AlsaError);
        RouteJack();
    });
}

void RouteSoundLibraryMessages(SoundLibrarySink sink) {
    {
        std::lock_guard lk(g_sinkMu);
        g_sink = std::move(sink);
    }
    QuietSoundLibraries();
}

void NoteSoundDeviceCount(WaveDirection dir, size_t count) { g_counts[Index(dir)] = long(count); }

size_t SoundDeviceCount(WaveDirection dir) {
    const long known = g_counts[Index(dir)];
    return known >= 0 ? size_t(known) : WaveDevices(dir).size();
}

std::string MissingSoundDeviceNotice(size_t inputs, size_t outputs) {
    if (inputs == 0 && outputs == 0) return "No sound device found: the room's voice and sounds are off.";
    if (outputs == 0) return "No sound output device found: the room's voice and sounds are not heard.";
    if (inputs == 0) return "No microphone found: the room cannot hear you.";
    return {};
}

}  // namespace orb::audio
