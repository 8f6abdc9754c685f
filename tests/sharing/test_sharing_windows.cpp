// The windows' plain decisions: the descriptor of Start, the preview selection, the refresh and
// colour entries, keys and buttons of remote input, the copy of changed pixels, and where the windows
// the control bar opens go.
#include <gtest/gtest.h>

#include <Qt>

#include <optional>

#include "appshare/controlbar/bar_windows.h"
#include "appshare/settings/share_settings_logic.h"
#include "appshare/viewer/viewer_input.h"
#include "sharing/remote_input.h"

using namespace orb;
using namespace orb::appshare;
using sharing::TRect;

namespace {

TShareSettingsChoice Choice(int32_t mode) {
    TShareSettingsChoice c;
    c.mode = mode;
    c.screen = {0, 0, 1280, 960};
    c.workArea = {0, 0, 1280, 920};
    c.ownUserId = 42;
    c.ownName = std::string(250, 'n');
    c.pixelFormat = kPixelFormat16;
    c.refresh = 999;
    return c;
}

TEST(ShareSettings, DescriptorOfEachModeAndTheRefusals) {
    auto desk = BuildShareStart(Choice(kShareModeDesktop));
    ASSERT_TRUE(desk.ok);
    EXPECT_EQ(desk.descriptor.title, "Desktop");
    EXPECT_EQ(desk.descriptor.sourceHeight, 960);
    EXPECT_EQ(desk.descriptor.frameInterval, 750);
    EXPECT_EQ(desk.descriptor.sharerName.size(), 200u);
    EXPECT_EQ(desk.descriptor.userId, 42);
    EXPECT_EQ(desk.descriptor.segmentsPerLine, 5);
    auto noBar = Choice(kShareModeDesktop);
    noBar.showTaskbar = false;
    EXPECT_EQ(BuildShareStart(noBar).descriptor.pictureHeight, 920);

    struct Area {
        TPreviewSelection sel;
        bool ok;
        TRect source;
    };
    for (const Area& a : {Area{{10, 20, 110, 140}, true, {40, 80, 400, 480}},
                          Area{{110, 140, 10, 20}, true, {40, 80, 400, 480}},
                          Area{{300, 200, 400, 300}, true, {1200, 800, 80, 160}},  // cut to the screen
                          Area{{10, 10, 14, 200}, false, {}},                          // 16 pixels wide
                          Area{{318, 10, 400, 200}, false, {}}}) {                     // 8 left on the screen
        auto c = Choice(kShareModeArea);
        c.selection = a.sel;
        auto s = BuildShareStart(c);
        EXPECT_EQ(s.ok, a.ok) << a.sel.x0;
        if (!a.ok) {
            EXPECT_EQ(s.refusal,
                      "Area too small! Please click and drag over the preview image \r\nto select a part of your desktop.");
            continue;
        }
        EXPECT_EQ((TRect{s.descriptor.sourceLeft, s.descriptor.sourceTop, s.descriptor.sourceWidth,
                         s.descriptor.sourceHeight}),
                  a.source);
        EXPECT_EQ(s.descriptor.pictureWidth, 1280);
        EXPECT_EQ(s.descriptor.title, "Part of Desktop");
    }
    auto win = Choice(kShareModeWindow);
    EXPECT_EQ(BuildShareStart(win).refusal, "Please select an application from the list.");
    win.window = TShareWindowChoice{77, "Editor"};
    auto ws = BuildShareStart(win);
    ASSERT_TRUE(ws.ok);
    EXPECT_EQ(ws.window, 77u);
    EXPECT_EQ(ws.descriptor.title, "Editor");
    EXPECT_EQ(ws.descriptor.pictureWidth, 1280);

    EXPECT_EQ(ReleaseSelection({5, 5, 15, 100}), (TPreviewSelection{15, 100, 115, 200}));
    EXPECT_EQ(ReleaseSelection({5, 5, 25, 25}), (TPreviewSelection{5, 5, 25, 25}));
    for (auto [pos, rounded] : {std::pair{250, 250}, {499, 250}, {500, 500}, {1999, 1750}, {2000, 2000}, {0, 250}})
        EXPECT_EQ(RefreshOfPosition(pos), rounded);
    EXPECT_EQ(PixelFormatOfEntry(0), kPixelFormat8);
    EXPECT_EQ(PixelFormatOfEntry(2), kPixelFormat24);
    EXPECT_EQ(EntryOfPixelFormat(5), 1);
    EXPECT_EQ(EntryOfPixelFormat(9), 0);
}

TEST(ShareViewerInput, KeysButtonsAndChangedPixels) {
    struct Key {
        int qt;
        unsigned long sym;
        uint8_t vk;
        uint8_t scan;
    };
    for (const Key& k : {Key{Qt::Key_H, 0x68, 'H', 0x23}, Key{Qt::Key_Exclam, 0, '1', 0x02},
                         Key{Qt::Key_Return, 0xff0d, 13, 0x1C}, Key{Qt::Key_F5, 0, 116, 0x3F},
                         Key{Qt::Key_Left, 0, 37, 0x4B}, Key{Qt::Key_unknown, 0, 0, 0}}) {
        EXPECT_EQ(VirtualKeyOf(k.qt, k.sym), k.vk) << k.qt;
        EXPECT_EQ(ScanCodeOf(k.vk), k.scan) << k.qt;
    }
    EXPECT_EQ(ButtonFlags(Qt::LeftButton, true), sharing::kMouseLeftDown);
    EXPECT_EQ(ButtonFlags(Qt::MiddleButton, false), sharing::kMouseMiddleUp);
    EXPECT_EQ(ButtonFlags(Qt::BackButton, true), 0);

    ShareBitmap b;
    ASSERT_TRUE(b.SetGeometry(kPixelFormat16, 8, 4));
    b.Fill(0xFF0000);
    QImage img;
    EXPECT_EQ(CopyToImage(b, {6, 2, 10, 10}, img), (TRect{6, 2, 2, 2}));
    EXPECT_EQ(img.size(), QSize(8, 4));
    EXPECT_EQ(img.pixel(7, 3), qRgb(0xFF, 0, 0));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(CopyToImage(b, {9, 0, 1, 1}, img).Empty());
}

// The picture shown at (100, 50), 400 x 300, in a control of 600 x 400: a button pressed on the
// picture is released once wherever the pointer is let go, at the nearest edge of the picture when
// it left it; a drag held off the picture follows to that edge; presses off the picture go nowhere.
TEST(ShareViewerInput, MouseHeldOnThePictureIsReleasedAtItsNearestEdge) {
    const TRect shown{100, 50, 400, 300};
    constexpr int32_t kMid = 32768;  // round(65535 / 2)
    struct Row {
        const char* where;
        int32_t x, y;
        int32_t dx, dy;
    } const rows[] = {
        {"on the picture", 300, 200, kMid, kMid},
        {"left margin", 20, 200, 0, kMid},
        {"right margin", 560, 200, 65535, kMid},
        {"top margin", 300, 10, kMid, 0},
        {"bottom margin", 300, 380, kMid, 65535},
        {"left of the control", -80, 200, 0, kMid},
        {"right of the control", 900, 200, 65535, kMid},
        {"above the control", 300, -40, kMid, 0},
        {"below the control", 300, 2000, kMid, 65535},
        {"far off a corner", -2000000000, 2000000000, 0, 65535},
    };
    for (const Row& r : rows) {
        TRemoteMouse m;
        const auto down = m.Press(Qt::LeftButton, shown, 300, 200);
        ASSERT_TRUE(down) << r.where;
        EXPECT_EQ(down->flags, sharing::kMouseAbsolute | sharing::kMouseLeftDown);
        const auto drag = m.Move(shown, r.x, r.y);
        ASSERT_TRUE(drag) << r.where;
        EXPECT_EQ(drag->flags, sharing::kMouseAbsolute | sharing::kMouseMove);
        EXPECT_EQ((std::pair{drag->dx, drag->dy}), (std::pair{r.dx, r.dy})) << r.where;
        const auto up = m.Release(Qt::LeftButton, shown, r.x, r.y);
        ASSERT_TRUE(up) << r.where;
        EXPECT_EQ(up->flags, sharing::kMouseAbsolute | sharing::kMouseLeftUp);
        EXPECT_EQ((std::pair{up->dx, up->dy}), (std::pair{r.dx, r.dy})) << r.where;
        // Released: nothing more off the picture.
        EXPECT_FALSE(m.Release(Qt::LeftButton, shown, 20, 200)) << r.where;
        EXPECT_FALSE(m.Move(shown, 20, 200)) << r.where;
    }

    TRemoteMouse m;
    EXPECT_FALSE(m.Press(Qt::RightButton, shown, 20, 200)) << "a press on the margin";
    EXPECT_FALSE(m.Move(shown, 20, 200)) << "a move on the margin without a button held";
    EXPECT_FALSE(m.Release(Qt::RightButton, shown, 20, 200)) << "the release of a press on the margin";
    EXPECT_FALSE(m.Wheel(120, shown, 20, 200)) << "the wheel on the margin";
    // Only the button held on the picture follows off it.
    ASSERT_TRUE(m.Press(Qt::MiddleButton, shown, 100, 50));
    EXPECT_FALSE(m.Press(Qt::LeftButton, shown, 20, 200));
    EXPECT_FALSE(m.Release(Qt::LeftButton, shown, 20, 200));
    const auto up = m.Release(Qt::MiddleButton, shown, 20, 200);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->flags, sharing::kMouseAbsolute | sharing::kMouseMiddleUp);
    EXPECT_EQ(up->dx, 0);
    // Control taken while held: the sharer lets go itself, nothing follows off the picture.
    ASSERT_TRUE(m.Press(Qt::LeftButton, shown, 300, 200));
    m.Reset();
    EXPECT_FALSE(m.Move(shown, 20, 200));
    EXPECT_FALSE(m.Release(Qt::LeftButton, shown, 20, 200));
}

