// The program as it is bound: a check from the main window's menu, a poll, a document pushed from
// the documents library and a slide pushed from the presentations window each clear the
// acknowledgements (status icons) the rows showed for the last push before they go out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QTreeWidget>
#include <filesystem>

#include "chat/chat_view.h"
#include "commands/commands.h"
#include "frm_settings.h"
#include "ui_frm_settings.h"
#include "ui_post_it.h"
#include "ui_frm_main.h"
#include "userlist/user_list_view.h"
#include "program.h"
#include "protocol/message_kinds.h"
#include "registry/registry.h"
#include "roomserver/room_server.h"

namespace fs = std::filesystem;
using namespace orb;

namespace {

constexpr int32_t kOwn = 1, kAna = 7, kBo = 8;

class ProgramRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_participant_program";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("orb_rows_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            fs::create_directories(root_ / var);
            ::setenv(var, (root_ / var).c_str(), 1);
        }
        reg::Registry::Default().Reconfigure({root_ / "registry", root_ / "machine"});
    }
    // The program of the test: no keyboard hook of the desktop.
    TProgramOptions Options() const {
        TProgramOptions opts;
        opts.executable = root_ / "bin" / "OrbeloLive6";
        opts.services.installKeyboardHook = [] {};
        return opts;
    }
    void TearDown() override {
        reg::Registry::Default().Reconfigure(reg::Registry::DefaultFolders());
        fs::remove_all(root_);
    }
    fs::path root_;
};

TResourceInfo Resource(const std::string& name, const std::string& extension, int32_t pages) {
    TResourceInfo r;
    r.id = 5;
    r.fileName = name;
    r.localPath = name;
    r.extension = extension;
    r.description = name;
    r.number = pages;
    return r;
}

}  // namespace

TEST_F(ProgramRows, PushesPollsAndChecksClearTheLastAcknowledgements) {
    test::TRoomServer server;
    ASSERT_TRUE(server.Start());
    TProgram program(Options());
    program.CreateForms();
    TDM& dm = program.DataModule();
    auto* commands = program.Main()->findChild<room::TCommands*>(QStringLiteral("TDMCommands"));
    auto* documents = program.Form<TfrmSharedDocuments>();
    auto* presentations = program.Form<TfrmPresentations>();
    ASSERT_TRUE(commands && documents && presentations);

    dm.OwnUserId = kOwn;
    dm.OwnLoginInfo.SetUserId(kOwn);
    dm.OwnLoginInfo.SetLevel(1000);
    dm.OwnRoom = 1002;
    dm.BoardRight = true;
    dm.Libraries.DownloadFolder.clear();  // the pushed document is not fetched here
    ASSERT_TRUE(dm.vcrClient.Connect("127.0.0.1", server.Port(), 20000));
    dm.StartWriterThread(1'000'000);
    for (int32_t id : {kOwn, kAna, kBo}) dm.Participants.AddUser(id, "User " + std::to_string(id));

    dm.Libraries.documents = {Resource("Notes.pdf", ".PDF", 0)};
    documents->Fill();
    auto* docs = documents->findChild<QTreeWidget*>(QStringLiteral("lvDocs"));
    dm.Libraries.presentations = {Resource("Lesson", ".PPT", 3)};
    presentations->Fill();
    auto* slides = presentations->findChild<QTreeWidget*>(QStringLiteral("lvPPT_Docs"));
    ASSERT_TRUE(docs && slides && docs->topLevelItemCount() == 1 && slides->topLevelItemCount() == 1);
    docs->setCurrentItem(docs->topLevelItem(0));
    slides->setCurrentItem(slides->topLevelItem(0));
    presentations->UpdateActions();
    commands->UpdateAll();

    auto trigger = [](QObject* owner, const char* name) {
        return [owner, name] {
            QAction* a = owner->findChild<QAction*>(QString::fromLatin1(name));
            ASSERT_TRUE(a) << name;
            ASSERT_TRUE(a->isEnabled()) << name;
            a->trigger();
        };
    };
    struct Case {
        const char* what;
        std::function<void()> run;
        uint16_t kind;
    } cases[] = {
        {"check from the Actions menu", trigger(program.Main(), "acCheckConnectivity"), vkPoll},
        {"beep from the Actions menu", trigger(program.Main(), "acBeepUsers"), vkPoll},
        {"poll", [&] { dm.StartPoll("Ready?", 0x3000000, false, false); }, vkPoll},
        {"document", trigger(documents, "acLaunch"), vkOpenDocument},
        {"slide", trigger(presentations, "acPPT_Open"), vkSlideToBoard},
    };
    for (const Case& c : cases) {
        server.ClearReceived();
        // The rows acknowledged the last push (kind 55 as the room relays it).
        for (int32_t id : {kAna, kBo}) {
            TVCRHeader h;
            InitVCRHeader(vkAcknowledge, id, 1002, h);
            dm.DispatchCommand(h, BuildPacketStream(h, nullptr, 0));
            ASSERT_EQ(dm.Participants.FindUser(id)->statusIcon, kIconAcknowledged);
        }
        c.run();
        EXPECT_TRUE(server.WaitForKind(c.kind)) << c.what;
        for (int32_t id : {kAna, kBo}) EXPECT_EQ(dm.Participants.FindUser(id)->statusIcon, -1) << c.what;
    }
    dm.StopWriterThread();
}

