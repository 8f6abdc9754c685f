#pragma once
// The lead of silence a playback stream keeps queued ahead of what plays while no block plays: it
// is what keeps the stream from running dry between blocks, and also what a block waits behind, so
// it is the latency playback adds. It starts at a floor; each time the stream runs dry anyway (a
// thread woken too late) it doubles, up to a ceiling; after a quiet time without running dry it
// halves again, step by step, down to the floor, so a hiccup costs latency for seconds, not for the
// rest of the session.

#include <cstdint>

#include "loop/clock.h"

namespace orb::audio {

class PlaybackLead {
public:
    static constexpr double kFloorMs = 150;
    static constexpr double kCeilingMs = 500;
    // Each stretch this long without running dry halves the lead (never below the floor): from the
    // ceiling back to the floor in two steps.
    static constexpr int64_t kQuietMs = 3000;

    explicit PlaybackLead(orb::IClock& clock) : clock_(clock), since_(clock.NowMs()) {}

    // The stream ran dry: twice the lead, up to the ceiling; the quiet time starts again.
    void RanDry();
    // The lead to keep now.
    double Ms();

private:
    orb::IClock& clock_;
    double ms_ = kFloorMs;
    int64_t since_;  // the last dry run, or the last step down since
};

}  // namespace orb::audio
