#pragma once
// The busy cursor of the file transfers: shown from the start of the first running upload or
// download until the last one has ended. Begin runs in the main thread when a transfer starts; End
// is called by the transfer's own thread as it ends and reaches the main thread by a posted message,
// so the count and the Show hook are only ever touched there.

#include <functional>

#include "loop/event_loop.h"

namespace orb {

class TTransferCursor {
public:
    explicit TTransferCursor(IEventLoop& loop) : loop_(loop) {}
    ~TTransferCursor();
    TTransferCursor(const TTransferCursor&) = delete;
    TTransferCursor& operator=(const TTransferCursor&) = delete;

    // Shows (true) or hides (false) the busy cursor; set by the program.
    std::function<void(bool busy)> Show;

    void Begin();
    void End();
    int Running() const { return running_; }

private:
    IEventLoop& loop_;
    WindowHandle window_ = 0;
    int running_ = 0;
};

}  // namespace orb
