#include "audio/wave_io.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "audio/wave_devices.h"

namespace orb::audio {

namespace {

// Playback holds up to this much: room for the largest lead below plus a period of silence.
constexpr unsigned kPlaybackBufferUs = 800000;
// Playback periods are short: a sound server mixes about one period of a stream ahead of what it
// plays, and when the stream pauses it takes that back, so it plays before the next block. With
// the default of a quarter of the buffer that was up to 200 ms of silence ahead of the first words
// after every pause.
constexpr unsigned kPlaybackPeriodUs = 20000;
// Capture may hold more: what it holds is read as soon as it is there, so the size only decides
// how long a busy machine may keep the reader away before samples are lost.
constexpr unsigned kCaptureBufferUs = 1000000;
constexpr int kWaitMs = 50;
// Playback keeps a lead of silence queued on the device while it has no block to play, so the
// stream never runs dry (PlaybackLead: longer after each time a machine too busy to wake the device
// thread in time let it run dry anyway, shorter again once it has stayed fed for a while).
// How long an active playback thread sleeps at most (it reports played blocks meanwhile).
constexpr int kIdleSliceMs = 20;
// A player with nothing to play for a while (PlaybackPause) stops costing anything: its stream is
// paused (it stays open, holding its lead of silence), or, on a device that cannot pause, fed in
// large periods. Paused, it looks this often whether its lead came down.
constexpr int kPausedLookMs = 1000;
constexpr double kIdlePeriodMs = 250;
// Silence beyond the lead written at a time while the stream runs.
constexpr double kSilenceStepMs = 40;
// Capture read while the owner has no buffer queued is kept up to this long.
constexpr double kOverflowSeconds = 2.0;

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The playback buffer with short periods; a device that refuses them gets the default periods.
int SetPlaybackParams(snd_pcm_t* pcm, snd_pcm_format_t format, unsigned channels, unsigned rate) {
    snd_pcm_hw_params_t* hw = nullptr;
    int e = snd_pcm_hw_params_malloc(&hw);
    if (e < 0) return e;
    unsigned bufferUs = kPlaybackBufferUs, periodUs = kPlaybackPeriodUs;
    if ((e = snd_pcm_hw_params_any(pcm, hw)) >= 0 && (e = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) >= 0 &&
        (e = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) >= 0 &&
        (e = snd_pcm_hw_params_set_format(pcm, hw, format)) >= 0 &&
        (e = snd_pcm_hw_params_set_channels(pcm, hw, channels)) >= 0 &&
        (e = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) >= 0 &&
        (e = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr)) >= 0 &&
        (e = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr)) >= 0)
        e = snd_pcm_hw_params(pcm, hw);
    snd_pcm_hw_params_free(hw);
    return e;
}

std::mutex g_handlesMu;
std::map<const void*, int> g_handles;

}  // namespace

WaveDevice::WaveDevice(int deviceId, const WaveFormat& fmt, WaveCallback cb, bool capture)
    : deviceId_(deviceId), format_(fmt), cb_(std::move(cb)), capture_(capture), deviceFormat_(fmt) {}

WaveDevice::~WaveDevice() {
    StopThread();
    if (pcm_) snd_pcm_close(pcm_);
}

