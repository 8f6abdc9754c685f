#pragma once
// The exchanges on a fresh room connection before the receive thread exists: the version check
// (with the client update download), the login, and the start-up information. Each reads its
// reply itself: the fixed records a success carries whatever length its header announces, and a
// longer announced body is read and dropped, so a long reply never shifts the stream. A refusal is
// the header alone, as the version acknowledgement is.

#include <cstdint>
#include <functional>
#include <string>

#include "session/proxy.h"
#include "session/session_records.h"

namespace orb {

// Upper bound of a handshake reply body and of the start-up file; more is not a sane reply.
constexpr int64_t kMaxHandshakeBody = 64 * 1024 * 1024;
// Upper bound of a client installer.
constexpr int64_t kMaxInstallerSize = 512LL * 1024 * 1024;

// Reads and drops count bytes (the rest of a reply the client does not use).
bool DiscardBytes(IByteChannel& ch, int64_t count);
enum class TReceiveResult {
    Written,  // the file is in place
    Dropped,  // the bytes were read off but could not be saved: no file, the stream is in step
    Broken,   // the connection failed before count bytes came: no file
};
// Copies exactly count bytes from the connection into a new file at path (written under a
// temporary name and renamed). Whatever happens to the file, all count bytes are read.
TReceiveResult ReceiveFile(IByteChannel& ch, int64_t count, const std::string& path);

struct TVersionCheck {
    bool exchanged = false;  // the record went out and a reply header came back
    uint16_t result = 0;     // the reply's result code: non-zero offers an update
};
// Sends this client's TVersionInfo and reads the reply header, which is the whole acknowledgement;
// on an offer the offer record follows (ReadUpdateOffer).
TVersionCheck CheckClientVersion(IByteChannel& ch);
// The 32-byte record naming the offered version. False when it cannot be read.
bool ReadUpdateOffer(IByteChannel& ch, TVersionInfo& offer);

// The installer's path: <programDir>/Versions/<tick>OrbeloBrowserSetup<version>.exe, with the
// offer's version only when it is safe inside a file name.
std::string InstallerPath(const std::string& programDir, uint64_t tickMs, const TVersionInfo& offer);

enum class TDownloadResult { Received, EmptyOffer, Failed };
// Reads the i32 installer size and exactly that many bytes into path. An installer of size 0, a
// size out of range, or a broken read leave no file.
TDownloadResult ReceiveInstaller(IByteChannel& ch, const std::string& path);

struct TLoginReply {
    bool exchanged = false;
    uint16_t result = 0;  // 0: the login info has been replaced by the server's
};
// Sends the TLoginRequest (user id 0, the info's password and user name) and reads the reply. On 0
// the 1119-byte account that follows replaces info, whatever length the header gives; a refusal is
// the header alone.
TLoginReply LoginUser(IByteChannel& ch, TLoginInfo& info);

struct TStartupReply {
    bool received = false;      // the record arrived (and its file, if any, was handled)
    bool fileWritten = false;
    bool fileRefused = false;   // the name leaves the program folder, or the file would replace code
                                // or a folder of ours: the bytes were dropped
    bool fileDropped = false;   // the file could not be written there (a folder we may not write):
                                // its bytes were read off and dropped
    bool streamBroken = false;  // the connection can no longer be used for framed traffic
};
// Where the start-up file named name goes: programDir joined with the name, whose parts ('/' or
// '\\' between them) must each be a plain name; missing subfolders are made. Empty when the name
// would lead out of the folder, through a link, or onto code or a folder of ours.
std::string StartupFilePath(const std::string& programDir, const std::string& name);

// Kind 92 with the own id and room 0, written directly to the connection. A success with a body
// brings the record into info and its file, if any, into the program folder (StartupFilePath).
// A refusal is the header alone. A failed request clears the valid and welcome flags.
TStartupReply RequestStartupInfo(IByteChannel& ch, int32_t ownUserId, const std::string& programDir,
                                 TStartupInfo& info);

// The uplink limit for a connection speed: speed / 5 to the nearest integer, less 3072 when that is
// at least 5120, otherwise 2048.
int32_t BandwidthSendLimit(int32_t connectionSpeed);

}  // namespace orb
