// Shared routines: addresses, the HTTP probe, time texts, poll answers, scrambling, the quadrant
// grid, pictures, folders and the shell registration.

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "registry/registry.h"
#include "test_support.h"
#include "util/answers.h"
#include "util/folders.h"
#include "util/images.h"
#include "util/quadrant.h"
#include "util/scramble.h"
#include "util/shell_types.h"
#include "util/time_text.h"
#include "util/url.h"

namespace fs = std::filesystem;
using namespace orb;
using orb::test::EnvVar;
using orb::test::ReadFile;
using orb::test::TempDir;
using orb::test::WriteFile;

TEST(Url, HostAndPortParts) {
    EXPECT_EQ(PortFromURL("http://room.example.org:9910"), 9910);
    EXPECT_EQ(PortFromURL("room.example.org"), -1);
    EXPECT_EQ(PortFromURL("room.example.org:80/path"), -1);
    EXPECT_EQ(PortFromURL("  room.example.org:443  "), 443);
    EXPECT_EQ(PortFromURL("room.example.org:"), -1);
    EXPECT_EQ(PortFromURL("room.example.org:70000"), -1);
    EXPECT_EQ(PortFromURL("room.example.org:-5"), -1);
    EXPECT_EQ(HostFromURL("  http://room.example.org:9910  "), "room.example.org");
    EXPECT_EQ(HostFromURL("room.example.org"), "room.example.org");
    EXPECT_EQ(HostFromURL(" 10.0.0.5 :1080"), "10.0.0.5");
}

TEST(Url, LowerCasesOnlySchemeAndHost) {
    EXPECT_EQ(LowerSchemeAndHost("HTTP://Rec.Example.ORG:8080/Sessions/Class1.OB6?Key=AbC#Top"),
              "http://rec.example.org:8080/Sessions/Class1.OB6?Key=AbC#Top");
    EXPECT_EQ(LowerSchemeAndHost("http://User:PassWord@Host.Example/Path"), "http://User:PassWord@host.example/Path");
    EXPECT_EQ(LowerSchemeAndHost("Host.Example/Some/Path"), "host.example/Some/Path");
    EXPECT_EQ(LowerSchemeAndHost("HTTPS://HOST"), "https://host");
    EXPECT_EQ(LowerSchemeAndHost(""), "");
}

TEST(Url, StatusCodeFromALocalServer) {
    TempDir dir;
    WriteFile(dir.path() / "www" / "session.ob6", "recorded");
    orb::test::HttpServer server(dir.path() / "www");
    ASSERT_GT(server.port(), 0);
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(GetURLStatusCode(base + "/session.ob6"), 200);
    EXPECT_EQ(GetURLStatusCode(base + "/missing.ob6"), 404);
    EXPECT_EQ(GetURLStatusCode("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/session.ob6"), 200);
    // No response at all: refused connection, another scheme, nonsense.
    EXPECT_EQ(GetURLStatusCode("http://127.0.0.1:" + std::to_string(orb::test::UnusedPort()) + "/x", 5), -1);
    EXPECT_EQ(GetURLStatusCode("file:///etc/hostname"), -1);
    EXPECT_EQ(GetURLStatusCode("not a url"), -1);
}

TEST(TimeText, MinutesAndMilliseconds) {
    EXPECT_EQ(MinutesToHourMin(65), "1:05");
    EXPECT_EQ(MinutesToHourMin(0), "0:00");
    EXPECT_EQ(MinutesToHourMin(307), "5:07");
    EXPECT_EQ(MinutesToHourMin(6000), "100:00");
    EXPECT_EQ(MinutesToHourMin(-3), "0:00");
    EXPECT_EQ(MillisecondsToTimeText(((1 * 60 + 2) * 60 + 3) * 1000 + 4), "1:02:03");
    EXPECT_EQ(MillisecondsToTimeText(999), "0:00:00");
    EXPECT_EQ(MillisecondsToTimeText(int64_t(125) * 3600 * 1000 + 59 * 1000), "125:00:59");
    EXPECT_EQ(MillisecondsToTimeText(-1), "0:00:00");
}

