// The voice path's mouth-to-ear delay on a desktop sound server: a speaker's capture block (half a
// second of 440 Hz, Speex 16 kHz) is handed to its voice thread, sent through the test room server
// (a process of its own) to a listener (another process) whose player plays it on a private
// PulseAudio server; the delay runs from the hand-over to the tone's first 20 ms in the listener's
// sink, read from the sink's monitor as it comes (parec at 10 ms, which adds its own few ms).
// Measured on a quiet listener, and after a burst of dry runs (the listener's process stopped for
// 300 ms every 700 ms while blocks play, as a saturated machine does) followed by 1 s and by 8 s
// of quiet: the lead of silence the dry runs raised shows in the first and is gone in the second.
// And the first block after a pause long enough for the listener's idle stream to pause: it
// should wait behind no more than the lead the stream keeps at rest.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "../bench_summary.h"
#include "audio/init_sound.h"
#include "audio/playback_lead.h"
#include "audio_test_util.h"
#include "loop/plain_event_loop.h"
#include "support/pulse_server.h"
#include "voice/voice_thread.h"
#include "voice_server_process.h"

using namespace orb;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int16_t kRoom = 1002;
constexpr int kCodec = 2;  // Speex 16 kHz, the default
constexpr int kRate = test::TPulseServer::kMicRate;
constexpr int32_t kListener = 1, kSpeaker = 100;
constexpr int kBlockMs = 500;  // one capture buffer
constexpr int kTrials = 3;

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::vector<uint8_t> ToneBlock() {
    std::vector<int16_t> s(size_t(kRate) * kBlockMs / 1000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / kRate)));
    return audiotest::ToBytes(s);
}