MmResult WaveDevice::OpenPcm(bool capture, int deviceId, const WaveFormat& fmt, snd_pcm_t** pcm, size_t& periodFrames,
                             size_t& bufferFrames) {
    if (!fmt.IsPcm() || fmt.channels < 1 || fmt.channels > 2 || fmt.samplesPerSec < 1000 ||
        fmt.samplesPerSec > 192000 || (fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16) ||
        fmt.blockAlign != fmt.channels * fmt.bitsPerSample / 8)
        return kWaveErrBadFormat;
    WaveDeviceCaps caps;
    MmResult r = WaveGetDevCaps(capture ? WaveDirection::Input : WaveDirection::Output, deviceId, caps);
    if (r != kMmNoError) return r;
    int e = snd_pcm_open(pcm, caps.pcmName.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK);
    if (e == -EBUSY) return kMmErrAllocated;
    if (e < 0) return kMmErrBadDeviceId;
    const snd_pcm_format_t sampleFormat = fmt.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    e = capture ? -EINVAL : SetPlaybackParams(*pcm, sampleFormat, fmt.channels, fmt.samplesPerSec);
    if (e < 0)
        e = snd_pcm_set_params(*pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, fmt.channels, fmt.samplesPerSec, 1,
                               capture ? kCaptureBufferUs : kPlaybackBufferUs);
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (e >= 0) e = snd_pcm_get_params(*pcm, &buffer, &period);
    if (e >= 0 && !capture) {
        // Start playing as soon as one period is there: voice blocks come one at a time.
        snd_pcm_sw_params_t* sw = nullptr;
        e = snd_pcm_sw_params_malloc(&sw);
        if (e >= 0) e = snd_pcm_sw_params_current(*pcm, sw);
        if (e >= 0) e = snd_pcm_sw_params_set_start_threshold(*pcm, sw, period);
        // Running dry must not stop the stream: a stopped stream needs a prepare, which makes a
        // sound server open a new one. Played areas turn to silence instead of playing again. A
        // device that refuses this still plays, stopping when it runs dry.
        snd_pcm_uframes_t boundary = 0;
        if (e >= 0 && snd_pcm_sw_params_get_boundary(sw, &boundary) >= 0 &&
            snd_pcm_sw_params_set_stop_threshold(*pcm, sw, boundary) >= 0 &&
            snd_pcm_sw_params_set_silence_threshold(*pcm, sw, 0) >= 0 &&
            snd_pcm_sw_params_set_silence_size(*pcm, sw, boundary) >= 0 && snd_pcm_sw_params(*pcm, sw) >= 0) {
        } else if (e >= 0) {
            e = snd_pcm_sw_params_current(*pcm, sw);
            if (e >= 0) e = snd_pcm_sw_params_set_start_threshold(*pcm, sw, period);
            if (e >= 0) e = snd_pcm_sw_params(*pcm, sw);
        }
        if (sw) snd_pcm_sw_params_free(sw);
    }
    if (e < 0 || period == 0) {
        snd_pcm_close(*pcm);
        *pcm = nullptr;
        return kWaveErrBadFormat;
    }
    periodFrames = period;
    bufferFrames = buffer;
    return kMmNoError;
}

MmResult WaveDevice::PrepareHeader(WaveHeader* h) {
    if (!h || !h->data) return kMmErrInvalParam;
    if (h->flags & kWhdrInQueue) return kWaveErrStillPlaying;
    h->flags |= kWhdrPrepared;
    return kMmNoError;
}

MmResult WaveDevice::UnprepareHeader(WaveHeader* h) {
    if (!h) return kMmErrInvalParam;
    std::lock_guard lk(mu_);
    if (h->flags & kWhdrInQueue) return kWaveErrStillPlaying;
    h->flags &= ~kWhdrPrepared;
    return kMmNoError;
}

MmResult WaveDevice::Queue(WaveHeader* h) {
    if (!h || !h->data) return kMmErrInvalParam;
    if (!(h->flags & kWhdrPrepared)) return kWaveErrUnprepared;
    {
        std::lock_guard lk(mu_);
        if (closed_) return kMmErrInvalHandle;
        if (h->flags & kWhdrInQueue) return kWaveErrStillPlaying;
        h->flags = (h->flags & ~kWhdrDone) | kWhdrInQueue;
        if (capture_) h->bytesRecorded = 0;
        h->reserved = 0;
        queue_.push_back(h);
    }
    cv_.notify_all();
    return kMmNoError;
}

