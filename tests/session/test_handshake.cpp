#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helpers.h"
#include "session/handshake.h"
#include "wire_bytes.h"

using namespace orb;
using namespace orbtest;
namespace fs = std::filesystem;

namespace {
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
std::string I32(int32_t v) {
    std::string s;
    PutLE(s, 0, uint32_t(v), 4);
    return s;
}
struct TempDir {
    std::string path = MakeTempDir();
    ~TempDir() { RemoveDir(path); }
};
}  // namespace

TEST(Handshake, VersionReplyIsTheHeaderAloneAndABrokenExchangeIsNoOffer) {
    ScriptedChannel ok(Header(0, 0, 0) + "N");
    TVersionCheck v = CheckClientVersion(ok);
    EXPECT_TRUE(v.exchanged);
    EXPECT_EQ(v.result, 0);
    EXPECT_EQ(ok.sent.size(), 32u);
    EXPECT_EQ(ok.sent.substr(0, 4), "\x03" "6.2");
    EXPECT_EQ(ok.Left(), 1u);

    ScriptedChannel cut(Header(0, 0, 0).substr(0, 10));
    EXPECT_FALSE(CheckClientVersion(cut).exchanged);

    std::string offer(32, '\0');
    PutShort(offer, 0, 10, "6.3");
    ScriptedChannel offered(Header(0, 32, 21) + offer);
    v = CheckClientVersion(offered);
    EXPECT_TRUE(v.exchanged);
    EXPECT_EQ(v.result, 21);
    TVersionInfo got;
    ASSERT_TRUE(ReadUpdateOffer(offered, got));
    EXPECT_EQ(got.version, "6.3");
}

TEST(Handshake, InstallerIsSavedWholeUnderASafeNameOrNotAtAll) {
    TempDir dir;
    TVersionInfo offer;
    offer.version = "6.3";
    std::string path = InstallerPath(dir.path, 1234, offer);
    EXPECT_EQ(path, dir.path + "/Versions/1234OrbeloBrowserSetup6.3.exe");
    ScriptedChannel ch(I32(5) + "MZ123" + "N");
    EXPECT_EQ(ReceiveInstaller(ch, path), TDownloadResult::Received);
    EXPECT_EQ(ReadAll(path), "MZ123");
    EXPECT_EQ(ch.Left(), 1u);

    offer.version = "../../../x";
    EXPECT_EQ(InstallerPath(dir.path, 7, offer), dir.path + "/Versions/7OrbeloBrowserSetup.exe");

    std::string other = dir.path + "/Versions/other.exe";
    ScriptedChannel empty(I32(0));
    EXPECT_EQ(ReceiveInstaller(empty, other), TDownloadResult::EmptyOffer);
    ScriptedChannel negative(I32(-5));
    EXPECT_EQ(ReceiveInstaller(negative, other), TDownloadResult::Failed);
    ScriptedChannel huge(I32(0x7fffffff));
    EXPECT_EQ(ReceiveInstaller(huge, other), TDownloadResult::Failed);
    ScriptedChannel truncated(I32(10) + "MZ");
    EXPECT_EQ(ReceiveInstaller(truncated, other), TDownloadResult::Failed);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(other + ".part"));
}

TEST(Handshake, LoginReplacesTheAccountWithTheRecordThatFollowsASuccess) {
    TLoginInfo info;
    info.SetUserName("ana");
    info.SetPassword("pw");
    std::string account(1119, '\0');
    PutLE(account, 0, 501, 4);
    PutShort(account, 1068, 50, "ana");
    PutShort(account, 1036, 31, "tok");
    ScriptedChannel ok(Header(0, 1119 + 2, 0) + account + "xx" + "N");
    TLoginReply r = LoginUser(ok, info);
    EXPECT_TRUE(r.exchanged);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(info.UserId(), 501);
    EXPECT_EQ(info.LoginText(), "tok");
    EXPECT_EQ(ok.Left(), 1u);
    // The request: user id 0, password, user name.
    ASSERT_EQ(ok.sent.size(), 106u);
    EXPECT_EQ(ok.sent.substr(0, 7), std::string("\0\0\0\0\x02pw", 7));
    EXPECT_EQ(ok.sent.substr(55, 4), "\x03" "ana");

    TLoginInfo before = info;
    ScriptedChannel refused(Header(0, 0, 15) + "N");
    r = LoginUser(refused, info);
    EXPECT_EQ(r.result, 15);
    EXPECT_EQ(refused.Left(), 1u);
    // A success cut short of the account is a broken exchange that keeps the account.
    ScriptedChannel shortOk(Header(0, 100, 0) + std::string(100, '\1'));
    r = LoginUser(shortOk, info);
    EXPECT_FALSE(r.exchanged);
    EXPECT_EQ(info.Raw(), before.Raw());
    ScriptedChannel lying(Header(0, -1, 0));
    EXPECT_FALSE(LoginUser(lying, info).exchanged);
}

