// A moderator's client without a camera (and without the test picture chosen) only says why in its
// video window and sends nothing. A moderator's client with the test picture chosen publishes the
// synthetic camera through the test room server's video port:
// the Video command opens the video window, which previews and sends frames; a second attendee's
// client is told that the camera started; a viewer on the video port receives and decodes the
// frames. Screenshots go to the build's test-artifacts folder.

#include <QImage>
#include <filesystem>
#include <fstream>

#include "e2e_test.h"
#include "helpers.h"
#include "loop/plain_event_loop.h"
#include "protocol/message_kinds.h"
#include "registry/registry.h"
#include "roomserver/video_port.h"
#include "settings/reg_helpers.h"
#include "settings/settings.h"
#include "video/video_session.h"

#include <X11/Xlib.h>  // last: its macros clash with names above

using namespace orb;
using namespace orb::test;
namespace fs = std::filesystem;

namespace {

constexpr int kRoom = 1002;
// The main window fills the screen; the tool bar's "Video" button, from its top-left corner.
constexpr int kVideoButtonX = 489;
constexpr int kVideoButtonY = 45;

struct PictureView : video::IVideoView {
    QImage last;
    std::vector<std::string> infos;
    void ShowInfo(const std::string& t) override { infos.push_back(t); }
    void ShowMessagePanel() override {}
    void ShowPicturePanel() override {}
    void ShowCameraPanel() override {}
    void SetClientSize(int, int) override {}
    void ShowPicture(const video::TPicture& p) override {
        last = QImage(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height, p.width * 4,
                      QImage::Format_RGB32)
                   .copy();
    }
    void ShowBufferingLabel(const std::string&, bool) override {}
    void SetOptionsIsStop() override {}
    void CloseWindow() override {}
};

class E2EVideo : public TEndToEnd {
protected:
    TVideoPort* VideoPort() {
        for (auto& e : extensions_)
            if (auto* v = dynamic_cast<TVideoExtension*>(e.get())) return &v->port;
        return nullptr;
    }
    // Starts the moderator Modana with the test picture for a camera and opens its video window by
    // the tool bar's Video command. The window, or none with the test failed.
    std::optional<TXDriver::Window> PublishTestPicture(TClientProcess*& mod, int& connection) {
        // This machine may have no camera: the moderator's client is told to use the test picture.
        setenv("ORB_SYNTHETIC_CAMERA", "YUY2", 1);
        mod = StartClient("modana", {JoinLink("modana", "pw", kRoom)});
        unsetenv("ORB_SYNTHETIC_CAMERA");
        if (!mod) return std::nullopt;
        connection = WaitForSignIn();
        auto main = x_.WaitForTitle("Modana Tester in a virtual session", mod->Pid(), kWaitMs);
        if (connection == 0 || !main) {
            ADD_FAILURE() << "the publisher did not sign in\n" << x_.DescribeWindows();
            return std::nullopt;
        }
        EXPECT_TRUE(WaitFor(connection, vkVideoPort)) << "the client did not ask for the video port";
        auto box = WaitFor(connection, vkRoomProfile) && WaitForPainted(*main) ? x_.Geometry(*main) : std::nullopt;
        if (!box) {
            ADD_FAILURE() << "the publisher's main window is not shown";
            return std::nullopt;
        }
        // The command is enabled once the room's rights are known; click until the window comes.
        std::optional<TXDriver::Window> window;
        for (int tries = 0; tries < 20 && !window; ++tries) {
            x_.Click(box->x + kVideoButtonX, box->y + kVideoButtonY);
            window = x_.WaitForTitle("Video Window", mod->Pid(), 500);
        }
        if (!window) ADD_FAILURE() << "no video window\n" << x_.DescribeWindows();
        return window;
    }
};

}  // namespace