void WaveDevice::StartThread() {
    std::lock_guard lk(mu_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void WaveDevice::StopThread() {
    {
        std::lock_guard lk(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WaveDevice::Run() {
    if (capture_) RunCapture();
    else RunPlayback();
}

int WaveDevice::Restarts() const { return restarts_.load(); }
int WaveDevice::Underruns() const { return underruns_.load(); }
double WaveDevice::LowWaterMs() const { return lowWater_.load(); }

void WaveDevice::Recover(long error) {
    if (!capture_) RanDry();
    if (snd_pcm_recover(pcm_, int(error), 1) < 0) {
        // A device that is gone: stop working on it and keep the queue for the owner's reset.
        std::lock_guard lk(mu_);
        failed_ = true;
        return;
    }
    ++restarts_;
    paused_ = false;
    pausedNow_ = false;
    fed_ = false;
    // What the device held is gone with the old stream: it counts as played.
    playedBy_ = Clock::now();
}

void WaveDevice::RanDry() {
    ++underruns_;
    lead_.RanDry();
    LowWater();
    refilling_ = true;
}

double WaveDevice::LowWater() {
    const double ms = lead_.Ms();
    lowWater_ = ms;
    return ms;
}

long WaveDevice::Held() {
    // What plays before a frame written now. A sound server reports it as the stream's delay, which
    // follows the server's clock: it counts what the server has mixed ahead (the ring's fill leaves
    // that out), it falls as the server plays (the plugin learns that only when the server asks for
    // more, a period at a time, so the fill lags), and it stays right while the stream is paused
    // (when the ring's position is not kept). Going by the fill alone, a paused stream hides the
    // silence mixed ahead of the next block, and a lead shorter than a period runs dry while it
    // still looks held, which makes the plugin open the stream anew.
    snd_pcm_sframes_t delay = 0;
    const bool delayKnown = !capture_ && snd_pcm_delay(pcm_, &delay) == 0 && delay >= 0;
    if (!delayKnown) delay = 0;
    delay = std::min<snd_pcm_sframes_t>(delay, snd_pcm_sframes_t(2 * bufferFrames_));
    if (paused_) return long(delay);
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0) return long(avail);
    if (!capture_ && size_t(avail) > bufferFrames_) {
        // Ran dry and kept running: what is written next must follow what plays now, not what
        // was last written.
        snd_pcm_forward(pcm_, snd_pcm_uframes_t(size_t(avail) - bufferFrames_));
        return long(delay);
    }
    const long fill = size_t(avail) < bufferFrames_ ? long(bufferFrames_ - size_t(avail)) : 0L;
    if (delayKnown && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) return long(delay);
    return std::max(long(delay), fill);
}

double WaveDevice::LeadMs() {
    const auto now = Clock::now();
    long held = Held();
    if (held < 0) {
        Recover(held);
        held = 0;
    }
    // A device that buffers knows best; one that takes everything at once (a file) is paced by
    // the clock alone.
    if (held > 0)
        playedBy_ = now + std::chrono::microseconds(int64_t(held) * 1000000 / std::max<uint32_t>(deviceFormat_.samplesPerSec, 1));
    const double lead = std::max(0.0, MsBetween(now, playedBy_));
    // Everything written has played out while the stream ran: the thread came too late.
    if (lead == 0 && fed_ && !paused_) {
        fed_ = false;
        RanDry();
    }
    // A paused stream's lead is the one it paused with (what it says while paused is stale).
    if (!paused_) PublishAhead(lead);
    return lead;
}

void WaveDevice::PublishAhead(double ms) {
    aheadMs_ = ms;
    aheadAtUs_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double WaveDevice::AheadMs() {
    const double published = aheadMs_.load();
    const int64_t at = aheadAtUs_.load();
    const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    // A paused stream keeps what it holds; a running one plays it away as time passes.
    double ahead = pausedNow_.load() ? published : std::max(0.0, published - double(nowUs - at) / 1000.0);
    // Blocks queued and not yet written whole play first (counted whole: the part of the first
    // that the device thread wrote already is also in what the stream holds, so this errs early).
    std::lock_guard lk(mu_);
    const uint32_t rate = std::max<uint32_t>(format_.avgBytesPerSec, 1);
    for (const WaveHeader* h : queue_) ahead += double(h->bufferLength) * 1000.0 / rate;
    return ahead;
}

long WaveDevice::WriteFrames(const uint8_t* src, size_t frames) {
    const size_t frameBytes = deviceFormat_.blockAlign;
    const uint32_t volume = WaveOutVolumeOf(deviceId_);
    if (volume != 0xFFFFFFFFu) {
        scratch_.assign(src, src + frames * frameBytes);
        const uint32_t gains[2] = {volume & 0xFFFF, volume >> 16};
        const uint16_t channels = deviceFormat_.channels;
        if (deviceFormat_.bitsPerSample == 16) {
            for (size_t i = 0; i < frames * channels; ++i) {
                int16_t v;
                std::memcpy(&v, &scratch_[i * 2], 2);
                v = int16_t(int32_t(v) * int32_t(gains[i % channels]) / 65535);
                std::memcpy(&scratch_[i * 2], &v, 2);
            }
        } else {
            for (size_t i = 0; i < frames * channels; ++i)
                scratch_[i] = uint8_t(128 + (int32_t(scratch_[i]) - 128) * int32_t(gains[i % channels]) / 65535);
        }
        src = scratch_.data();
    }
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, src, frames);
    if (n > 0) {
        written_ += uint64_t(n);
        frames_ += uint64_t(n);
        fed_ = true;
        const auto now = Clock::now();
        playedBy_ = std::max(playedBy_, now) +
                    std::chrono::microseconds(int64_t(n) * 1000000 / std::max<uint32_t>(deviceFormat_.samplesPerSec, 1));
        PublishAhead(MsBetween(now, playedBy_));
    }
    return long(n);
}

bool WaveDevice::WriteFrom(WaveHeader* h) {
    const size_t frameBytes = deviceFormat_.blockAlign;
    const bool mapped = mapper_ != nullptr;
    if (mapped && mappedFor_ != h) MapBlock(h);
    const uint8_t* const base = mapped ? mapped_.data() : h->data;
    const size_t total = mapped ? mapped_.size() : h->bufferLength;
    for (;;) {
        const size_t done = mapped ? mappedPos_ : size_t(h->reserved);
        const size_t left = (total - std::min(done, total)) / frameBytes;
        if (left == 0) {
            mappedFor_ = nullptr;
            return true;
        }
        {
            std::lock_guard lk(mu_);
            if (stop_) return false;
        }
        const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
        if (room < 0) {
            Recover(long(room));
            return false;
        }
        if (room == 0) return false;
        const long n = WriteFrames(base + done, std::min(left, size_t(room)));
        if (n == -EAGAIN || n == 0) return false;
        if (n < 0) {
            Recover(n);
            return false;
        }
        if (mapped) mappedPos_ += size_t(n) * frameBytes;
        else h->reserved += uint32_t(size_t(n) * frameBytes);
    }
}

void WaveDevice::FeedSilence(double extraMs) {
    const double lead = LeadMs();
    // After a dry run the gap is already heard: silence up to the raised lead now would only hold
    // back the late block by that much more. The floor is refilled; the raised lead builds in the
    // quiet after that block.
    const double lowWater = refilling_ ? std::min(LowWater(), PlaybackLead::kFloorMs) : LowWater();
    if (lead >= lowWater) return;
    const uint32_t rate = deviceFormat_.samplesPerSec;
    // Silence written while a speaker talks goes before the next block: a little at a time, once
    // the stream runs; a stream that has not started yet needs a whole period to start.
    const size_t margin = snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED
                              ? periodFrames_
                              : std::min(periodFrames_, size_t(kSilenceStepMs * rate / 1000));
    size_t frames = size_t((lowWater + extraMs - lead) * rate / 1000) + margin;
    const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
    if (room < 0) {
        Recover(long(room));
        return;
    }
    frames = std::min(frames, size_t(room));
    if (frames == 0) return;
    silence_.resize(frames * deviceFormat_.blockAlign);
    std::fill(silence_.begin(), silence_.end(), deviceFormat_.bitsPerSample == 8 ? uint8_t(0x80) : uint8_t(0));
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, silence_.data(), frames);
    if (n > 0) {
        written_ += uint64_t(n);
        fed_ = true;
        const auto now = Clock::now();
        playedBy_ = std::max(playedBy_, now) + std::chrono::microseconds(int64_t(n) * 1000000 / std::max<uint32_t>(rate, 1));
        PublishAhead(MsBetween(now, playedBy_));
    } else if (n < 0 && n != -EAGAIN) {
        Recover(long(n));
    }
}

void WaveDevice::ReportPlayed() {
    long held = Held();
    if (held < 0) {
        Recover(held);
        held = 0;
    }
    const uint64_t played = written_ - std::min<uint64_t>(written_, uint64_t(held));
    std::vector<WaveHeader*> done;
    {
        std::lock_guard lk(mu_);
        while (!writtenHeaders_.empty() && writtenHeaders_.front().end <= played) {
            WaveHeader* h = writtenHeaders_.front().header;
            writtenHeaders_.pop_front();
            h->flags = (h->flags & ~kWhdrInQueue) | kWhdrDone;
            done.push_back(h);
        }
    }
    for (WaveHeader* h : done) cb_(WaveMsg::OutDone, h);
}

bool WaveDevice::NextQueued(WaveHeader*& h) {
    std::unique_lock lk(mu_);
    // A failed stream waits for its recovery.
    cv_.wait(lk, [&] { return stop_ || !failed_; });
    if (stop_) return false;
    h = queue_.empty() ? nullptr : queue_.front();
    return true;
}

void WaveDevice::RunPlayback() {
    playedBy_ = Clock::now();
    PlaybackPause pause(orb::SystemClock::Instance());
    for (;;) {
        WaveHeader* h = nullptr;
        if (!NextQueued(h)) return;
        ReportPlayed();
        if (h) {
            pause.Busy();
            if (paused_) {
                // The lead of silence it paused with plays first, so the block cannot find it dry.
                if (snd_pcm_pause(pcm_, 0) < 0 && snd_pcm_recover(pcm_, -EPIPE, 1) >= 0) ++restarts_;
                paused_ = false;
                pausedNow_ = false;
            }
            refilling_ = false;
            if (WriteFrom(h)) {
                std::lock_guard lk(mu_);
                // Taken back by a reset meanwhile: nothing more to do with it.
                if (!queue_.empty() && queue_.front() == h) {
                    queue_.pop_front();
                    writtenHeaders_.push_back({h, written_});
                }
            } else {
                snd_pcm_wait(pcm_, kWaitMs);
            }
            continue;
        }
        {
            std::lock_guard lk(mu_);
            if (!writtenHeaders_.empty()) pause.Busy();
            else pause.Idle();
        }
        const bool longIdle = pause.LongIdle();
        if (!paused_) FeedSilence(longIdle && !canPause_ ? kIdlePeriodMs : 0);
        // A paused stream keeps the silence it paused with and plays it before the next block: it
        // pauses once what it holds has drained to the lead it keeps now, and when that lead comes
        // down while it is paused, it plays the excess out and pauses again.
        if (canPause_ && !paused_ && pause.ShouldPause(LeadMs(), LowWater()) &&
            snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_pause(pcm_, 1) >= 0) {
            paused_ = true;
            pausedNow_ = true;
        }
        if (paused_) {
            {
                std::unique_lock lk(mu_);
                if (cv_.wait_for(lk, std::chrono::milliseconds(kPausedLookMs), [&] { return stop_ || !queue_.empty(); }))
                    continue;
            }
            if (PlaybackPause::ShouldPlayOut(LeadMs(), LowWater()) && snd_pcm_pause(pcm_, 0) >= 0) {
                paused_ = false;
                pausedNow_ = false;
            }
            continue;
        }
        if (longIdle && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) {
            // Nothing plays: nothing to do until a block comes.
            std::unique_lock lk(mu_);
            cv_.wait(lk, [&] { return stop_ || !queue_.empty(); });
            continue;
        }
        const double lead = LeadMs();
        const double slice = longIdle ? kIdlePeriodMs : double(kIdleSliceMs);
        const int sleepMs = int(std::clamp(lead - LowWater(), 1.0, slice));
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, std::chrono::milliseconds(sleepMs), [&] { return stop_ || !queue_.empty(); });
    }
}

void WaveDevice::RunCapture() {
    const size_t frameBytes = deviceFormat_.blockAlign;
    lastSpare_ = Clock::now();
    for (;;) {
        WaveHeader* h = nullptr;
        if (!NextQueued(h)) return;
        bool full = false;
        if (h && !overflow_.empty()) {
            // What was read while no buffer was queued comes first.
            const size_t room = (h->bufferLength - std::min(h->bytesRecorded, h->bufferLength)) / frameBytes * frameBytes;
            const size_t n = std::min(room, overflow_.size());
            std::copy(overflow_.begin(), overflow_.begin() + std::ptrdiff_t(n), h->data + h->bytesRecorded);
            overflow_.erase(overflow_.begin(), overflow_.begin() + std::ptrdiff_t(n));
            h->bytesRecorded += uint32_t(n);
            full = h->bufferLength - h->bytesRecorded < frameBytes;
        } else {
            // A capture stream waits in the prepared state until started (again after a recovered overrun).
            if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
            const int w = snd_pcm_wait(pcm_, kWaitMs);
            {
                std::lock_guard lk(mu_);
                if (stop_) return;
            }
            if (w == 0) continue;
            snd_pcm_sframes_t n;
            if (h) {
                const size_t left = (h->bufferLength - std::min(h->bytesRecorded, h->bufferLength)) / frameBytes;
                n = left == 0 ? 0 : snd_pcm_readi(pcm_, h->data + h->bytesRecorded, std::min(left, periodFrames_));
                if (n > 0) {
                    h->bytesRecorded += uint32_t(size_t(n) * frameBytes);
                    frames_ += uint64_t(n);
                }
                full = h->bufferLength - h->bytesRecorded < frameBytes;
                lastSpare_ = Clock::now();
            } else {
                // No buffer queued: keep reading so the stream never overruns, but no faster than the
                // clock (a file device gives everything at once).
                const auto now = Clock::now();
                const size_t due = size_t(MsBetween(lastSpare_, now) * deviceFormat_.samplesPerSec / 1000);
                const size_t frames = std::min(due, periodFrames_);
                if (frames == 0) {
                    std::unique_lock lk(mu_);
                    cv_.wait_for(lk, std::chrono::milliseconds(5), [&] { return stop_ || !queue_.empty(); });
                    continue;
                }
                scratch_.resize(frames * frameBytes);
                n = snd_pcm_readi(pcm_, scratch_.data(), frames);
                if (n > 0) {
                    frames_ += uint64_t(n);
                    lastSpare_ += std::chrono::microseconds(int64_t(n) * 1000000 / std::max<uint32_t>(deviceFormat_.samplesPerSec, 1));
                    overflow_.insert(overflow_.end(), scratch_.begin(), scratch_.begin() + std::ptrdiff_t(size_t(n) * frameBytes));
                    const size_t cap = size_t(kOverflowSeconds * deviceFormat_.avgBytesPerSec) / frameBytes * frameBytes;
                    if (overflow_.size() > cap) overflow_.erase(overflow_.begin(), overflow_.begin() + std::ptrdiff_t(overflow_.size() - cap));
                }
            }
            if (n == -EAGAIN) continue;
            if (n < 0) {
                Recover(long(n));
                continue;
            }
        }
        if (!full) continue;
        {
            std::lock_guard lk(mu_);
            if (queue_.empty() || queue_.front() != h) continue;  // taken back by a reset meanwhile
            queue_.pop_front();
            h->flags = (h->flags & ~kWhdrInQueue) | kWhdrDone;
        }
        cb_(WaveMsg::InData, h);
    }
}

void WaveDevice::MapBlock(const WaveHeader* h) {
    mappedFor_ = h;
    mappedPos_ = 0;
    mapped_.clear();
    size_t need = 0, used = 0, produced = 0;
    if (mapper_->SizeBySource(h->bufferLength, need) != kMmNoError) return;
    mapped_.resize(need);
    if (mapper_->Convert(h->data, h->bufferLength, used, mapped_.data(), mapped_.size(), produced,
                         kAcmConvertBlockAlign | kAcmConvertStart | kAcmConvertEnd) != kMmNoError)
        produced = 0;
    mapped_.resize(std::min(produced, need));
}

MmResult WaveDevice::Reset() {
    StopThread();
    std::deque<WaveHeader*> back;
    {
        std::lock_guard lk(mu_);
        if (closed_) return kMmErrInvalHandle;
        // Written blocks first: they were queued before the ones still waiting.
        for (auto& w : writtenHeaders_) back.push_back(w.header);
        writtenHeaders_.clear();
        for (auto* h : queue_) back.push_back(h);
        queue_.clear();
        for (auto* h : back) h->flags = (h->flags & ~kWhdrInQueue) | kWhdrDone;
        mappedFor_ = nullptr;  // the device thread has stopped
        overflow_.clear();
        written_ = 0;
        fed_ = false;
        paused_ = false;
        pausedNow_ = false;
    }
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) >= 0) {
        std::lock_guard lk(mu_);
        failed_ = false;
    }
    for (auto* h : back) cb_(capture_ ? WaveMsg::InData : WaveMsg::OutDone, h);
    if (!capture_) StartThread();
    return kMmNoError;
}

