#include "session/handshake.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "protocol/message_kinds.h"
#include "protocol/vcr_header.h"
#include "wire/bytes.h"

namespace orb {

namespace {

bool ReadHeader(IByteChannel& ch, TVCRHeader& h) {
    uint8_t raw[TVCRHeader::kSize];
    return ch.ReadExact(raw, sizeof raw) && TVCRHeader::Decode(raw, h);
}

bool SaneBody(int32_t length) { return length >= 0 && length <= kMaxHandshakeBody; }

// What an announced length holds beyond a fixed record: read and dropped. A shorter length is
// no reason to read less.
int64_t Surplus(int64_t announced, int64_t record) { return announced > record ? announced - record : 0; }

// The start-up file lands in the program folder, beside the program and the hook library that is
// loaded from there: it may replace neither code nor one of our folders. Shared libraries and
// programs are refused by name; any existing entry that is not a plain file without execute
// rights is refused too.
bool IsCodeFileName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".so", ".exe", ".dll", ".sh"})
        if (lower.ends_with(ext)) return true;
    return lower.find(".so.") != std::string::npos;
}

bool WouldReplaceProgramParts(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) return false;
    if (!fs::is_regular_file(st)) return true;
    constexpr auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (st.permissions() & exec) != fs::perms::none;
}

}  // namespace

std::string StartupFilePath(const std::string& programDir, const std::string& name) {
    namespace fs = std::filesystem;
    // The name is relative to the program folder and may name a subfolder, with either separator.
    // Every part must be a plain name, so nothing can lead out of the folder.
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    for (const std::string& part : parts)
        if (!IsSafeBaseName(part)) return {};
    // Refused by its name before any subfolder is made for it.
    if (IsCodeFileName(parts.back())) return {};
    std::string path = programDir;
    if (!path.empty() && path.back() != '/') path += '/';
    // Subfolders are real folders of ours, never links that could point elsewhere.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path += parts[i];
        std::error_code ec;
        fs::file_status st = fs::symlink_status(path, ec);
        if (fs::exists(st)) {
            if (!fs::is_directory(st)) return {};
        } else if (!fs::create_directory(path, ec) || ec) {
            return {};
        }
        path += '/';
    }
    path += parts.back();
    if (WouldReplaceProgramParts(path)) return {};
    return path;
}

bool DiscardBytes(IByteChannel& ch, int64_t count) {
    uint8_t buf[4096];
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(count, sizeof buf));
        if (!ch.ReadExact(buf, n)) return false;
        count -= static_cast<int64_t>(n);
    }
    return true;
}

TReceiveResult ReceiveFile(IByteChannel& ch, int64_t count, const std::string& path) {
    namespace fs = std::filesystem;
    std::string tmp = path + ".part";
    std::error_code ec;
    // A file that cannot be written here is no reason to lose the connection: its bytes are still
    // read off, so the stream stays in step, and only the file is dropped.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    bool writing = static_cast<bool>(out);
    std::vector<char> buf(64 * 1024);
    int64_t left = count;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        if (!ch.ReadExact(buf.data(), n)) {
            out.close();
            if (writing) fs::remove(tmp, ec);
            return TReceiveResult::Broken;
        }
        if (writing) {
            out.write(buf.data(), static_cast<std::streamsize>(n));
            writing = static_cast<bool>(out);
        }
        left -= static_cast<int64_t>(n);
    }
    if (writing) {
        out.flush();
        writing = static_cast<bool>(out);
    }
    out.close();
    if (writing) {
        fs::rename(tmp, path, ec);
        if (!ec) return TReceiveResult::Written;
    }
    fs::remove(tmp, ec);
    return TReceiveResult::Dropped;
}

TVersionCheck CheckClientVersion(IByteChannel& ch) {
    TVersionCheck r;
    auto rec = TVersionInfo{}.Encode();
    TVCRHeader h;
    // The acknowledgement is the header alone: a length it announces is not waited for.
    if (!ch.WriteAll(rec.data(), rec.size()) || !ReadHeader(ch, h)) return r;
    r.exchanged = true;
    r.result = h.result;
    return r;
}

bool ReadUpdateOffer(IByteChannel& ch, TVersionInfo& offer) {
    std::array<uint8_t, TVersionInfo::kSize> raw;
    if (!ch.ReadExact(raw.data(), raw.size())) return false;
    offer = TVersionInfo::Decode(raw);
    return true;
}

