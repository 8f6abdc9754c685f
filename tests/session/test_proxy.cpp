#include <gtest/gtest.h>

#include <cstring>

#include "helpers.h"
#include "session/proxy.h"

using namespace orb;
using namespace orbtest;

namespace {


// Connects to the proxy, negotiates, then checks that the tunnel reaches the target server.
void ExpectTunnel(const TProxyHandler& h, uint16_t proxyPort, const std::string& host, uint16_t targetPort) {
    FdChannel ch;
    ASSERT_TRUE(ch.Connect("127.0.0.1", proxyPort));
    std::string error;
    ASSERT_TRUE(h.Negotiate(ch, host, targetPort, error)) << error;
    char greeting[6] = {};
    ASSERT_TRUE(ch.ReadExact(greeting, 5));
    EXPECT_STREQ(greeting, "HELLO");
    ASSERT_TRUE(ch.WriteAll("ping\n", 5));
    char echo[6] = {};
    ASSERT_TRUE(ch.ReadExact(echo, 5));
    EXPECT_STREQ(echo, "ping\n");
}

std::string Negotiate(const TProxyHandler& h, uint16_t proxyPort, const std::string& host, uint16_t targetPort) {
    FdChannel ch;
    if (!ch.Connect("127.0.0.1", proxyPort)) return "cannot reach proxy";
    std::string error;
    return h.Negotiate(ch, host, targetPort, error) ? std::string() : error;
}

TProxySettings Settings(int type, uint16_t port, bool auth, std::string password = kPassword) {
    TProxySettings s;
    s.enabled = true;
    s.type = type;
    s.host = "127.0.0.1";
    s.port = port;
    s.authentication = auth;
    s.userName = kUser;
    s.password = std::move(password);
    return s;
}

}  // namespace

TEST(ProxyHandler, SettingsChooseTheHandlerAndItsSocksInfo) {
    TProxySettings s = Settings(3, 1081, true);
    s.enabled = false;
    EXPECT_EQ(MakeProxyHandler(s), nullptr);

    s.enabled = true;
    s.type = 0;  // enabled without a type: a separate handler that connects directly
    auto h = MakeProxyHandler(s);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->IsHttpTunnel());
    EXPECT_FALSE(h->ConnectsToProxy());

    for (int type : {1, 2, 3}) {
        s.type = type;
        h = MakeProxyHandler(s);
        EXPECT_FALSE(h->IsHttpTunnel());
        EXPECT_EQ(int(h->socksInfo.version), type);
        EXPECT_EQ(h->socksInfo.port, 1081);
        EXPECT_EQ(h->socksInfo.authentication, TSocksAuthentication::UsernamePassword);
    }
    for (int type : {4, 7, 255}) {
        s.type = type;
        s.authentication = false;
        h = MakeProxyHandler(s);
        EXPECT_TRUE(h->IsHttpTunnel());
        EXPECT_NE(dynamic_cast<THttpProxyIOHandler*>(h.get()), nullptr);
        EXPECT_TRUE(h->ConnectsToProxy());
        EXPECT_EQ(h->socksInfo.authentication, TSocksAuthentication::None);
    }
}

