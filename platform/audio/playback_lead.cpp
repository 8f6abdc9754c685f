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

}  // namespace orb::audio