TEST(TimeText, TimeZones) {
    EXPECT_DOUBLE_EQ(ShiftTimeZone(40000.5, 60, 0), 40000.5 - 1.0 / 24);
    EXPECT_DOUBLE_EQ(ShiftTimeZone(40000.5, -120, 60), 40000.5 + 3.0 / 24);
    {
        EnvVar tz("TZ", "UTC0");
        tzset();
        EXPECT_EQ(GetTimeZoneBias(), 0);
    }
    {
        EnvVar tz("TZ", "EST5");
        tzset();
        EXPECT_EQ(GetTimeZoneBias(), 300);
    }
    {
        EnvVar tz("TZ", "XYZ-5:30");
        tzset();
        EXPECT_EQ(GetTimeZoneBias(), -330);
    }
    tzset();
    double expected = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(NowUTC(), expected, 2.0 / 86400);
}

TEST(Answers, MaskAndIndex) {
    using V = std::vector<std::string>;
    EXPECT_EQ(AnswerMaskToList(1u << 25), V{"Yes"});
    EXPECT_EQ(AnswerMaskToList(0), V{});
    EXPECT_EQ(AnswerMaskToList(1u), V{"Wrong"});
    EXPECT_EQ(AnswerMaskToList((1u << 24) | (1u << 10) | (1u << 9) | (1u << 4)), (V{"No", "10", "A", "F"}));
    // Bits above 25, negative masks included, carry nothing and shift nothing.
    EXPECT_EQ(AnswerMaskToList(0xFC000000u), V{});
    EXPECT_EQ(AnswerMaskToList(0x80000000u | (1u << 25)), V{"Yes"});
    EXPECT_EQ(AnswerMaskToList(static_cast<uint32_t>(-1)).size(), 26u);
    EXPECT_EQ(AnswerMaskToList(static_cast<uint32_t>(-1)).front(), "Yes");
    EXPECT_EQ(AnswerMaskToList(static_cast<uint32_t>(-1)).back(), "Wrong");
    for (int k = 1; k <= 26; ++k) {
        EXPECT_EQ(AnswerMaskToList(AnswerBit(k)), V{AnswerText(k)});
        EXPECT_EQ(AnswerIndex(AnswerText(k)), k);
    }
    EXPECT_EQ(AnswerBit(0), 0u);
    EXPECT_EQ(AnswerBit(27), 0u);
    EXPECT_EQ(AnswerIndex(" may BE "), 6);
    EXPECT_EQ(AnswerIndex("NOT SURE"), 5);
    EXPECT_EQ(AnswerIndex("10"), 16);
    EXPECT_EQ(AnswerIndex("maybe"), 0);
    EXPECT_EQ(AnswerIndex(""), 0);
    EXPECT_EQ(AnswerText(0), "");
    EXPECT_EQ(AnswerText(27), "");
    EXPECT_EQ(AnswerText(-100), "");

    EXPECT_EQ(Int64ToBinStr(0), "");
    EXPECT_EQ(Int64ToBinStr(5), "101");
    EXPECT_EQ(BinStrToInt64("101"), 5);
    EXPECT_EQ(BinStrToInt64(""), 0);
    // The check boxes' digits, option 1 first, give the mask.
    EXPECT_EQ(BinStrToInt64("10000000000000000000000001"), (1 << 25) | 1);
    EXPECT_EQ(BinStrToInt64(std::string(70, '1')), -1);  // wraps instead of overflowing
}

