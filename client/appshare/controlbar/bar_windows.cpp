#include "appshare/controlbar/bar_windows.h"

#include <algorithm>

namespace orb::appshare {

TBarWindowPlace PlaceBelowBar(const QRect& workArea, const QRect& barFrame, const std::optional<QRect>& above,
                              const QSize& inside, const QMargins& frame) {
    const QRect& anchor = above ? *above : barFrame;
    const int frameWidth = inside.width() + frame.left() + frame.right();
    const int frameHeight = inside.height() + frame.top() + frame.bottom();
    int left = workArea.left() + workArea.width() - frameWidth;
    int top = anchor.top() + anchor.height() + kBarWindowGap;
    // On the work area: a low screen lifts the window (over the one above rather than off the
    // screen); the top-left corner wins over the bottom-right one.
    top = std::max(workArea.top(), std::min(top, workArea.top() + workArea.height() - frameHeight));
    left = std::max(workArea.left(), left);
    const QRect outer(left, top, frameWidth, frameHeight);
    return {outer, outer.marginsRemoved(frame)};
}

}  // namespace orb::appshare
