#include "transfer/transfer_cursor.h"

namespace orb {

TTransferCursor::~TTransferCursor() {
    if (window_) loop_.UnregisterWindow(window_);
}

void TTransferCursor::Begin() {
    if (!window_)
        window_ = loop_.RegisterWindow([this](uint32_t, std::intptr_t, std::intptr_t) {
            if (running_ > 0 && --running_ == 0 && Show) Show(false);
        });
    if (running_++ == 0 && Show) Show(true);
}

void TTransferCursor::End() {
    if (window_) loop_.Post(window_, 1, 0, 0);
}

}  // namespace orb
