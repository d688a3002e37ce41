#pragma once

#include "tests/support/TemporaryFolder.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace net::testing {

// A port free for both UDP and TCP now: the server listens on both. Another process may still take
// it before the server binds, so start() tries again on a fresh port when the server exits.
inline uint16_t freeTurnPort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        int udp = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        uint16_t port = 0;
        if (bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        int tcp = socket(AF_INET, SOCK_STREAM, 0);
        bool tcpFree = port && bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(tcp);
        ::close(udp);
        if (tcpFree)
            return port;
    }
    return 0;
}

// coturn on 127.0.0.1 at a free port, in a temporary folder of its own; stopped and removed at
// the end.
struct TurnServer {
    bool start(const std::vector<std::string>& extra)
    {
        std::string folder = tests::temporaryPattern("ravelmoor-turn");
        if (!mkdtemp(folder.data()))
            return false;
        dir = folder;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (spawn(extra) && answersBinding())
                return true;
            stop();
        }
        return false;
    }
    bool spawn(const std::vector<std::string>& extra)
    {
        port = freeTurnPort();
        std::vector<std::string> args = {"turnserver", "-n", "--no-cli", "--no-tls", "--no-dtls",
                                         "-L", "127.0.0.1", "-E", "127.0.0.1", "-p", std::to_string(port),
                                         "--allow-loopback-peers", "--pidfile", dir + "/turn.pid",
                                         "--userdb", dir + "/turndb", "--log-file", dir + "/turn.log",
                                         "--no-stdout-log", "--min-port", "40000", "--max-port", "60000"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawnp(&pid, "turnserver", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            pid = -1;
        return pid > 0;
    }
    // A Binding request answered means the server listens.
    bool answersBinding()
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint8_t binding[20] = {0, 1, 0, 0, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        bool answered = false;
        for (int i = 0; i < 100 && !answered && !exited(); ++i) {
            sendto(fd, binding, sizeof binding, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd p = {fd, POLLIN, 0};
            answered = poll(&p, 1, 100) == 1;
        }
        ::close(fd);
        return answered;
    }
    std::string logTail() const
    {
        int status;
        std::string text = pid <= 0 || waitpid(pid, &status, WNOHANG) == pid ? "not running; " : "running; ";
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".log")
                continue;
            FILE* file = fopen(entry.path().c_str(), "r");
            char line[512];
            std::vector<std::string> lines;
            while (file && fgets(line, sizeof line, file))
                lines.emplace_back(line);
            if (file)
                fclose(file);
            for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
                text += lines[i];
        }
        return text;
    }
    bool exited()
    {
        int status;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }
    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status;
        for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    ~TurnServer()
    {
        stop();
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    pid_t pid = -1;
    uint16_t port = 0;
    std::string dir;
};

} // namespace net::testing