TEST(Handshake, StartupInformationWithAndWithoutAFile) {
    TempDir dir;
    auto record = [](const std::string& name, int32_t size) {
        std::string st(519, '\0');
        st[0] = 1;
        PutShort(st, 1, 255, name);
        st[257] = 1;
        PutShort(st, 258, 255, "Hi");
        PutLE(st, 514, uint32_t(size), 4);
        return st;
    };
    TStartupInfo info;
    // File inside the announced body.
    ScriptedChannel inBody(Header(92, 519 + 4, 0) + record("intro.html", 4) + "<p/>" + "N");
    TStartupReply r = RequestStartupInfo(inBody, 501, dir.path, info);
    EXPECT_TRUE(r.received);
    EXPECT_TRUE(r.fileWritten);
    EXPECT_EQ(ReadAll(dir.path + "/intro.html"), "<p/>");
    EXPECT_EQ(info.WelcomeText(), "Hi");
    EXPECT_EQ(inBody.Left(), 1u);
    // The request: kind 92, own id, room 0, no body.
    ASSERT_EQ(inBody.sent.size(), 22u);
    EXPECT_EQ(inBody.sent.substr(0, 8), std::string("\x5c\0\xf5\x01\0\0\0\0", 8));
    EXPECT_EQ(inBody.sent.substr(16, 6), std::string(6, '\0'));

    // File right after a body of just the record; an existing file of that name is replaced.
    ScriptedChannel after(Header(92, 519, 0) + record("intro.html", 3) + "new" + "N");
    EXPECT_TRUE(RequestStartupInfo(after, 501, dir.path, info).fileWritten);
    EXPECT_EQ(ReadAll(dir.path + "/intro.html"), "new");
    EXPECT_EQ(after.Left(), 1u);

    ScriptedChannel none(Header(92, 519, 0) + record("unused.html", 0) + "N");
    r = RequestStartupInfo(none, 501, dir.path, info);
    EXPECT_TRUE(r.received);
    EXPECT_FALSE(fs::exists(dir.path + "/unused.html"));

    // A name that leaves our folder is refused; its bytes are still consumed.
    ScriptedChannel evil(Header(92, 519 + 3, 0) + record("../evil.txt", 3) + "bad" + "N");
    r = RequestStartupInfo(evil, 501, dir.path + "/", info);
    EXPECT_TRUE(r.received);
    EXPECT_TRUE(r.fileRefused);
    EXPECT_FALSE(fs::exists(dir.path + "/../evil.txt"));
    EXPECT_EQ(evil.Left(), 1u);

    // Nor may it replace the program's code or one of its folders, which share that folder.
    std::string program = dir.path + "/OrbeloLive6";
    WriteFile(program, "ELF");
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directory(dir.path + "/LocalData");
    for (const char* name : {"libvornex.so", "libfoo.so.6", "Setup.EXE", "OrbeloLive6", "LocalData"}) {
        ScriptedChannel code(Header(92, 519 + 3, 0) + record(name, 3) + "bad" + "N");
        r = RequestStartupInfo(code, 501, dir.path, info);
        EXPECT_TRUE(r.received) << name;
        EXPECT_TRUE(r.fileRefused) << name;
        EXPECT_EQ(code.Left(), 1u) << name;
    }
    EXPECT_FALSE(fs::exists(dir.path + "/libvornex.so"));
    EXPECT_EQ(ReadAll(program), "ELF");
    EXPECT_TRUE(fs::is_directory(dir.path + "/LocalData"));

    ScriptedChannel refused(Header(92, 0, 7) + "N");
    r = RequestStartupInfo(refused, 501, dir.path, info);
    EXPECT_FALSE(r.received);
    EXPECT_FALSE(r.streamBroken);
    EXPECT_FALSE(info.Valid());
    EXPECT_FALSE(info.Welcome());
    EXPECT_EQ(refused.Left(), 1u);

    ScriptedChannel hugeFile(Header(92, 519, 0) + record("big.bin", -1));
    EXPECT_TRUE(RequestStartupInfo(hugeFile, 501, dir.path, info).streamBroken);
}

