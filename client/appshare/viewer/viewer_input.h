#pragma once
// The viewer's decisions without widgets: how a pressed key becomes the virtual-key code and scan
// code of remote input, and how changed pixels of a share picture reach the 32-bit image the
// window paints.

#include <QImage>

#include <cstdint>
#include <optional>

#include "protocol/records.h"
#include "sharing/codec/share_bitmap.h"
#include "sharing/share_geometry.h"
#include "sharing/tile_share.h"

namespace orb::appshare {

// The virtual-key code of a key event: from the X key symbol when it names a key, else from Qt's
// key (shifted symbols of a US keyboard give their unshifted key). 0 when the key has none.
uint8_t VirtualKeyOf(int qtKey, unsigned long nativeKeySym);
// The hardware scan code a virtual key has on a PC keyboard (0 when none).
uint8_t ScanCodeOf(uint8_t virtualKey);

// Mouse-event flags of a button press or release (Qt::LeftButton 1, RightButton 2, MiddleButton
// 4); 0 for other buttons.
int32_t ButtonFlags(int qtButton, bool down);

// The remote-input coordinates of a control point, clamped to the picture shown in `shown`: a
// point outside it maps to the nearest edge (0 or 65535). Nothing for an empty rectangle.
std::optional<sharing::TPoint> ViewToRemoteClamped(const sharing::TRect& shown, int32_t x, int32_t y);

// The viewer's mouse as remote input, given the control point of each event and the rectangle where
// the picture is shown. Presses, wheel turns and free moves count only on the picture. A button
// pressed there is always released on the sharer's side, at the nearest edge of the picture when
// the pointer left it (else the sharer's display would keep it held: a drag that never ends), and
// while it is held a move off the picture follows to that edge.
class TRemoteMouse {
public:
    std::optional<TRemoteInputEvent> Press(int qtButton, const sharing::TRect& shown, int32_t x, int32_t y);
    std::optional<TRemoteInputEvent> Release(int qtButton, const sharing::TRect& shown, int32_t x, int32_t y);
    std::optional<TRemoteInputEvent> Move(const sharing::TRect& shown, int32_t x, int32_t y);
    std::optional<TRemoteInputEvent> Wheel(int32_t delta, const sharing::TRect& shown, int32_t x, int32_t y);
    // Control taken or the share ended: the sharer lets go of its buttons itself.
    void Reset() { held_ = 0; }

private:
    int held_ = 0;  // Qt buttons pressed on the picture and not yet released
};

// Copies the rectangle of a share picture (clipped to it) into `image`, which is made a black
// RGB32 image of the picture's size first when its size differs. Returns the rectangle copied.
sharing::TRect CopyToImage(const ShareBitmap& picture, const sharing::TRect& area, QImage& image);
sharing::TRect CopyToImage(const sharing::TRgbPicture& picture, const sharing::TRect& area, QImage& image);

}  // namespace orb::appshare
