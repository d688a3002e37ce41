#pragma once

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

inline uint16_t freeTurnPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// coturn on 127.0.0.1 at a free port, in a temporary folder of its own; stopped and removed at
// the end.
struct TurnServer {
    bool start(const std::vector<std::string>& extra)
    {
        char folder[] = "/tmp/ravelmoor-turn-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        dir = folder;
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
        if (spawned != 0) {
            pid = -1;
            return false;
        }
        return answersBinding();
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
        for (int i = 0; i < 100 && !answered; ++i) {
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
        std::string text = pid > 0 && waitpid(pid, &status, WNOHANG) == pid ? "exited; " : "running; ";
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
    ~TurnServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                usleep(100000);
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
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
