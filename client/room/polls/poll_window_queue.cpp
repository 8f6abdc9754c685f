#include "poll_window_queue.h"

namespace orb::room {

void TPollWindowQueue::Arrive(const TPollInfo& poll) {
    if (stopped_) return;
    if (open_count_ < max_open_ && waiting_.empty()) {
        OpenOne(poll);
        return;
    }
    if (waiting_.size() < kMaxWaiting) waiting_.push_back(poll);
}

void TPollWindowQueue::Closed() {
    if (open_count_ > 0) --open_count_;
    while (!stopped_ && open_count_ < max_open_ && !waiting_.empty()) {
        const TPollInfo next = waiting_.front();
        waiting_.pop_front();
        OpenOne(next);
    }
}

void TPollWindowQueue::Stop() {
    stopped_ = true;
    waiting_.clear();
}

void TPollWindowQueue::OpenOne(const TPollInfo& poll) {
    // Counted before the window shows: a window that closes at once (while showing) is given back.
    ++open_count_;
    if (open_) open_(poll);
}

}  // namespace orb::room
