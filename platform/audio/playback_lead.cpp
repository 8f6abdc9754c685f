#include "audio/playback_lead.h"

#include <algorithm>

namespace orb::audio {

void PlaybackLead::RanDry() {
    ms_ = std::min(ms_ * 2, kCeilingMs);
    since_ = clock_.NowMs();
}

double PlaybackLead::Ms() {
    const int64_t now = clock_.NowMs();
    while (ms_ > kFloorMs && now - since_ >= kQuietMs) {
        ms_ = std::max(ms_ / 2, kFloorMs);
        since_ += kQuietMs;
    }
    return ms_;
}

void PlaybackPause::Idle() {
    if (idle_) return;
    idle_ = true;
    idleSince_ = clock_.NowMs();
}

bool PlaybackPause::ShouldPause(double leadMs, double lowWaterMs) const {
    // A stream that ran below its lead pauses only once topped up again: the next block must not
    // find it nearly dry.
    return LongIdle() && leadMs >= lowWaterMs - 1 && leadMs <= lowWaterMs + kSlackMs;
}

}  // namespace orb::audio
