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

    // For a transfer that a worker starts and waits for itself (the pages of a presentation): the
    // window its start and end are posted to, made in the main thread. The worker then posts with
    // PostBegin and PostEnd, which keep their order; after the cursor is gone they are dropped.
    WindowHandle Target();
    static void PostBegin(IEventLoop& loop, WindowHandle target);
    static void PostEnd(IEventLoop& loop, WindowHandle target);

private:
    IEventLoop& loop_;
    WindowHandle window_ = 0;
    int running_ = 0;
};

}  // namespace orb