MmResult WaveDevice::Close() {
    {
        std::lock_guard lk(mu_);
        if (closed_) return kMmErrInvalHandle;
        if (!queue_.empty() || !writtenHeaders_.empty()) return kWaveErrStillPlaying;
    }
    StopThread();
    std::lock_guard lk(mu_);
    closed_ = true;
    if (!capture_ && !paused_) {
        // Let what was written play out (a paused stream holds only silence).
        snd_pcm_nonblock(pcm_, 0);
        snd_pcm_drain(pcm_);
    }
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return kMmNoError;
}

MmResult WaveIn::Open(std::unique_ptr<WaveIn>& out, int deviceId, const WaveFormat& fmt, WaveCallback cb, uint32_t) {
    out.reset();
    snd_pcm_t* pcm = nullptr;
    size_t period = 0;
    size_t buffer = 0;
    MmResult r = OpenPcm(true, deviceId, fmt, &pcm, period, buffer);
    if (r != kMmNoError) return r;
    std::unique_ptr<WaveIn> w(new WaveIn(deviceId, fmt, std::move(cb), true));
    w->pcm_ = pcm;
    w->periodFrames_ = period;
    w->bufferFrames_ = buffer;
    {
        std::lock_guard lk(g_handlesMu);
        g_handles[w.get()] = deviceId;
    }
    out = std::move(w);
    return kMmNoError;
}