TEST_F(E2EVideo, WithoutACameraNothingIsSentAndTheChosenTestPictureIsPublishedAndWatched) {
    StartRoomServer();
    TVideoPort* port = VideoPort();
    ASSERT_TRUE(port);

    TClientProcess* ben = StartClient("ben", {JoinLink("ben", "pw", kRoom)});
    ASSERT_TRUE(ben);
    const int benConnection = WaitForSignIn();
    ASSERT_NE(benConnection, 0);
    ASSERT_TRUE(x_.WaitForTitle("Ben Tester in a virtual session", ben->Pid(), kWaitMs));

    // A moderator without a camera and without the test picture chosen: the window says why and
    // goes, and nothing reaches the video port, so nobody is told that a camera started.
    unsetenv("ORB_SYNTHETIC_CAMERA");
    if (std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
    {
        TClientProcess* bob = StartClient("modbob", {JoinLink("modbob", "pw", kRoom)});
        ASSERT_TRUE(bob);
        const int bobConnection = WaitForSignIn();
        ASSERT_NE(bobConnection, 0);
        auto bobMain = x_.WaitForTitle("Modbob Tester in a virtual session", bob->Pid(), kWaitMs);
        ASSERT_TRUE(bobMain) << x_.DescribeWindows();
        ASSERT_TRUE(WaitFor(bobConnection, vkRoomProfile));
        ASSERT_TRUE(WaitForPainted(*bobMain));
        auto bobBox = x_.Geometry(*bobMain);
        ASSERT_TRUE(bobBox);
        std::optional<TXDriver::Window> noCamera;
        for (int tries = 0; tries < 20 && !noCamera; ++tries) {
            x_.Click(bobBox->x + kVideoButtonX, bobBox->y + kVideoButtonY);
            noCamera = x_.WaitForTitle("Video Window", bob->Pid(), 500);
        }
        ASSERT_TRUE(noCamera) << x_.DescribeWindows();
        usleep(300 * 1000);
        Screenshot("e2e_video_no_camera");
        bool gone = false;
        for (int waited = 0; waited < kWaitMs && !gone; waited += 100) {
            gone = !x_.FindWindow([](const std::string& t) { return TXDriver::ShowsCaption(t, "Video Window"); },
                                  bob->Pid());
            if (!gone) usleep(100 * 1000);
        }
        EXPECT_TRUE(gone) << "the video window without a camera stayed open";
        EXPECT_TRUE(port->PublisherIds().empty()) << "a machine without a camera published";
        EXPECT_TRUE(server_.SentOfKind(benConnection, vkWebcamStarted).empty());
        bob->Stop();
    }

    TClientProcess* mod = nullptr;
    int modConnection = 0;
    const std::optional<TXDriver::Window> window = PublishTestPicture(mod, modConnection);
    ASSERT_TRUE(window);

    int32_t publisher = 0;
    for (int waited = 0; waited < kWaitMs && publisher == 0; waited += 50) {
        auto ids = port->PublisherIds();
        if (!ids.empty() && port->Publisher(ids[0]).frames >= 5) publisher = ids[0];
        else usleep(50 * 1000);
    }
    ASSERT_NE(publisher, 0) << "no frames reached the video port";
    auto state = port->Publisher(publisher);
    ASSERT_EQ(state.format.size(), 46u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.format.data() + 16), 4), "MP43");
    for (size_t i = 0; i < state.sequences.size(); ++i) ASSERT_EQ(state.sequences[i], i);

    // The other attendee's client is told that the camera started.
    ASSERT_TRUE(server_.WaitUntil([&] {
        for (auto& m : server_.SentOfKind(benConnection, vkWebcamStarted))
            if (m.header.sender == publisher) return true;
        return false;
    }));

    // A viewer on the video port, as the second client's video window runs it.
    PlainEventLoop loop;
    PictureView view;
    video::TVideoEnvironment env;
    env.loop = &loop;
    env.host = "127.0.0.1";
    env.port = port->Port();
    video::TVideoSession viewer(env, view);
    viewer.UserId = publisher;
    viewer.Room = kRoom;
    viewer.StartViewing();
    ASSERT_TRUE(loop.RunUntil([&] { return viewer.FramesShown() >= 5; }, kWaitMs)) << view.infos.back();
    ASSERT_FALSE(view.last.isNull());
    view.last.save(QString(ORB_E2E_ARTIFACTS) + "/e2e_video_viewed_frame.png");
    EXPECT_GT(DistinctColours(view.last, {0, 0, view.last.width(), view.last.height()}), 4);

    // The publisher's window shows its camera.
    auto geometry = x_.Geometry(*window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 160);
    EXPECT_EQ(geometry->height, 144);
    usleep(500 * 1000);
    const QImage screen = Screenshot("e2e_video_publishing");
    EXPECT_GT(DistinctColours(screen, {geometry->x, geometry->y + 24, 160, 120}), 4)
        << "the video window shows no camera picture";

    mod->Stop();
    EXPECT_TRUE(mod->Ended()) << mod->Ending();
    ASSERT_TRUE(server_.WaitUntil([&] {
        for (auto& m : server_.SentOfKind(benConnection, vkWebcamStopped))
            if (m.header.sender == publisher) return true;
        return false;
    }));
    ASSERT_TRUE(loop.RunUntil([&] { return !view.infos.empty() && view.infos.back() == video::texts::kStopped; },
                              kWaitMs));
    viewer.FormClose();
}