// A participant leaving (kind 13) gives the focus back where it was: another row keeps it, and
// focus on the departing row goes to the row selected in its place.
TEST_F(ProgramRows, FocusStaysWhereItWasWhenARowLeaves) {
    TProgram program(Options());
    program.CreateForms();
    TDM& dm = program.DataModule();
    auto* list = program.Form<TfrmUserList>();
    ASSERT_TRUE(list);
    dm.OwnUserId = kOwn;
    for (int32_t id : {kOwn, kAna, kBo, 9}) dm.Participants.AddUser(id, "User " + std::to_string(id));
    // The list on its own (the main window, once shown, would start the sign-in).
    QWidget* window = list->window();
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    auto leave = [&](int32_t id) {
        TVCRHeader h;
        InitVCRHeader(vkUserLeft, id, 1002, h);
        dm.DispatchCommand(h, BuildPacketStream(h, nullptr, 0));
        QApplication::processEvents();
    };
    auto focusOn = [&](int32_t id) {
        QWidget* row = list->lvUsers()->RowWidget(id);
        if (row) row->setFocus();
        QApplication::processEvents();
        return row && QApplication::focusWidget() == row;
    };

    ASSERT_TRUE(focusOn(kBo));
    leave(9);
    EXPECT_EQ(QApplication::focusWidget(), list->lvUsers()->RowWidget(kBo));
    ASSERT_TRUE(focusOn(kBo));
    leave(kBo);
    EXPECT_EQ(dm.Participants.SelectedUser(), kOwn);
    EXPECT_EQ(QApplication::focusWidget(), list->lvUsers()->RowWidget(kOwn));
    window->hide();
}

// A full list of 60: the wheel moves by rows, and the list's own menu stays reachable by mouse in
// the free band below the last row, with every item; its orders reorder the rows in view.
TEST_F(ProgramRows, AFullListScrollsByRowsAndItsMenuStaysReachable) {
    TProgram program(Options());
    program.CreateForms();
    TDM& dm = program.DataModule();
    auto* list = program.Form<TfrmUserList>();
    ASSERT_TRUE(list);
    // Names "User 01" to "User 60", joined last first; 59 and 60 are moderators, 60 then 57 raise
    // a hand. By name the last row is 60, moderators on top 58, by hand 59.
    for (int32_t id = 60; id >= 1; --id) {
        TUserInfo u;
        u.SetUserId(id);
        u.SetDisplayName((id < 10 ? "User 0" : "User ") + std::to_string(id));
        u.SetLevel(id >= 59 ? 1000 : 1);
        dm.Participants.RenderUserNode(u, dm.RenderContext());
    }
    for (int32_t id : {60, 57}) dm.Participants.SetMotion(*dm.Participants.FindUser(id), kMotionHand);
    QWidget* window = list->window();
    window->resize(265, 331);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    room::TOrbeloUserList* rows = list->lvUsers();
    QWidget* viewport = rows->viewport();
    QScrollBar* bar = rows->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    auto rowAt = [&](QPoint p) {
        auto* row = qobject_cast<room::TUserRowWidget*>(viewport->childAt(p));
        return row ? row->UserId() : 0;
    };
    auto notch = [&] {
        // Through the window, as the window system delivers it: to the row under the pointer first.
        const QPoint at = viewport->mapTo(window, QPoint(viewport->width() / 2, viewport->height() / 2));
        QWheelEvent wheel(at, window->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(window->windowHandle(), &wheel);
        QApplication::processEvents();
    };
    const int32_t topBefore = rowAt({5, 5});
    notch();
    EXPECT_GE(bar->value(), kRowHeight);
    EXPECT_NE(rowAt({5, 5}), topBefore);
    for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i) notch();
    ASSERT_EQ(bar->value(), bar->maximum());

    QMenu* menu = list->pmUserCommonAction();
    auto openMenu = [&] {
        // A right click in the free band below the last row.
        const QPoint band(viewport->width() / 2, viewport->height() - room::TOrbeloUserList::kFreeSpace / 2);
        EXPECT_EQ(rowAt(band), 0);
        // Through the window, as the window system delivers it (the context menu comes from there).
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, viewport->mapTo(window, band));
        QApplication::processEvents();
        return menu->isVisible();
    };
    ASSERT_TRUE(openMenu());
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Moderators On Top", "Sort By Name", "Sort By Hand Status", "Expand All Entries",
                                  "Collapse All Entries", "Breakout Rooms..."}));
    menu->hide();
    const struct {
        const char* item;
        int32_t last;
    } orders[] = {{"Sort By Name", 60}, {"Moderators On Top", 58}, {"Sort By Hand Status", 59}, {"Sort By Name", 60}};
    for (const auto& o : orders) {
        ASSERT_TRUE(openMenu()) << o.item;
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(o.item)) item = a;
        ASSERT_TRUE(item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(dm.Participants.Row(dm.Participants.Count() - 1).userId, o.last) << o.item;
        // The view shows it as the last row, just above the free band.
        EXPECT_EQ(rowAt({5, viewport->height() - room::TOrbeloUserList::kFreeSpace - kRowHeight / 2}), o.last)
            << o.item;
    }
    window->hide();
}