// What a server's reply looks like on the wire, and what the client makes of it: the records a
// success carries are read whatever length the header gives; a longer length is read and dropped.
TEST(Handshake, RepliesAreReadByTheirRecordsWhateverLengthTheHeaderGives) {
    std::string account(1119, '\0');
    PutLE(account, 0, 501, 4);
    struct Case {
        const char* what;
        std::string reply;  // followed by "N", the next message's first byte
        bool exchanged;
    };
    const Case versions[] = {
        {"version ack without a body", Header(0, 0, 0), true},
        {"version ack announcing a body it never sends", Header(0, 8, 0), true},
    };
    for (const Case& c : versions) {
        SCOPED_TRACE(c.what);
        ScriptedChannel ch(c.reply + "N");
        TVersionCheck v = CheckClientVersion(ch);
        EXPECT_EQ(v.exchanged, c.exchanged);
        EXPECT_EQ(v.result, 0);
        EXPECT_EQ(ch.Left(), 1u);
    }
    const Case logins[] = {
        {"login, length 0", Header(0, 0, 0) + account, true},
        {"login, length below the record", Header(0, 100, 0) + account, true},
        {"login, exact length", Header(0, 1119, 0) + account, true},
        {"login, longer length", Header(0, 1119 + 6, 0) + account + "extra!", true},
    };
    for (const Case& c : logins) {
        SCOPED_TRACE(c.what);
        TLoginInfo info;
        ScriptedChannel ch(c.reply + "N");
        TLoginReply r = LoginUser(ch, info);
        EXPECT_EQ(r.exchanged, c.exchanged);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(info.UserId(), 501);
        EXPECT_EQ(ch.Left(), 1u);
    }

    TempDir dir;
    auto record = [](const std::string& name, int32_t size) {
        std::string st(519, '\0');
        st[0] = 1;
        PutShort(st, 1, 255, name);
        PutLE(st, 514, uint32_t(size), 4);
        return st;
    };
    struct StartupCase {
        const char* what;
        std::string reply;
        bool received;
        std::string file;  // relative to the program folder; empty: none written
        std::string content;
        bool unwritable = false;  // the program folder cannot be written (not even by root)
    };
    const StartupCase startups[] = {
        {"start-up, length 0: no information", Header(92, 0, 0), false, "", ""},
        {"start-up, length below the record", Header(92, 10, 0) + record("a.txt", 3) + "aaa", true, "a.txt", "aaa"},
        {"start-up, exact length", Header(92, 519, 0) + record("", 0), true, "", ""},
        {"start-up, length counting the file", Header(92, 519 + 3, 0) + record("b.txt", 3) + "bbb", true, "b.txt", "bbb"},
        {"start-up, longer length", Header(92, 519 + 7, 0) + record("", 0) + "surplus", true, "", ""},
        {"start-up, file and a longer length", Header(92, 519 + 3 + 2, 0) + record("c.txt", 3) + "ccc" + "xx", true,
         "c.txt", "ccc"},
        {"start-up file in a subfolder", Header(92, 519, 0) + record("Docs/Welcome/d.html", 3) + "ddd", true,
         "Docs/Welcome/d.html", "ddd"},
        {"start-up file in a subfolder, Windows separators", Header(92, 519, 0) + record("Docs\\e.html", 3) + "eee",
         true, "Docs/e.html", "eee"},
        {"start-up file into a folder that cannot be written: dropped, the sign-in goes on",
         Header(92, 519 + 3, 0) + record("f.txt", 3) + "fff", true, "", "", true},
    };
    // A folder below a plain file cannot be made or written, whoever runs the test.
    WriteFile(dir.path + "/plain", "x");
    const std::string unwritable = dir.path + "/plain/Program";
    for (const StartupCase& c : startups) {
        SCOPED_TRACE(c.what);
        TStartupInfo info;
        ScriptedChannel ch(c.reply + "N");
        TStartupReply r = RequestStartupInfo(ch, 501, c.unwritable ? unwritable : dir.path, info);
        EXPECT_EQ(r.received, c.received);
        EXPECT_EQ(info.Valid(), c.received);
        EXPECT_FALSE(r.fileRefused);
        EXPECT_FALSE(r.streamBroken);
        EXPECT_EQ(r.fileDropped, c.unwritable);
        EXPECT_EQ(r.fileWritten, !c.file.empty());
        if (!c.file.empty()) {
            EXPECT_EQ(ReadAll(dir.path + "/" + c.file), c.content);
        }
        EXPECT_EQ(ch.Left(), 1u);
    }

    // Names that lead out of the program folder, also through a link of ours, are refused; their
    // bytes are consumed all the same.
    const std::string outside = MakeTempDir();
    fs::create_directory_symlink(outside, dir.path + "/Linked");
    for (const char* name :
         {"../up.txt", "Docs/../../up.txt", "Docs/..", "/tmp/up.txt", "Linked/up.txt", "Docs//x", "Plugins/libx.so"}) {
        SCOPED_TRACE(name);
        TStartupInfo info;
        ScriptedChannel ch(Header(92, 519, 0) + record(name, 2) + "up" + "N");
        TStartupReply r = RequestStartupInfo(ch, 501, dir.path, info);
        EXPECT_TRUE(r.received);
        EXPECT_TRUE(r.fileRefused);
        EXPECT_EQ(ch.Left(), 1u);
    }
    EXPECT_FALSE(fs::exists(fs::path(dir.path).parent_path() / "up.txt"));
    EXPECT_TRUE(fs::is_empty(outside));
    // A refused name leaves no folder behind.
    EXPECT_FALSE(fs::exists(dir.path + "/Plugins"));
    RemoveDir(outside);
}

