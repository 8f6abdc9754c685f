#pragma once
// Poll answer windows as polls arrive: a few open at once; later polls wait, oldest first, and
// open as earlier windows close, so no poll is lost while a stream of them still costs only a few
// windows (and a bounded list of waiting records).

#include <cstddef>
#include <deque>
#include <functional>

#include "protocol/records.h"

namespace orb::room {

class TPollWindowQueue {
public:
    static constexpr size_t kMaxWaiting = 64;

    // At most `maxOpen` windows at once; `open` shows one poll's window, and the owner calls Closed
    // once that window has closed.
    TPollWindowQueue(int maxOpen, std::function<void(const TPollInfo&)> open)
        : open_(std::move(open)), max_open_(maxOpen) {}

    // Opens the poll's window now, or keeps it until a window closes. Beyond kMaxWaiting waiting
    // polls a newer one is not kept.
    void Arrive(const TPollInfo& poll);
    // One of the windows closed: the oldest waiting poll opens in its place.
    void Closed();
    // Nothing more opens (shut-down): the waiting polls are forgotten.
    void Stop();

    int OpenCount() const { return open_count_; }
    size_t WaitingCount() const { return waiting_.size(); }

private:
    void OpenOne(const TPollInfo& poll);

    std::function<void(const TPollInfo&)> open_;
    std::deque<TPollInfo> waiting_;
    int max_open_ = 1;
    int open_count_ = 0;
    bool stopped_ = false;
};

}  // namespace orb::room