// A slide the server no longer has reaches the public chat as the server's notice.
TEST_F(ProgramRows, AMissingSlideIsSaidInThePublicChat) {
    TProgram program(Options());
    program.CreateForms();
    TDM& dm = program.DataModule();
    for (uint16_t kind : {vkSlideToBoard, vkLibraryImageToBoard}) {
        TVCRHeader h;
        InitVCRHeader(kind, 0, 1002, h);
        h.result = 3;
        dm.DispatchCommand(h, BuildPacketStream(h, nullptr, 0));
    }
    QApplication::processEvents();
    const QString chat = program.Main()->PublicChatText();
    EXPECT_EQ(chat.count(QStringLiteral("The slide/image is not available. It may has been deleted.")), 2)
        << chat.toStdString();
    EXPECT_TRUE(chat.contains(QStringLiteral("Server"))) << chat.toStdString();
}

namespace {

// The program's chat view, with the beeps and slide-in notes the chat handlers ask of it written down.
class TWatchedChatView : public chat::IChatView {
public:
    TWatchedChatView(chat::IChatView& real, std::vector<std::string>& log) : real_(real), log_(log) {}
    void AddChatMessage(int32_t key, const std::u16string& sender, bool notice, uint32_t colour,
                        const std::u16string& text) override {
        real_.AddChatMessage(key, sender, notice, colour, text);
    }
    void AddNoteRow(const chat::TNoteRow& row) override { real_.AddNoteRow(row); }
    void ClearNotes() override { real_.ClearNotes(); }
    void ShowChatPopup(const std::u16string& sender, const std::u16string& text) override {
        real_.ShowChatPopup(sender, text);
    }
    void ShowUserNote(const std::string& sender, const std::u16string& text, double dateTime) override {
        log_.push_back("note");
        real_.ShowUserNote(sender, text, dateTime);
    }
    void Beep(int frequency, int) override { log_.push_back("beep " + std::to_string(frequency)); }
    bool FullScreen() const override { return real_.FullScreen(); }
    bool ChatPageActive() const override { return real_.ChatPageActive(); }
    bool SeparateChatWindow() const override { return real_.SeparateChatWindow(); }

private:
    chat::IChatView& real_;
    std::vector<std::string>& log_;
};

}  // namespace