// Behind a SOCKS proxy a participant watches a web cam: the video connection goes through the
// proxy like the room's, the proxy's log names the video port, and the stream shows in the window.
TEST_F(E2EVideo, AWebCamIsWatchedThroughTheSocksProxy) {
    StartRoomServer();
    TVideoPort* port = VideoPort();
    ASSERT_TRUE(port);
    const std::string proxyDir = (root_ / "dante").string();
    fs::create_directories(proxyDir);
    TPeerProcess dante;
    const uint16_t proxyPort = orbtest::StartDante(dante, proxyDir, "none");
    ASSERT_NE(proxyPort, 0) << "danted did not start";

    // The watcher's settings before its start: SOCKS 5 on the test's proxy.
    const fs::path folder = root_ / "ben";
    reg::Registry::Default().Reconfigure({folder / "config" / "orbelo-live6" / "registry", folder / "machine"});
    ASSERT_TRUE(RegWriteVariant(kSettingsKey, "UseProxy", true, true));
    ASSERT_TRUE(RegWriteVariant(kSettingsKey, "SocksVersion", int32_t(3), true));
    ASSERT_TRUE(RegWriteVariant(kSettingsKey, "ProxyHost", std::string("127.0.0.1"), true));
    ASSERT_TRUE(RegWriteVariant(kSettingsKey, "ProxyPort", int32_t(proxyPort), true));
    TClientProcess* ben = StartClient("ben", {JoinLink("ben", "pw", kRoom)});
    ASSERT_TRUE(ben);
    const int benConnection = WaitForSignIn();
    ASSERT_NE(benConnection, 0);
    auto benMain = x_.WaitForTitle("Ben Tester in a virtual session", ben->Pid(), kWaitMs);
    ASSERT_TRUE(benMain) << x_.DescribeWindows();

    // The publisher connects directly.
    TClientProcess* mod = nullptr;
    int modConnection = 0;
    ASSERT_TRUE(PublishTestPicture(mod, modConnection));
    ASSERT_TRUE(server_.WaitUntil([&] { return !server_.SentOfKind(benConnection, vkWebcamStarted).empty(); }));

    // The watcher clicks the red camera beside the publisher's name in its participant list.
    XRaiseWindow(x_.X(), *benMain);
    XSync(x_.X(), False);
    std::optional<TXDriver::Window> watching;
    for (int tries = 0; tries < 20 && !watching; ++tries) {
        usleep(200 * 1000);
        const QImage screen = Screenshot("e2e_video_proxy_list");
        std::optional<QPoint> red;
        for (int y = 95; y < 380 && !red; ++y)
            for (int x = 200; x < 292 && !red; ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 80 && c.blue() < 80) red = QPoint(x + 2, y + 2);
            }
        if (!red) continue;
        x_.Click(red->x(), red->y());
        watching = x_.WaitForTitle("Video Window", ben->Pid(), 1000);
    }
    ASSERT_TRUE(watching) << "the watcher's video window did not open\n" << x_.DescribeWindows();
    bool shown = false;
    for (int waited = 0; waited < kWaitMs && !shown; waited += 200) {
        usleep(200 * 1000);
        auto g = x_.Geometry(*watching);
        const QImage screen = Screenshot("e2e_video_watched_through_proxy");
        shown = g && DistinctColours(screen, {g->x, g->y + 24, g->width, std::max(0, g->height - 24)}) > 4;
    }
    EXPECT_TRUE(shown) << "the watched stream does not show";

    // Dante logs every connection it relays with its destination: the room's and the video port's.
    std::ifstream logFile(proxyDir + "/danted.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), {});
    EXPECT_NE(log.find("127.0.0.1." + std::to_string(Port())), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.1." + std::to_string(port->Port())), std::string::npos)
        << "the video connection did not pass the proxy\n" << log;
    ben->Stop();
    mod->Stop();
    dante.Stop();
}