TEST(Scramble, RoundTripsEveryText) {
    const std::vector<std::string> texts = {
        "", "a", "secret", "pass word with blanks", "Пароль-секрет", "密码🔑 and emoji 🎓",
        "Ünïcödé ÄÖÜß", std::string(1, '\x01'), std::string(1000, 'x'), std::string(300, 'Z') + "Ω",
    };
    for (const auto& t : texts) {
        std::string s = ScrambleText(t);
        EXPECT_EQ(UnscrambleText(s), t);
        EXPECT_EQ(s.find('\0'), std::string::npos);
        if (t.size() > 3) {
            EXPECT_NE(s, t);
        }
    }
    // Every character at every position of texts of several lengths, so every key entry is met.
    for (size_t len : {1u, 7u, 50u, 129u, 300u}) {
        for (uint32_t cp : {1u, 0x7Fu, 0x80u, 0xFFu, 0x100u, 0xD7FFu, 0xE000u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
            std::string t;
            for (size_t i = 0; i < len; ++i) {
                // UTF-8 of cp
                if (cp < 0x80) t += static_cast<char>(cp);
                else if (cp < 0x800) t += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
                else if (cp < 0x10000)
                    t += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
                else
                    t += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
            }
            std::string s = ScrambleText(t);
            ASSERT_EQ(UnscrambleText(s), t) << "cp " << cp << " len " << len;
            ASSERT_EQ(s.find('\0'), std::string::npos);
            // The scrambled form is itself well-formed: scrambling it again and back changes nothing.
            ASSERT_EQ(UnscrambleText(ScrambleText(s)), s);
        }
    }
}

TEST(Scramble, KeepsTheStoredFormOfLatinTexts) {
    // Values already in users' settings: each character moved by its key entry, modulo 256, as the
    // key table has always had it (worked out apart from the code).
    EXPECT_EQ(ScrambleText("secret"), "\xc3\xac\xc3\xa2" "5i6" "\xc3\x9d");
    EXPECT_EQ(UnscrambleText("\xc3\xac\xc3\xa2" "5i6" "\xc3\x9d"), "secret");
    EXPECT_EQ(ScrambleText("a"), "\xc2\xa4");
    EXPECT_EQ(ScrambleText("Zo\xc3\xab"), "2\x0c\xc3\x81");  // "Zoë": Latin-1 letters keep the form
    EXPECT_EQ(UnscrambleText("g2\xc3\x9c\xc2\xa5\xc2\xa9" "0S\xc3\x99;"), "pass word");
    // Past 127 characters the key index wraps round the table instead of running off its end.
    EXPECT_EQ(ScrambleText(std::string(200, 'a')).substr(0, 16), "\t\xc3\x91\xc2\x8b\xc3\x8b\xc3\x99\xc2\xb2\xc2\x96 \x08&");

    // Texts the character form cannot hold take the byte form, all of U+0100..U+01FF.
    // "½" alone would scramble to character 0 and cut the stored string short.
    EXPECT_EQ(ScrambleText("\xc2\xbd"), "\xc4\x96\xc6\x95");
    EXPECT_EQ(UnscrambleText("\xc4\x96\xc6\x95"), "\xc2\xbd");
    // Characters above U+00FF would lose their high bits.
    EXPECT_EQ(ScrambleText("\xd0\x9f\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"),  // "Пароль"
              "\xc4\x82\xc4\xa8\xc6\x89\xc6\x94\xc4\xb8\xc5\x97\xc5\xad\xc4\xbf\xc4\x92\xc7\x95\xc7\x8a\xc4\xa0");
    // Bytes that are not UTF-8 still come back.
    const std::string raw = std::string("a\xff\xc3") + '\0' + "b";
    EXPECT_EQ(UnscrambleText(ScrambleText(raw)), raw);
    EXPECT_EQ(ScrambleText(raw).find('\0'), std::string::npos);
}

namespace {
struct RecordedLine {
    int x0, y0, x1, y1;
    uint32_t colour;
    bool operator==(const RecordedLine&) const = default;
};
struct RecordingCanvas : ILineCanvas {
    std::vector<RecordedLine> lines;
    void Line(int x0, int y0, int x1, int y1, uint32_t colour, int width) override {
        EXPECT_EQ(width, 1);
        lines.push_back({x0, y0, x1, y1, colour});
    }
};
}  // namespace

TEST(Quadrant, AxesAndGrid) {
    const uint32_t M = 128, B = 0xFF0000, S = 0xC0C0C0;
    RecordingCanvas c1;
    DrawQuadrantGrid(c1, 100, 100, 50, 20, 1, 45);
    EXPECT_EQ(c1.lines, (std::vector<RecordedLine>{
                            {100, 100, 150, 100, M}, {100, 100, 100, 55, B},
                            {120, 100, 120, 55, S}, {140, 100, 140, 55, S},
                            {100, 80, 150, 80, S}, {100, 60, 150, 60, S}}));
    RecordingCanvas c3;
    DrawQuadrantGrid(c3, 100, 100, 40, 20, 3, 40);  // 40 is not strictly inside 40
    EXPECT_EQ(c3.lines, (std::vector<RecordedLine>{
                            {100, 100, 60, 100, M}, {100, 100, 100, 140, B},
                            {80, 100, 80, 140, S}, {100, 120, 60, 120, S}}));
    RecordingCanvas all;
    DrawQuadrantGrid(all, 0, 0, 10, 0, 0, 10);
    EXPECT_EQ(all.lines, (std::vector<RecordedLine>{
                             {0, 0, 10, 0, M}, {0, 0, 0, -10, B},     // 1
                             {0, 0, -10, 0, M}, {0, 0, 0, -10, B},    // 2
                             {0, 0, -10, 0, M}, {0, 0, 0, 10, B},     // 3
                             {0, 0, 10, 0, M}, {0, 0, 0, 10, B}}));   // 4
    RecordingCanvas none;
    DrawQuadrantGrid(none, 0, 0, 10, 2, 5, 10);
    DrawQuadrantGrid(none, 0, 0, 10, 2, -1, 10);
    EXPECT_TRUE(none.lines.empty());
}

namespace {
std::vector<uint8_t> MakePng(int w, int h, const std::vector<uint8_t>& rgba) {
    png_image img {};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_get_memory_size(img, size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}
}  // namespace

TEST(Images, JpegAndPngConversions) {
    Bitmap bmp;
    bmp.width = 64;
    bmp.height = 48;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) bmp.rgb.insert(bmp.rgb.end(), {uint8_t(x * 4), uint8_t(y * 5), 128});
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(BitmapToJpeg(bmp, 90, jpeg));
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Bitmap back;
    ASSERT_TRUE(JpegToBitmap(jpeg.data(), jpeg.size(), back));
    ASSERT_EQ(back.width, 64);
    ASSERT_EQ(back.height, 48);
    long diff = 0;
    for (size_t i = 0; i < bmp.rgb.size(); ++i) diff += std::abs(int(bmp.rgb[i]) - int(back.rgb[i]));
    EXPECT_LT(diff / static_cast<long>(bmp.rgb.size()), 4);

    // Higher quality, larger file; quality is clamped rather than refused.
    std::vector<uint8_t> low, clamped;
    ASSERT_TRUE(BitmapToJpeg(bmp, 10, low));
    EXPECT_LT(low.size(), jpeg.size());
    EXPECT_TRUE(BitmapToJpeg(bmp, 500, clamped));

    // Failures leave nothing behind.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
    back.width = 7;
    EXPECT_FALSE(JpegToBitmap(junk, sizeof junk, back));
    EXPECT_FALSE(back.Valid());
    EXPECT_EQ(back.width, 0);
    EXPECT_FALSE(JpegToBitmap(nullptr, 0, back));
    Bitmap bad;
    bad.width = 10;
    bad.height = 10;  // no pixels
    EXPECT_FALSE(BitmapToJpeg(bad, 80, jpeg));
    EXPECT_TRUE(jpeg.empty());

    // PNG: transparency comes out white; PNG to JPEG keeps the size.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 10, 20, 30, 255};
    auto png = MakePng(2, 2, rgba);
    Bitmap fromPng;
    ASSERT_TRUE(PngToBitmap(png.data(), png.size(), fromPng));
    EXPECT_EQ(fromPng.rgb, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 0, 255, 0, 10, 20, 30}));
    std::vector<uint8_t> pngJpeg;
    ASSERT_TRUE(PngToJpeg(png.data(), png.size(), pngJpeg));
    Bitmap pj;
    ASSERT_TRUE(JpegToBitmap(pngJpeg.data(), pngJpeg.size(), pj));
    EXPECT_EQ(pj.width, 2);
    EXPECT_FALSE(PngToJpeg(png.data(), png.size() / 2, pngJpeg));
    EXPECT_TRUE(pngJpeg.empty());

    // Oversized pictures are refused before their pixels are allocated.
    auto wide = MakePng(kMaxPictureSide + 1, 1, std::vector<uint8_t>((kMaxPictureSide + 1) * 4, 0));
    EXPECT_FALSE(PngToBitmap(wide.data(), wide.size(), fromPng));
}