// A change in the settings dialog, or "Do not popup any more in this session" on a slide-in, reaches
// the beeps, the notes and the own row's name at once, without a restart.
TEST_F(ProgramRows, SettingsChangesReachTheAlertsAtOnce) {
    std::vector<std::string> log;
    TProgram program(Options());
    program.CreateForms();
    TDM& dm = program.DataModule();
    dm.OwnUserId = kOwn;
    for (int32_t id : {kOwn, kAna}) dm.Participants.AddUser(id, "User " + std::to_string(id));
    dm.ParticipantHooks.Beep = [&log](int f, int) { log.push_back("beep " + std::to_string(f)); };
    ASSERT_TRUE(dm.ChatView);
    // The program's own view is back in place before the program goes, also when a check fails.
    struct TRestore {
        TDM& dm;
        chat::IChatView* real;
        ~TRestore() { dm.ChatView = real; }
    } restore{dm, dm.ChatView};
    TWatchedChatView watched(*dm.ChatView, log);
    dm.ChatView = &watched;

    auto dispatch = [&dm](uint16_t kind, int32_t sender, const std::vector<uint8_t>& body) {
        TVCRHeader h;
        InitVCRHeader(kind, sender, 1002, h);
        h.bodyLength = int32_t(body.size());
        dm.DispatchCommand(h, BuildPacketStream(h, body.data(), body.size()));
    };
    auto user = [](int32_t id) {
        TUserInfo u;
        u.SetUserId(id);
        u.SetDisplayName("Cy");
        return std::vector<uint8_t>(u.raw.begin(), u.raw.end());
    };
    auto i32 = [](int32_t v) {
        std::vector<uint8_t> b;
        ByteWriter(b).i32(v);
        return b;
    };
    auto text = [](int16_t type) {
        TTextMessageInfo m;
        m.fromId = kAna;
        m.messageType = type;
        std::vector<uint8_t> b;
        ByteWriter w(b);
        m.Encode(w);
        return b;
    };
    auto request = [] {
        TRequestInfo r;
        r.senderId = kAna;
        r.requestType = 10;
        std::vector<uint8_t> b;
        ByteWriter w(b);
        r.Encode(w);
        return b;
    };
    // The settings dialog as the File menu opens it, its boxes set, then OK.
    auto setInDialog = [&](std::vector<std::pair<const char*, bool>> boxes) {
        TfrmSettings dialog(dm, program.ClientSettings());
        auto& h = dialog.Hooks;
        h.RoomFacts = [] {
            prefs::TRoomFacts f;
            f.inRoom = f.connected = true;
            return f;
        };
        h.Save = [](const Settings&) { return true; };
        h.OutputDevices = h.InputDevices = h.CodecNames = [] { return std::vector<std::string>{}; };
        h.CaptureDrivers = [] { return std::vector<video::TCaptureDriver>{}; };
        dialog.show();
        for (auto [box, checked] : boxes) {
            auto* check = dialog.findChild<QCheckBox*>(QString::fromLatin1(box));
            ASSERT_TRUE(check) << box;
            check->setChecked(checked);
        }
        ASSERT_TRUE(dialog.BitBtn1Click());
    };
    struct Row {
        const char* box;
        bool on;  // the box's state that asks for the alert ("Roll out the Session Notes" is inverted)
        std::function<void()> message;
        std::vector<std::string> alert;
    } rows[] = {
        {"cbBeepOnConnect", true, [&] { dispatch(vkUserJoined, 0, user(50)); }, {"beep 3000"}},
        {"cbBeepOnDisconnect", true,
         [&] {
             dm.Participants.AddUser(50, "Cy");
             dispatch(vkUserLeft, 50, {});
         },
         {"beep 10000"}},
        {"cbBeepOnMotion", true,
         [&] {
             dispatch(vkUserFeedback, kAna, i32(kMotionHand));
             dispatch(vkUserRequest, kAna, request());
         },
         {"beep 500", "beep 200", "note"}},
        {"cbBeepOnMessage", true, [&] { dispatch(vkTextMessage, kAna, text(TTextMessageInfo::mtPublic)); }, {"beep 400"}},
        {"cbNoPopUpsOnPostIt", true, [&] { dispatch(vkTextMessage, kAna, text(TTextMessageInfo::mtNote)); }, {"note"}},
    };
    for (const Row& r : rows) {
        // Every beep off, notes rolled out; then the row's box the quiet way.
        setInDialog({{"cbBeepOnConnect", false}, {"cbBeepOnDisconnect", false}, {"cbBeepOnMotion", false},
                     {"cbBeepOnMessage", false}, {"cbNoPopUpsOnPostIt", true}, {r.box, !r.on}});
        log.clear();
        r.message();
        std::vector<std::string> quiet = r.alert;
        std::erase_if(quiet, [](const std::string& a) { return a.rfind("beep", 0) == 0; });
        if (std::string(r.box) == "cbNoPopUpsOnPostIt") quiet.clear();
        EXPECT_EQ(log, quiet) << r.box << " off";
        setInDialog({{r.box, r.on}});
        log.clear();
        r.message();
        EXPECT_EQ(log, r.alert) << r.box << " on";
    }

    // The own row's name, rendered again, follows "Show Me".
    for (bool on : {true, false}) {
        setInDialog({{"cbShowMe", on}});
        dispatch(vkUserJoined, 0, user(kOwn));
        EXPECT_EQ(dm.Participants.FindUser(kOwn)->caption, on ? "Cy (Me)" : "Cy");
    }

    // "Do not popup any more in this session" on the note shown: the next note stays in the list only.
    setInDialog({{"cbNoPopUpsOnPostIt", true}});
    log.clear();
    dispatch(vkTextMessage, kAna, text(TTextMessageInfo::mtNote));
    ASSERT_EQ(log, std::vector<std::string>{"note"});
    TfrmPostIt* shown = program.Notices().NoteWindow();
    ASSERT_TRUE(shown);
    shown->ui()->JvXPCheckbox1->click();
    log.clear();
    dispatch(vkTextMessage, kAna, text(TTextMessageInfo::mtNote));
    dispatch(vkUserRequest, kAna, request());
    EXPECT_TRUE(log.empty()) << log.size();
}