TEST(HttpTunnel, RequestBytesWithAndWithoutBasicAuthentication) {
    TSocksInfo info;
    EXPECT_EQ(BuildHttpConnectRequest(info, "10.1.2.3", 9910),
              "CONNECT 10.1.2.3:9910 HTTP/1.1\r\nHost: 10.1.2.3:9910\r\n\r\n");
    info.authentication = TSocksAuthentication::UsernamePassword;
    info.userName = "Aladdin";
    info.password = "open sesame";
    EXPECT_EQ(BuildHttpConnectRequest(info, "room.example", 443),
              "CONNECT room.example:443 HTTP/1.1\r\nHost: room.example:443\r\n"
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
}

TEST(HttpTunnel, ReplyHeadIsConsumedToItsEmptyLineAndOnly2xxOpensTheTunnel) {
    TSocksInfo info;
    std::string error;
    // LF-only lines; the bytes after the head belong to the tunnel.
    ScriptedChannel ok("HTTP/1.0 200 Connection established\nProxy-agent: x\n\nDATA");
    EXPECT_TRUE(HttpProxyConnect(ok, info, "h", 1, error)) << error;
    EXPECT_EQ(ok.Left(), 4u);

    ScriptedChannel refused("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(HttpProxyConnect(refused, info, "h", 1, error));
    EXPECT_NE(error.find("403"), std::string::npos) << error;

    ScriptedChannel cut("HTTP/1.1 200 OK\r\n");
    EXPECT_FALSE(HttpProxyConnect(cut, info, "h", 1, error));
    EXPECT_EQ(error, "HTTP proxy recv error");

    ScriptedChannel garbage(std::string(20000, 'x'));
    EXPECT_FALSE(HttpProxyConnect(garbage, info, "h", 1, error));
}

TEST(Socks, RequestBytesAndBoundAddressConsumedExactly) {
    TSocksInfo info;
    info.userName = "bob";
    std::string error;
    ScriptedChannel s4(std::string("\0\x5a\0\0\0\0\0\0", 8) + "X");
    EXPECT_TRUE(NegotiateSocks4(s4, info, "192.168.1.2", 0x1234, false, error)) << error;
    EXPECT_EQ(s4.sent, std::string("\x04\x01\x12\x34\xc0\xa8\x01\x02\x00", 9));
    EXPECT_EQ(s4.Left(), 1u);

    info.authentication = TSocksAuthentication::UsernamePassword;
    ScriptedChannel s4a(std::string("\0\x5a\0\0\0\0\0\0", 8));
    EXPECT_TRUE(NegotiateSocks4(s4a, info, "room.example", 80, true, error)) << error;
    EXPECT_EQ(s4a.sent, std::string("\x04\x01\x00\x50\x00\x00\x00\x01" "bob\0room.example\0", 25));

    ScriptedChannel s4refused(std::string("\0\x5b\0\0\0\0\0\0", 8));
    EXPECT_FALSE(NegotiateSocks4(s4refused, info, "1.2.3.4", 80, false, error));

    // SOCKS 5 with a domain-name bound address: its length byte decides how much is read.
    info.password = "pw";
    ScriptedChannel s5(std::string("\x05\x02" "\x01\x00" "\x05\x00\x00\x03\x03" "abc\x00\x50", 14) + "T");
    EXPECT_TRUE(NegotiateSocks5(s5, info, "room.example", 9910, error)) << error;
    EXPECT_EQ(s5.sent, std::string("\x05\x02\x00\x02" "\x01\x03" "bob\x02" "pw"
                                   "\x05\x01\x00\x03\x0c" "room.example\x26\xb6", 31));
    EXPECT_EQ(s5.Left(), 1u);

    ScriptedChannel s5noMethod(std::string("\x05\xff", 2));
    EXPECT_FALSE(NegotiateSocks5(s5noMethod, info, "h", 1, error));
    ScriptedChannel s5badType(std::string("\x05\x00" "\x05\x00\x00\x09", 6));
    info.authentication = TSocksAuthentication::None;
    EXPECT_FALSE(NegotiateSocks5(s5badType, info, "1.2.3.4", 1, error));
}

// A proxy program per case, its configuration and logs in a folder of its own (shown when the case
// failed).
class ProxyProgram : public ::testing::Test {
protected:
    using TStart = uint16_t (*)(orb::test::TPeerProcess&, const std::string& dir, const std::string& option);
    uint16_t StartProgram(TStart start, const std::string& option) {
        dir_ = MakeTempDir();
        uint16_t port = start(proc_, dir_, option);
        EXPECT_NE(port, 0) << "the proxy did not start";
        return port;
    }
    void TearDown() override {
        proc_.Stop();
        if (HasFailure()) DumpLogs(dir_);
        RemoveDir(dir_);
    }
    std::string dir_;
    orb::test::TPeerProcess proc_;
    GreetingServer target_{"HELLO"};
};

// Dante: "none" (SOCKS 4, 4A and 5 without authentication) or "username" (SOCKS 5 with user name and
// password, checked against a passwd file of the test's own).
class Dante : public ProxyProgram {
protected:
    uint16_t Start(const std::string& method) { return StartProgram(StartDante, method); }
};

TEST_F(Dante, Socks4And4AAnd5WithoutAuthentication) {
    uint16_t port = Start("none");
    ExpectTunnel(*MakeProxyHandler(Settings(1, port, false)), port, "127.0.0.1", target_.port());
    ExpectTunnel(*MakeProxyHandler(Settings(3, port, false)), port, "127.0.0.1", target_.port());
    ExpectTunnel(*MakeProxyHandler(Settings(3, port, false)), port, "localhost", target_.port());
    // Nothing listens on the target: the proxy's refusal is a failure, not a tunnel.
    EXPECT_NE(Negotiate(*MakeProxyHandler(Settings(3, port, false)), port, "127.0.0.1", FreePort()), "");
}

TEST_F(Dante, Socks5WithUserNameAndPassword) {
    uint16_t port = Start("username");
    ExpectTunnel(*MakeProxyHandler(Settings(3, port, true)), port, "127.0.0.1", target_.port());
    EXPECT_EQ(Negotiate(*MakeProxyHandler(Settings(3, port, true, "wrong")), port, "127.0.0.1", target_.port()),
              "SOCKS5 authentication failed");
    EXPECT_EQ(Negotiate(*MakeProxyHandler(Settings(3, port, false)), port, "127.0.0.1", target_.port()),
              "SOCKS5: no acceptable authentication method");
}

TEST(Socks4A, TheProxyResolvesTheNameTheClientSends) {
    Socks4AProxy proxy;
    GreetingServer target("HELLO");
    ExpectTunnel(*MakeProxyHandler(Settings(2, proxy.port(), true)), proxy.port(), "localhost", target.port());
    EXPECT_EQ(proxy.lastHost(), "localhost");
    EXPECT_EQ(proxy.lastUser(), kUser);
}

class TinyProxy : public ProxyProgram {
protected:
    uint16_t Start(const std::string& extra) { return StartProgram(StartTinyproxy, extra); }
};

TEST_F(TinyProxy, ConnectTunnelWithoutAuthentication) {
    uint16_t port = Start("");
    ExpectTunnel(*MakeProxyHandler(Settings(4, port, false)), port, "127.0.0.1", target_.port());
}

TEST_F(TinyProxy, ConnectTunnelWithBasicAuthenticationAndItsRefusal) {
    uint16_t port = Start(std::string("BasicAuth ") + kUser + " " + kPassword + "\n");
    ExpectTunnel(*MakeProxyHandler(Settings(4, port, true)), port, "127.0.0.1", target_.port());
    std::string err = Negotiate(*MakeProxyHandler(Settings(4, port, false)), port, "127.0.0.1", target_.port());
    EXPECT_NE(err.find("407"), std::string::npos) << err;
    err = Negotiate(*MakeProxyHandler(Settings(4, port, true, "wrong")), port, "127.0.0.1", target_.port());
    EXPECT_NE(err.find("401"), std::string::npos) << err;
}

TEST_F(TinyProxy, ForbiddenTunnelIsAConnectionFailureWithTheProxyStatus) {
    uint16_t port = Start("ConnectPort 1\n");
    std::string err = Negotiate(*MakeProxyHandler(Settings(4, port, false)), port, "127.0.0.1", target_.port());
    EXPECT_NE(err.find("403"), std::string::npos) << err;
    EXPECT_EQ(target_.accepted(), 0);
}