std::string InstallerPath(const std::string& programDir, uint64_t tickMs, const TVersionInfo& offer) {
    std::string dir = programDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "Versions/" + std::to_string(tickMs) + "OrbeloBrowserSetup" + offer.SafeVersionForFileName() +
           ".exe";
}

TDownloadResult ReceiveInstaller(IByteChannel& ch, const std::string& path) {
    uint8_t raw[4];
    if (!ch.ReadExact(raw, 4)) return TDownloadResult::Failed;
    int64_t size = static_cast<int32_t>(LoadU32(raw));
    if (size == 0) return TDownloadResult::EmptyOffer;
    if (size < 0 || size > kMaxInstallerSize) return TDownloadResult::Failed;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return ReceiveFile(ch, size, path) == TReceiveResult::Written ? TDownloadResult::Received
                                                                  : TDownloadResult::Failed;
}

TLoginReply LoginUser(IByteChannel& ch, TLoginInfo& info) {
    TLoginReply r;
    TLoginRequest req;
    req.userId = 0;
    req.password = info.Password();
    req.userName = info.UserName();
    auto rec = req.Encode();
    TVCRHeader h;
    if (!ch.WriteAll(rec.data(), rec.size()) || !ReadHeader(ch, h)) return r;
    if (h.result != 0) {
        // A refusal is the header alone, whatever length it announces: nothing more is waited for.
        r.exchanged = true;
        r.result = h.result;
        return r;
    }
    if (!SaneBody(h.bodyLength)) return r;
    // A success is followed by the account whatever length the header gives; a longer body is
    // read and dropped.
    std::array<uint8_t, TLoginInfo::kSize> raw;
    if (!ch.ReadExact(raw.data(), raw.size()) || !DiscardBytes(ch, Surplus(h.bodyLength, TLoginInfo::kSize)))
        return r;
    info.Assign(raw);
    r.exchanged = true;
    r.result = 0;
    return r;
}

TStartupReply RequestStartupInfo(IByteChannel& ch, int32_t ownUserId, const std::string& programDir,
                                 TStartupInfo& info) {
    TStartupReply r;
    TVCRHeader req;
    InitVCRHeader(vkStartupInfo, ownUserId, 0, req);
    uint8_t raw[TVCRHeader::kSize];
    req.Encode(raw);
    TVCRHeader h;
    auto fail = [&](bool broken) {
        info.ClearFlags();
        r.streamBroken = broken;
        return r;
    };
    if (!ch.WriteAll(raw, sizeof raw) || !ReadHeader(ch, h)) return fail(true);
    // A refusal is the header alone, whatever length it announces.
    if (h.result != 0) return fail(false);
    if (!SaneBody(h.bodyLength)) return fail(true);
    // The record follows a success of any non-zero length; otherwise there is no information.
    if (h.bodyLength == 0) return fail(false);
    std::array<uint8_t, TStartupInfo::kSize> rec;
    if (!ch.ReadExact(rec.data(), rec.size())) return fail(true);
    TStartupInfo got;
    got.Assign(rec);
    int64_t fileSize = got.FileSize();
    // A file size out of range cannot be skipped either: the stream position is lost.
    if (fileSize < 0 || fileSize > kMaxHandshakeBody) return fail(true);
    info = got;
    if (fileSize > 0) {
        std::string path = StartupFilePath(programDir, got.FileName());
        if (path.empty()) {
            r.fileRefused = true;
            if (!DiscardBytes(ch, fileSize)) return fail(true);
        } else {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            switch (ReceiveFile(ch, fileSize, path)) {
                case TReceiveResult::Written: r.fileWritten = true; break;
                case TReceiveResult::Dropped: r.fileDropped = true; break;
                case TReceiveResult::Broken: return fail(true);
            }
        }
    }
    // The file follows the record whether or not the announced length counts it; a length beyond
    // both is read and dropped.
    if (!DiscardBytes(ch, Surplus(h.bodyLength, int64_t(TStartupInfo::kSize) + fileSize))) return fail(true);
    r.received = true;
    return r;
}

int32_t BandwidthSendLimit(int32_t connectionSpeed) {
    int64_t r = std::llround(static_cast<double>(connectionSpeed) / 5.0);
    return r >= 5120 ? static_cast<int32_t>(r - 3072) : 2048;
}

}  // namespace orb