WaveIn::~WaveIn() {
    std::lock_guard lk(g_handlesMu);
    g_handles.erase(this);
}

MmResult WaveIn::Start() {
    {
        std::lock_guard lk(mu_);
        if (closed_) return kMmErrInvalHandle;
    }
    StartThread();
    return kMmNoError;
}

bool WaveIn::DeviceOfHandle(const void* handle, int& deviceId) {
    std::lock_guard lk(g_handlesMu);
    auto it = g_handles.find(handle);
    if (it == g_handles.end()) return false;
    deviceId = it->second;
    return true;
}

MmResult WaveOut::Open(std::unique_ptr<WaveOut>& out, int deviceId, const WaveFormat& fmt, WaveCallback cb,
                       uint32_t flags) {
    out.reset();
    WaveFormat played = fmt;
    std::unique_ptr<AcmStream> mapper;
    if (!fmt.IsPcm()) {
        // A codec format plays only through the mapper, decoded to 16-bit PCM at its own rate.
        if (!(flags & kWaveMapped) && deviceId != kWaveMapper) return kWaveErrBadFormat;
        played = WaveFormat{};
        played.formatTag = kWaveFormatPcm;
        played.channels = fmt.channels;
        played.samplesPerSec = fmt.samplesPerSec;
        played.bitsPerSample = 16;
        played.blockAlign = uint16_t(2 * fmt.channels);
        played.avgBytesPerSec = fmt.samplesPerSec * played.blockAlign;
        if (AcmStreamOpen(fmt, played, 0, mapper) != kMmNoError) return kWaveErrBadFormat;
    }
    snd_pcm_t* pcm = nullptr;
    size_t period = 0;
    size_t buffer = 0;
    MmResult r = OpenPcm(false, deviceId, played, &pcm, period, buffer);
    if (r != kMmNoError) return r;
    std::unique_ptr<WaveOut> w(new WaveOut(deviceId, fmt, std::move(cb), false));
    w->deviceFormat_ = played;
    w->mapper_ = std::move(mapper);
    w->pcm_ = pcm;
    w->periodFrames_ = period;
    w->bufferFrames_ = buffer;
    {
        snd_pcm_hw_params_t* hw = nullptr;
        if (snd_pcm_hw_params_malloc(&hw) >= 0) {
            if (snd_pcm_hw_params_current(pcm, hw) >= 0) w->canPause_ = snd_pcm_hw_params_can_pause(hw) == 1;
            snd_pcm_hw_params_free(hw);
        }
    }
    w->StartThread();
    out = std::move(w);
    return kMmNoError;
}

}  // namespace orb::audio