// A refused login or start-up request is answered by the header alone; a length it announces is
// never waited for, and the server's own code is what the client reports.
TEST(Handshake, ARefusalIsTheHeaderAloneWhateverLengthItAnnounces) {
    TempDir dir;
    const struct {
        uint16_t result;
        int32_t announced;
    } refusals[] = {{1, 0}, {15, 4}, {3, 1119}, {7, 519}, {28, -1}, {21, 0x7fffffff}};
    for (const auto& c : refusals) {
        SCOPED_TRACE(std::to_string(c.result) + " announcing " + std::to_string(c.announced));
        TLoginInfo info;
        info.SetUserName("ana");
        ScriptedChannel login(Header(0, c.announced, c.result) + "N");
        TLoginReply r = LoginUser(login, info);
        EXPECT_TRUE(r.exchanged);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(info.UserName(), "ana");
        EXPECT_EQ(login.Left(), 1u);

        TStartupInfo startup;
        ScriptedChannel request(Header(92, c.announced, c.result) + "N");
        TStartupReply s = RequestStartupInfo(request, 501, dir.path, startup);
        EXPECT_FALSE(s.received);
        EXPECT_FALSE(s.streamBroken);
        EXPECT_FALSE(startup.Valid());
        EXPECT_EQ(request.Left(), 1u);
    }
}

TEST(Bandwidth, SendLimitFigures) {
    EXPECT_EQ(BandwidthSendLimit(65536), 10035);
    EXPECT_EQ(BandwidthSendLimit(131072), 23142);
    EXPECT_EQ(BandwidthSendLimit(7168), 2048);
    EXPECT_EQ(BandwidthSendLimit(0), 2048);
    EXPECT_EQ(BandwidthSendLimit(25598), 2048);   // 5119.6 rounds up to 5120: 2048 either way
    EXPECT_EQ(BandwidthSendLimit(25603), 2049);   // 5120.6 -> 5121
    EXPECT_EQ(BandwidthSendLimit(-5), 2048);
}
