#pragma once
// The test room server in a child process, so that its work is not counted as the client's: its
// voice port comes back through a pipe, and it runs until the parent closes the other pipe.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "roomserver/ext_voice.h"
#include "roomserver/room_handshake.h"
#include "roomserver/room_service.h"

namespace orb::bench {

struct ServerProcess {
    pid_t pid = -1;
    int stopFd = -1;
    uint16_t port = 0;

    // `setup` adds the voice accounts and floors the run needs, in the child.
    bool Start(const std::function<void(test::TVoiceExtension&)>& setup) {
        int portPipe[2], stopPipe[2];
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            test::TRoomServer server;
            auto handshake = test::InstallRoomHandshake(server);
            test::TRoomService rooms(server, handshake);
            test::TRoomExtensionContext context{server, handshake, rooms, {}};
            test::TVoiceExtension voice(context);
            server.Start();
            setup(voice);
            const uint16_t p = voice.Port();
            if (write(portPipe[1], &p, sizeof p) != ssize_t(sizeof p)) _exit(1);
            char c;
            while (read(stopPipe[0], &c, 1) > 0) {
            }
            server.Stop();
            _exit(0);
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        stopFd = stopPipe[1];
        const bool ok = read(portPipe[0], &port, sizeof port) == ssize_t(sizeof port);
        close(portPipe[0]);
        return ok;
    }
    ~ServerProcess() {
        if (stopFd >= 0) close(stopFd);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

}  // namespace orb::bench
