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

// When an idle playback stream pauses, and when a paused one plays some of what it holds. A paused
// stream keeps what it holds and plays it before the next block, so it pauses only once that has
// drained to about the lead: whatever it holds beyond the lead would delay the first words after
// the pause. Leads are what the device will play before a frame written now.
class PlaybackPause {
public:
    // Nothing to play for this long: the stream may pause (and the program cost next to nothing).
    static constexpr int64_t kAfterMs = 1000;
    // It pauses holding at most this much beyond the lead (one top-up of silence on a stream whose
    // period is this short).
    static constexpr double kSlackMs = 20;
    // Paused with this much more than the lead (the lead came down meanwhile): play the excess out.
    static constexpr double kExcessMs = 60;

    explicit PlaybackPause(orb::IClock& clock) : clock_(clock), idleSince_(clock.NowMs()) {}

    // A block is queued or still playing.
    void Busy() { idle_ = false; }
    // Nothing is queued or playing: the idle time starts unless it runs already.
    void Idle();
    bool LongIdle() const { return idle_ && clock_.NowMs() - idleSince_ >= kAfterMs; }
    // An idle, running stream that holds `leadMs`, keeping `lowWaterMs`: pause it now?
    bool ShouldPause(double leadMs, double lowWaterMs) const;
    // A paused stream that holds `leadMs`: play until it is back at the lead?
    static bool ShouldPlayOut(double leadMs, double lowWaterMs) { return leadMs > lowWaterMs + kExcessMs; }

private:
    orb::IClock& clock_;
    bool idle_ = false;
    int64_t idleSince_;
};

}  // namespace orb::audio
