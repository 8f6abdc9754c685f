// Two people chat in a room: real client programs on a private X server, typing into the chat
// input through XTest; the test room server relays the lines, and screenshots show both windows.

#include <X11/keysym.h>

#include "e2e_test.h"
#include "protocol/message_kinds.h"
#include "protocol/records.h"
#include "wire/bytes.h"
#include "wire/text.h"

// From Xlib, declared here: Xlib's macros clash with the test framework's names.
extern "C" int XRaiseWindow(Display*, unsigned long);
extern "C" int XSync(Display*, int);

using namespace orb;
using namespace orb::test;

namespace {

constexpr int kRoom = 1002;
// The chat input: at the left of the window, above the "Notes and Questions" page header.
constexpr int kInputX = 90;
constexpr int kInputFromBottom = 65;
// The chat header (its drop-down names where the next line goes) and the chat column.
constexpr int kHeaderX = 60;
constexpr int kHeaderFromBottom = 245;
constexpr int kChatLeft = 4;
constexpr int kChatWidth = 284;
constexpr int kHeaderWidth = 250;

std::string MainTitle(const std::string& fullName) { return fullName + " in a virtual session"; }

class E2EChat : public TEndToEnd {
protected:
    // The texts of the chat lines (kind 130, or the kind given) the server wrote to a connection.
    std::vector<std::string> LinesSentTo(int connection, uint16_t kind = vkTextMessage) {
        std::vector<std::string> out;
        for (auto& m : server_.SentOfKind(connection, kind)) {
            ByteReader r(m.body);
            TTextMessage t;
            if (DecodeTextMessage(r, true, t)) out.push_back(Utf16ToUtf8(t.text));
        }
        return out;
    }
    bool WaitForLine(int connection, const std::string& text, uint16_t kind = vkTextMessage) {
        return server_.WaitUntil([&] {
            for (auto& l : LinesSentTo(connection, kind))
                if (l == text) return true;
            return false;
        }, kWaitMs);
    }
    void Raise(TXDriver::Window w) {
        XRaiseWindow(x_.X(), w);
        XSync(x_.X(), 0);
        usleep(300 * 1000);
    }
    // A client in the room with its main window painted and its progress window gone; its room
    // connection in `connection`.
    TClientProcess* Enter(const std::string& login, const std::string& fullName, int& connection,
                          TXDriver::Window& window) {
        TClientProcess* c = StartClient(login, {JoinLink(login, "pw", kRoom)});
        if (!c) return nullptr;
        connection = WaitForSignIn();
        if (connection == 0 || !WaitFor(connection, vkRoomProfile)) return nullptr;
        auto w = x_.WaitForTitle(MainTitle(fullName), c->Pid(), kWaitMs);
        if (!w || !WaitForPainted(*w)) return nullptr;
        window = *w;
        for (int waited = 0; waited < kWaitMs; waited += 100) {
            if (!x_.FindWindow([](const std::string& t) { return TXDriver::ShowsCaption(t, "Progress"); }, c->Pid()))
                break;
            usleep(100 * 1000);
        }
        return c;
    }
    void Say(TXDriver::Window w, const std::string& text) {
        Raise(w);
        auto box = x_.Geometry(w);
        ASSERT_TRUE(box);
        x_.Click(box->x + kInputX, box->y + box->height - kInputFromBottom);
        usleep(200 * 1000);
        ASSERT_TRUE(x_.Type(text));
        x_.Key(XK_Return);
    }
};

}  // namespace