TEST(Folders, DeleteFolderStaysInside) {
    TempDir dir;
    fs::path outside = dir.path() / "outside";
    WriteFile(outside / "keep.txt", "keep");
    fs::path tmp = dir.path() / "tmp";
    WriteFile(tmp / "a.jpg", "x");
    WriteFile(tmp / "sub" / "b.jpg", "y");
    fs::create_directory_symlink(outside, tmp / "link-to-outside");
    fs::create_symlink(outside / "keep.txt", tmp / "link-to-file");

    EXPECT_TRUE(DeleteFolder(tmp.string() + "/"));
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
    EXPECT_FALSE(DeleteFolder(tmp.string()));  // already gone

    // A folder that is a link: the link goes, what it names stays.
    fs::create_directory_symlink(outside, dir.path() / "alias");
    EXPECT_TRUE(DeleteFolder((dir.path() / "alias").string()));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");

    for (const char* refused : {"/", "//", "/tmp", "/tmp/", "/home", "relative/folder", "", "/tmp/../"})
        EXPECT_FALSE(DeleteFolder(refused)) << refused;
    {
        EnvVar home("HOME", outside.c_str());
        EXPECT_FALSE(DeleteFolder(outside.string()));
    }
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(Folders, DeleteFolderFilesStopsAtFirstFailureAndSkipsTheRest) {
    TempDir dir;
    fs::path f = dir.path() / "f";
    WriteFile(f / "one", "1");
    WriteFile(f / "two", "2");
    EXPECT_TRUE(DeleteFolderFiles(f.string() + "/"));
    EXPECT_FALSE(fs::exists(f));  // emptied, then removed
    EXPECT_FALSE(DeleteFolderFiles(f.string() + "/"));

    WriteFile(f / "plain", "p");
    WriteFile(f / "readonly", "r");
    fs::permissions(f / "readonly", fs::perms::owner_read);
    WriteFile(f / "sub" / "inner", "i");
    fs::create_symlink(dir.path() / "elsewhere", f / "link");
    EXPECT_TRUE(DeleteFolderFiles(f.string() + "/"));
    EXPECT_FALSE(fs::exists(f / "plain"));
    EXPECT_TRUE(fs::exists(f / "readonly"));
    EXPECT_TRUE(fs::exists(f / "sub" / "inner"));
    EXPECT_TRUE(fs::is_symlink(f / "link"));
}

TEST(Folders, PrivateTemporaryFolder) {
    TempDir dir;
    fs::path run = dir.path() / "run";
    fs::create_directory(run);
    {
        EnvVar r("XDG_RUNTIME_DIR", run.c_str());
        auto t = ProgramTempFolder();
        ASSERT_TRUE(t);
        EXPECT_EQ(*t, (run / "orbelo-live6").string() + "/");
        struct stat st {};
        ASSERT_EQ(::stat(t->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Emptying it the way shut-down does leaves a fresh private folder.
        WriteFile(fs::path(*t) / "tmp1.jpg", "x");
        EXPECT_TRUE(DeleteFolder(*t));
        EXPECT_EQ(ProgramTempFolder(), t);
        EXPECT_TRUE(fs::is_empty(*t));
    }
    {
        // A planted link is not used; the cache folder is taken instead.
        fs::create_directory(dir.path() / "planted");
        fs::path run2 = dir.path() / "run2";
        fs::create_directory(run2);
        fs::create_directory_symlink(dir.path() / "planted", run2 / "orbelo-live6");
        EnvVar r("XDG_RUNTIME_DIR", run2.c_str());
        EnvVar c("XDG_CACHE_HOME", (dir.path() / "cache").c_str());
        auto t = ProgramTempFolder();
        ASSERT_TRUE(t);
        EXPECT_EQ(*t, (dir.path() / "cache" / "orbelo-live6" / "tmp").string() + "/");
    }
    {
        EnvVar r("XDG_RUNTIME_DIR", nullptr);
        EnvVar c("XDG_CACHE_HOME", (dir.path() / "cache2").c_str());
        auto t = ProgramTempFolder();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->rfind((dir.path() / "cache2").string(), 0), 0u);
    }
}

TEST(Folders, VersionFile) {
    TempDir dir;
    EXPECT_TRUE(WriteVersionFile(dir.path().string() + "/"));
    EXPECT_EQ(ReadFile(dir.path() / "Version6.ini"), "[ProductVersion]\nVersion=6.2\nReleased=Mar-01-2009\n");
    EXPECT_FALSE(WriteVersionFile((dir.path() / "missing").string() + "/"));
}

class ShellTypes : public ::testing::Test {
protected:
    void SetUp() override { reg::Registry::Default().Reconfigure({dir.path() / "reg-user", dir.path() / "reg-machine"}); }
    TempDir dir;
    EnvVar data{"XDG_DATA_HOME", (dir.path() / "data").c_str()};
    EnvVar config{"XDG_CONFIG_HOME", (dir.path() / "config").c_str()};
    EnvVar dataDirs{"XDG_DATA_DIRS", (dir.path() / "system").c_str()};
};

TEST_F(ShellTypes, RegistersClassesAndDesktopFiles) {
    WriteFile(dir.path() / "config" / "mimeapps.list",
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "x-scheme-handler/orb6join=old.desktop;\nimage/png=viewer.desktop;\n");
    const std::string program = "/opt/orbelo live/orbelo";
    ASSERT_TRUE(RegisterShellTypes(program, " ob6 ", "Orbelo Live 6 Recorded Session", program + ",0"));

    using namespace reg;
    auto str = [](const char* key, const char* name) {
        Key k = OpenKey(HKEY_CLASSES_ROOT, key);
        return k ? k.ReadString(name).value_or("<no value>") : std::string("<no key>");
    };
    EXPECT_EQ(str(".ob6", ""), "ob6file");
    EXPECT_EQ(str(".ob6", "Content Type"), "application/x-ob6session");
    EXPECT_EQ(str("Mime\\Database\\Content Type\\application/x-ob6session", "Extension"), ".ob6");
    EXPECT_EQ(str("ob6file", ""), "Orbelo Live 6 Recorded Session");
    EXPECT_EQ(str("ob6file\\Shell\\Open", ""), "&Play Session");
    EXPECT_EQ(str("ob6file\\Shell\\Open\\command", ""), program + " \"%1\"");
    EXPECT_EQ(str("ob6file\\DefaultIcon", ""), program + ",0");
    EXPECT_EQ(str("ORB6JOIN", ""), "URL:Join Orbelo Live 6 Session");
    EXPECT_EQ(str("ORB6PLAY", ""), "URL:Play Orbelo Live 6 Stream");
    EXPECT_EQ(str("ORB6URL", ""), "URL:Play Orbelo Live 6 Stream");
    EXPECT_EQ(str("ob6", ""), "URL:Orbelo Live 6 Protocol");
    EXPECT_EQ(str("ob6", "URL Protocol"), "");
    EXPECT_EQ(str("ORB6URL\\Shell\\Open\\command", ""), program + " \"%1\"");
    // The command does not start with a quote, so it is the whole command.
    EXPECT_EQ(GetShellOpenCommand(".ob6"), program + " \"%1\"");

    std::string desktop = ReadFile(dir.path() / "data" / "applications" / "orbelo-live6.desktop");
    EXPECT_NE(desktop.find("Exec=\"/opt/orbelo live/orbelo\" %u\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-ob6session;x-scheme-handler/orb6join;x-scheme-handler/orb6play;"
                           "x-scheme-handler/orb6url;x-scheme-handler/ob6;\n"),
              std::string::npos)
        << desktop;
    std::string xml = ReadFile(dir.path() / "data" / "mime" / "packages" / "orbelo-live6-ob6.xml");
    EXPECT_NE(xml.find("<mime-type type=\"application/x-ob6session\">"), std::string::npos);
    EXPECT_NE(xml.find("<glob pattern=\"*.ob6\"/>"), std::string::npos);
    std::string apps = ReadFile(dir.path() / "config" / "mimeapps.list");
    EXPECT_NE(apps.find("text/plain=editor.desktop;"), std::string::npos);
    EXPECT_NE(apps.find("image/png=viewer.desktop;"), std::string::npos);
    EXPECT_NE(apps.find("x-scheme-handler/orb6join=orbelo-live6.desktop;"), std::string::npos);
    EXPECT_EQ(apps.find("old.desktop"), std::string::npos);
    EXPECT_NE(apps.find("x-scheme-handler/ob6=orbelo-live6.desktop;"), std::string::npos);
    EXPECT_NE(apps.find("application/x-ob6session=orbelo-live6.desktop;"), std::string::npos);
    // Registering again changes nothing.
    ASSERT_TRUE(RegisterShellTypes(program, ".ob6", "Orbelo Live 6 Recorded Session", program + ",0"));
    EXPECT_EQ(ReadFile(dir.path() / "config" / "mimeapps.list"), apps);

    EXPECT_FALSE(RegisterShellTypes(program, "  ", "x", "y"));
    EXPECT_FALSE(RegisterShellTypes(program, ".", "x", "y"));
}

// The user's MIME database is rebuilt only when our definition changed (or was never built): not
// at every start. A stand-in for update-mime-database on the PATH records each run.
TEST_F(ShellTypes, MimeDatabaseIsUpdatedOnlyWhenTheDefinitionChanged) {
    const auto bin = dir.path() / "bin";
    const auto log = dir.path() / "mime-runs.log";
    WriteFile(bin / "update-mime-database",
              "#!/bin/sh\necho \"$1\" >> '" + log.string() + "'\n: > \"$1/globs2\"\n");
    ::chmod((bin / "update-mime-database").c_str(), 0755);
    EnvVar path{"PATH", (bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str()};
    auto runs = [&] {
        std::istringstream in(ReadFile(log));
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            EXPECT_EQ(line, (dir.path() / "data" / "mime").string());
            ++n;
        }
        return n;
    };
    const std::string program = "/opt/orbelo/orbelo";
    const struct {
        const char* description;
        int runsAfter;
    } starts[] = {{"Recorded Session", 1}, {"Recorded Session", 1}, {"Recorded Session", 1}, {"Recorded Lesson", 2}};
    for (const auto& start : starts) {
        ASSERT_TRUE(RegisterShellTypes(program, ".ob6", start.description, program + ",0"));
        EXPECT_EQ(runs(), start.runsAfter) << start.description;
    }
}

TEST_F(ShellTypes, OpenCommandOfOtherFileTypes) {
    // A class written with a quoted program path gives the path between the quotes.
    reg::CreateKey(reg::HKEY_CLASSES_ROOT, ".doc").WriteString("", "Word.Document");
    reg::CreateKey(reg::HKEY_CLASSES_ROOT, "Word.Document\\Shell\\Open\\Command")
        .WriteString("", "\"/opt/office/writer\" --view \"%1\"");
    EXPECT_EQ(GetShellOpenCommand(".doc"), "/opt/office/writer");
    EXPECT_EQ(GetShellOpenCommand("doc"), "/opt/office/writer");
    // From the desktop's database: extension, MIME type, default application, its Exec line.
    WriteFile(dir.path() / "system" / "mime" / "globs2", "# comment\n50:application/pdf:*.pdf\n40:text/x-other:*.pdf\n");
    WriteFile(dir.path() / "system" / "applications" / "mimeinfo.cache", "[MIME Cache]\napplication/pdf=gone.desktop;reader.desktop;\n");
    WriteFile(dir.path() / "system" / "applications" / "reader.desktop",
              "[Desktop Entry]\nName=Reader\nExec=\"/usr/bin/pdf reader\" %f\n[Desktop Action x]\nExec=other\n");
    EXPECT_EQ(GetShellOpenCommand(".PDF"), "/usr/bin/pdf reader");
    WriteFile(dir.path() / "system" / "applications" / "pick.desktop", "[Desktop Entry]\nExec=picker --open %U\n");
    WriteFile(dir.path() / "config" / "mimeapps.list", "[Default Applications]\napplication/pdf=pick.desktop\n");
    EXPECT_EQ(GetShellOpenCommand(".pdf"), "picker");
    EXPECT_EQ(GetShellOpenCommand(".unknownext"), "");
    EXPECT_EQ(GetShellOpenCommand(""), "");
}