// Reads the sink's monitor as it comes and notes when the tone starts, once armed.
class TEar {
public:
    // parec runs as a child of ours, stopped by its process id.
    explicit TEar(const std::string& sink) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const std::string device = sink + ".monitor", rate = "--rate=" + std::to_string(kRate);
            execlp("parec", "parec", "-d", device.c_str(), "--raw", "--format=s16le", rate.c_str(), "--channels=1",
                   "--latency-msec=10", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        if (pid_ < 0) {
            close(out[0]);
            return;
        }
        pipe_ = fdopen(out[0], "r");
        if (pipe_) thread_ = std::thread([this] { Read(); });
    }
    ~TEar() {
        stop_ = true;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (thread_.joinable()) thread_.join();
        if (pipe_) fclose(pipe_);
    }
    bool Ok() const { return pipe_ != nullptr; }
    void Arm() {
        std::lock_guard lk(mu_);
        armed_ = true;
        heard_ = false;
    }
    // When the tone was first heard since Arm, within `timeoutMs`.
    bool WaitHeard(int timeoutMs, Clock::time_point& at) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            {
                std::lock_guard lk(mu_);
                if (heard_) {
                    at = heardAt_;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    void Read() {
        constexpr size_t kWindow = kRate / 50;  // 20 ms
        std::vector<int16_t> chunk(kRate / 100), last;
        while (!stop_) {
            const size_t n = std::fread(chunk.data(), 2, chunk.size(), pipe_);
            if (n == 0) break;
            const auto now = Clock::now();
            last.insert(last.end(), chunk.begin(), chunk.begin() + long(n));
            if (last.size() > kWindow) last.erase(last.begin(), last.end() - long(kWindow));
            std::lock_guard lk(mu_);
            if (armed_ && last.size() == kWindow && test::ToneWindow(last.data(), kWindow)) {
                // The window's first sample reached us a window's length before its last.
                heardAt_ = now - std::chrono::milliseconds(20);
                heard_ = true;
                armed_ = false;
            }
        }
    }

    pid_t pid_ = -1;
    FILE* pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    bool armed_ = false, heard_ = false;
    Clock::time_point heardAt_{};
};

// The listener: a voice thread playing on the server's sink, in a process of its own (so a stall
// stops it, not the benchmark), until killed.
pid_t StartListener(const test::TPulseServer& pulse, const std::filesystem::path& conf, uint16_t port) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        close(ready[1]);
        char c = 0;
        const bool ok = read(ready[0], &c, 1) == 1 && c == 1;
        close(ready[0]);
        if (!ok && pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    pulse.UseInThisProcess(conf, "spk_far", "");
    PlainEventLoop loop;
    TVoiceAudioConfig config;
    TVoiceThread listener(loop, kCodec, 900, kRoom, kListener, 1, config);
    const char ok = listener.AudioReady() && listener.ConnectVoice("127.0.0.1", port, kRoom, "l", kListener) == 0;
    if (ok) listener.Resume();
    if (write(ready[1], &ok, 1) != 1 || !ok) _exit(1);
    for (;;) loop.RunUntil([] { return false; }, 60000);
}

}  // namespace

int main() {
    audiotest::TempDir dir;
    test::TPulseServer pulse;
    std::string error;
    if (!pulse.Start(std::filesystem::path(dir.file("pulse")), {"spk_far"}, {}, &error)) {
        std::printf("no sound server: %s\n", error.c_str());
        return 1;
    }
    setenv("PULSE_SERVER", pulse.ServerAddress().c_str(), 1);
    // The speaker's side needs no device: its blocks are handed over as a microphone gives them.
    pulse.UseInThisProcess(dir.file("speaker.conf"), "", "");
    bench::ServerProcess server;
    if (!server.Start([](test::TVoiceExtension& voice) {
            voice.AddAccount(kListener, "l");
            voice.AddAccount(kSpeaker, "s");
            voice.GrantFloor(kRoom, kSpeaker);
        })) {
        std::printf("the room server did not start\n");
        return 1;
    }
    const pid_t listener = StartListener(pulse, dir.file("listener.conf"), server.port);
    if (listener <= 0) {
        std::printf("the listener did not start\n");
        return 1;
    }
    TEar ear("spk_far");
    PlainEventLoop loop;
    TVoiceThread speaker(loop, kCodec, 900, kRoom, kSpeaker, 0, TVoiceAudioConfig{});
    speaker.SetSilenceSuppression(false);
    speaker.SetTransmit(true);
    if (!ear.Ok() || speaker.ConnectVoice("127.0.0.1", server.port, kRoom, "s", kSpeaker) != 0) {
        std::printf("the speaker or the ear did not start\n");
        kill(listener, SIGKILL);
        waitpid(listener, nullptr, 0);
        return 1;
    }
    const auto block = ToneBlock();
    auto idle = [&](int ms) { loop.RunUntil([] { return false; }, ms); };
    // One block after `quietMs` without voice: its mouth-to-ear delay (-1 when never heard).
    auto delayAfter = [&](int quietMs) {
        idle(quietMs);
        ear.Arm();
        const auto sent = Clock::now();
        speaker.OnMicBuffer(block.data(), uint32_t(block.size()));
        Clock::time_point heard;
        const double ms = ear.WaitHeard(5000, heard) ? MsBetween(sent, heard) : -1;
        idle(kBlockMs + 200);  // it plays out
        return ms;
    };
    // Blocks as a speaker gives them for 4 s while the listener stops for 300 ms every 700 ms.
    auto dryRuns = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kBlockMs) * i);
            speaker.OnMicBuffer(block.data(), uint32_t(block.size()));
            if (i % 2 == 1) {
                kill(listener, SIGSTOP);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(listener, SIGCONT);
            }
            loop.ProcessPending();
        }
        idle(kBlockMs * 2);  // the last blocks play out
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1.0 : v[v.size() / 2];
    };

    delayAfter(2000);  // the first block opens what opens late; not counted
    std::vector<double> quiet, afterOne, afterEight, afterPause;
    for (int t = 0; t < kTrials; ++t) quiet.push_back(delayAfter(2000));
    // Idle for the time that pauses the stream, and two seconds more.
    constexpr int kPausedQuietMs = int(audio::PlaybackPause::kAfterMs) + 2000;
    for (int t = 0; t < kTrials; ++t) afterPause.push_back(delayAfter(kPausedQuietMs));
    for (int t = 0; t < kTrials; ++t) {
        dryRuns();
        afterOne.push_back(delayAfter(1000 - (kBlockMs * 2)));
    }
    for (int t = 0; t < kTrials; ++t) {
        dryRuns();
        afterEight.push_back(delayAfter(8000 - (kBlockMs * 2)));
    }
    speaker.Stop();
    kill(listener, SIGKILL);
    waitpid(listener, nullptr, 0);

    if (getenv("ORB_BENCH_TRACE"))
        for (int t = 0; t < kTrials; ++t)
            std::printf("trial %d: quiet %.0f, paused %.0f, 1 s %.0f, 8 s %.0f ms\n", t, quiet[size_t(t)],
                        afterPause[size_t(t)], afterOne[size_t(t)], afterEight[size_t(t)]);
    const double q = median(quiet), one = median(afterOne), eight = median(afterEight), paused = median(afterPause);
    const double pausedGoal = audio::PlaybackLead::kFloorMs + 50;
    std::printf("voice mouth-to-ear delay on a private PulseAudio server, codec %d, block %d ms, median of %d\n",
                kCodec, kBlockMs, kTrials);
    std::printf("%-34s %10s %10s %12s %10s\n", "listener", "delay ms", "block ms", "x quiet", "goal ms");
    std::printf("%-34s %10.0f %10d %12.2f\n", "quiet", q, kBlockMs, 1.0);
    std::printf("%-34s %10.0f %10d %12.2f %10.0f\n", "first block after a pause", paused, kBlockMs,
                q > 0 ? paused / q : 0, pausedGoal);
    std::printf("%-34s %10.0f %10d %12.2f\n", "after dry runs, then 1 s quiet", one, kBlockMs, q > 0 ? one / q : 0);
    std::printf("%-34s %10.0f %10d %12.2f\n", "after dry runs, then 8 s quiet", eight, kBlockMs, q > 0 ? eight / q : 0);
    bench::Summary("voice mouth-to-ear, quiet (ms; block 500 ms)", "< 500", q, q > 0 && q < kBlockMs);
    bench::Summary("voice mouth-to-ear, first block after a pause (ms)", "<= lead + 50 (200)", paused,
                   paused > 0 && paused <= pausedGoal);
    bench::Summary("voice mouth-to-ear, dry runs + 1 s quiet (ms)", "stated", one, "-");
    bench::Summary("voice mouth-to-ear, dry runs + 8 s quiet (ms)", "<= quiet + 50", eight,
                   q > 0 && eight > 0 && eight <= q + 50);
    return 0;
}