TEST_F(E2EChat, TwoClientsChatInPublicWithSmileys) {
    StartRoomServer();
    TClientProcess* a = StartClient("ana", {JoinLink("ana", "pw", kRoom)});
    ASSERT_TRUE(a);
    const int connectionA = WaitForSignIn();
    ASSERT_NE(connectionA, 0);
    ASSERT_TRUE(WaitFor(connectionA, vkRoomProfile)) << "the first client did not enter the room";
    TClientProcess* b = StartClient("bea", {JoinLink("bea", "pw", kRoom)});
    ASSERT_TRUE(b);
    const int connectionB = WaitForSignIn();
    ASSERT_NE(connectionB, 0);
    ASSERT_TRUE(WaitFor(connectionB, vkRoomProfile)) << "the second client did not enter the room";

    auto mainA = x_.WaitForTitle(MainTitle("Ana Tester"), a->Pid(), kWaitMs);
    auto mainB = x_.WaitForTitle(MainTitle("Bea Tester"), b->Pid(), kWaitMs);
    ASSERT_TRUE(mainA && mainB);
    ASSERT_TRUE(WaitForPainted(*mainA));
    ASSERT_TRUE(WaitForPainted(*mainB));
    // The progress windows go once the boards are in.
    for (pid_t pid : {a->Pid(), b->Pid()})
        for (int waited = 0; waited < kWaitMs; waited += 100) {
            if (!x_.FindWindow([](const std::string& t) { return TXDriver::ShowsCaption(t, "Progress"); }, pid)) break;
            usleep(100 * 1000);
        }

    Say(*mainA, "Hello from Ana :-) 8-)");
    ASSERT_TRUE(WaitForLine(connectionB, "Hello from Ana :-) 8-)")) << "Bea was not sent Ana's line";
    EXPECT_TRUE(WaitForLine(connectionA, "Hello from Ana :-) 8-)")) << "Ana's own line did not come back";
    Say(*mainB, "Hi Ana ;-) <b>not bold</b> LOL");
    ASSERT_TRUE(WaitForLine(connectionA, "Hi Ana ;-) <b>not bold</b> LOL")) << "Ana was not sent Bea's line";

    // Each line went out once, as a public line from its writer.
    auto fromA = From(connectionA, vkTextMessage);
    ASSERT_EQ(fromA.size(), 1u);
    ByteReader r(fromA[0].body);
    TTextMessage t;
    ASSERT_TRUE(DecodeTextMessage(r, true, t));
    EXPECT_EQ(t.info.messageType, TTextMessageInfo::mtPublic);
    EXPECT_EQ(t.info.fromId, server_.Connection(connectionA)->userId.load());
    // Typing was announced and withdrawn.
    auto typing = From(connectionA, vkTypingState);
    ASSERT_GE(typing.size(), 2u);
    EXPECT_EQ(typing.front().body.at(0), 1);
    EXPECT_EQ(typing.back().body.at(0), 0);

    usleep(500 * 1000);
    Raise(*mainA);
    Screenshot("e2e_chat_ana");
    Raise(*mainB);
    Screenshot("e2e_chat_bea");
}

