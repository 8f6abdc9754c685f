#include "transfer/transfer_cursor.h"

namespace orb {

TTransferCursor::~TTransferCursor() {
    if (window_) loop_.UnregisterWindow(window_);
}

namespace {
constexpr uint32_t kEnded = 1;
constexpr uint32_t kBegun = 2;
}  // namespace

WindowHandle TTransferCursor::Target() {
    if (!window_)
        window_ = loop_.RegisterWindow([this](uint32_t msg, std::intptr_t, std::intptr_t) {
            if (msg == kBegun) {
                if (running_++ == 0 && Show) Show(true);
            } else if (running_ > 0 && --running_ == 0 && Show) {
                Show(false);
            }
        });
    return window_;
}

void TTransferCursor::Begin() {
    Target();
    if (running_++ == 0 && Show) Show(true);
}

void TTransferCursor::End() {
    if (window_) loop_.Post(window_, kEnded, 0, 0);
}

void TTransferCursor::PostBegin(IEventLoop& loop, WindowHandle target) {
    if (target) loop.Post(target, kBegun, 0, 0);
}

void TTransferCursor::PostEnd(IEventLoop& loop, WindowHandle target) {
    if (target) loop.Post(target, kEnded, 0, 0);
}

}  // namespace orb
