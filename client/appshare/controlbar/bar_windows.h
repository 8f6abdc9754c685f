#pragma once
// Where the windows the control bar opens ("Users", "Chat") go: at the work area's right edge,
// stacked below the bar, each below the other when that one is already open. Placement is by the
// window's frame, the window manager's title bar included, so that no frame covers the bar.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace orb::appshare {

// The size of the inside of a window opened from the bar.
constexpr int kBarWindowSide = 300;
// The gap between the bar (or the window above) and the frame below it.
constexpr int kBarWindowGap = 2;

struct TBarWindowPlace {
    QRect frame;   // on the screen, title bar and borders included
    QRect inside;  // the window's own area within that frame
    bool operator==(const TBarWindowPlace&) const = default;
};

// The frame's right edge at the work area's right, its top `kBarWindowGap` below the bar's frame, or
// below `above` (the frame of the other window the bar opened) while that is open; moved up and left
// as far as needed to stay on the work area, never above its top.
TBarWindowPlace PlaceBelowBar(const QRect& workArea, const QRect& barFrame, const std::optional<QRect>& above,
                              const QSize& inside, const QMargins& frame);

}  // namespace orb::appshare