// A pupil writes privately to the teacher while a third user joins and leaves: each of the pupil's
// lines goes to the teacher alone, and the conversation stays in front under the teacher's name.
TEST_F(E2EChat, APrivateConversationStaysPrivateWhileOthersComeAndGo) {
    StartRoomServer();
    int connT = 0, connP = 0, connC = 0;
    TXDriver::Window mainT = 0, mainP = 0, mainC = 0;
    TClientProcess* teacher = Enter("moderator", "Moderator Tester", connT, mainT);
    ASSERT_TRUE(teacher) << "the teacher did not enter the room";
    TClientProcess* pupil = Enter("pia", "Pia Tester", connP, mainP);
    ASSERT_TRUE(pupil) << "the pupil did not enter the room";
    const int32_t teacherId = server_.Connection(connT)->userId.load();

    // What the pupil sees of the chat: its header and the conversation in front; or the header alone.
    auto chatPanel = [&](bool headerOnly = false) {
        Raise(mainP);
        auto b = x_.Geometry(mainP);
        return b ? x_.Capture().copy(b->x + kChatLeft, b->y + b->height - kHeaderFromBottom - 8,
                                     headerOnly ? kHeaderWidth : kChatWidth,
                                     headerOnly ? 18 : kHeaderFromBottom - kInputFromBottom - 20)
                 : QImage();
    };
    // The pupil picks the teacher in the chat header's send-to menu ("Public Messages", then the
    // teacher, the only other participant); again when the menu was not up in time for the keys.
    const QImage publicHeader = chatPanel(true);
    ASSERT_FALSE(publicHeader.isNull());
    bool picked = false;
    for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
        auto box = x_.Geometry(mainP);
        ASSERT_TRUE(box);
        x_.Click(box->x + kHeaderX, box->y + box->height - kHeaderFromBottom);
        usleep(500 * 1000);
        x_.Key(XK_Down);
        x_.Key(XK_Down);
        x_.Key(XK_Return);
        for (int waited = 0; waited < 3000 && !picked; waited += 500) picked = chatPanel(true) != publicHeader;
        if (!picked) x_.Key(XK_Escape);
    }
    ASSERT_TRUE(picked) << "the send-to menu did not name the teacher in the header";

    // Each line the pupil writes goes out as a private line to the teacher, who is sent it, and
    // comes back to the pupil.
    size_t written = 0;
    auto sayPrivately = [&](const std::string& text) {
        Say(mainP, text);
        ++written;
        ASSERT_TRUE(WaitForLine(connT, text, vkPrivateTextMessage)) << "the teacher was not sent \"" << text << "\"";
        ASSERT_TRUE(WaitForLine(connP, text, vkPrivateTextMessage)) << "\"" << text << "\" did not come back";
        auto sent = From(connP, vkPrivateTextMessage);
        ASSERT_EQ(sent.size(), written);
        ByteReader r(sent.back().body);
        TTextMessage t;
        ASSERT_TRUE(DecodeTextMessage(r, true, t));
        EXPECT_EQ(t.info.messageType, TTextMessageInfo::mtPrivate) << text;
        EXPECT_EQ(t.info.toId, teacherId) << text;
        usleep(500 * 1000);
    };
    sayPrivately("Only for you, teacher");
    const QImage before = chatPanel();
    ASSERT_FALSE(before.isNull());

    const size_t joinsSeen = server_.SentOfKind(connP, vkUserJoinedEx).size();
    TClientProcess* third = Enter("cy", "Cy Tester", connC, mainC);
    ASSERT_TRUE(third) << "the third user did not enter the room";
    ASSERT_TRUE(server_.WaitUntil([&] { return server_.SentOfKind(connP, vkUserJoinedEx).size() > joinsSeen; }, kWaitMs));
    usleep(1000 * 1000);
    EXPECT_TRUE(chatPanel() == before) << "the pupil's chat changed when a user joined";
    Screenshot("e2e_chat_private_pupil_after_join");
    sayPrivately("Still only for you after a join");
    Raise(mainC);
    Screenshot("e2e_chat_private_third");
    Raise(mainT);
    Screenshot("e2e_chat_private_teacher");

    const QImage beforeLeave = chatPanel();
    const size_t leavesSeen = server_.SentOfKind(connP, vkUserLeft).size();
    third->Stop();
    ASSERT_TRUE(WaitForClosed(connC));
    ASSERT_TRUE(server_.WaitUntil([&] { return server_.SentOfKind(connP, vkUserLeft).size() > leavesSeen; }, kWaitMs));
    usleep(1000 * 1000);
    EXPECT_TRUE(chatPanel() == beforeLeave) << "the pupil's chat changed when a user left";
    sayPrivately("Still only for you after a leave");
    Screenshot("e2e_chat_private_pupil_after_leave");

    // Nothing of the pupil's went to the room: no public line, and the third user was sent none.
    EXPECT_TRUE(From(connP, vkTextMessage).empty());
    EXPECT_TRUE(LinesSentTo(connC, vkPrivateTextMessage).empty());
    for (const std::string& l : LinesSentTo(connC)) EXPECT_EQ(l.find("for you"), std::string::npos) << l;
}