TEST(ControlBarWindows, FrameBelowTheBarOrTheOtherWindowAndOnTheWorkArea) {
    const QRect area(0, 0, 1280, 800), bar(1000, 0, 280, 40);
    const QMargins titled(1, 22, 1, 1);
    struct Case {
        const char* what;
        QRect workArea;
        std::optional<QRect> above;
        QMargins frame;
        QRect frameRect;
    };
    for (const Case& c : {
             Case{"no frame: the inside at the right, 2 below the bar", area, std::nullopt, {}, {980, 42, 300, 300}},
             Case{"a title bar stays below the bar", area, std::nullopt, titled, {978, 42, 302, 323}},
             Case{"below the other open window", area, QRect(980, 42, 300, 300), titled, {978, 344, 302, 323}},
             Case{"a low screen lifts it onto the screen", QRect(0, 0, 1280, 500), QRect(980, 42, 300, 300), titled,
                  {978, 177, 302, 323}},
             Case{"a panel at the top: the bar's frame decides", QRect(0, 24, 1280, 776), std::nullopt, titled,
                  {978, 42, 302, 323}},
             Case{"never above or left of the work area", QRect(0, 24, 200, 200), std::nullopt, titled,
                  {0, 24, 302, 323}},
         }) {
        const TBarWindowPlace p = PlaceBelowBar(c.workArea, bar, c.above, {300, 300}, c.frame);
        EXPECT_EQ(p.frame, c.frameRect) << c.what;
        EXPECT_EQ(p.inside, c.frameRect.marginsRemoved(c.frame)) << c.what;
        EXPECT_EQ(p.inside.size(), QSize(300, 300)) << c.what;
    }
}

}  // namespace
