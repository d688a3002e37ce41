#include "platform/host/testing/LoopbackSocat.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform::host::testing {

namespace {

// The port in socat's "listening on AF=2 127.0.0.1:PORT" line, 0 while there is none.
uint16_t listeningPort(const std::string& log)
{
    FILE* file = std::fopen(log.c_str(), "r");
    if (!file)
        return 0;
    char line[512];
    unsigned port = 0;
    while (!port && std::fgets(line, sizeof line, file)) {
        if (!std::strstr(line, "listening on"))
            continue;
        if (const char* colon = std::strrchr(line, ':'))
            port = unsigned(std::strtoul(colon + 1, nullptr, 10));
    }
    std::fclose(file);
    return uint16_t(port);
}

} // namespace

std::vector<std::string> LoopbackSocat::echo()
{
    return {"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "EXEC:cat"};
}

std::unique_ptr<LoopbackSocat> LoopbackSocat::serving(const std::string& shellScript)
{
    char pattern[] = "/tmp/ravelmoor-peer-XXXXXX";
    const int file = mkstemp(pattern);
    if (file == -1)
        return std::make_unique<LoopbackSocat>(std::vector<std::string> {});
    const bool written = ::write(file, shellScript.data(), shellScript.size()) == ssize_t(shellScript.size());
    ::close(file);
    auto peer = std::make_unique<LoopbackSocat>(written ? std::vector<std::string> {"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork",
                                                                      std::string("EXEC:sh ") + pattern}
                                           : std::vector<std::string> {});
    peer->script_ = pattern;
    return peer;
}

LoopbackSocat::LoopbackSocat(std::vector<std::string> addresses, bool listens)
{
    if (addresses.empty())
        return;
    char pattern[] = "/tmp/ravelmoor-socat-XXXXXX";
    const int file = mkstemp(pattern);
    if (file == -1)
        return;
    ::close(file);
    log_ = pattern;
    std::vector<std::string> words = {"socat", "-d", "-d", "-lf", log_};
    words.insert(words.end(), addresses.begin(), addresses.end());
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    // A group of its own, so the stop also ends the children it forked for connections.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // Its log is the file; a connection's child that outlived the test must not hold the test's
    // output open, or the test runner waits on it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    const bool spawned = posix_spawnp(&pid_, "socat", &actions, &attributes, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (!spawned) {
        pid_ = -1;
        return;
    }
    // Real time: socat starts in a few milliseconds, 10 s is the give-up point.
    for (int attempt = 0; listens && attempt < 1000 && !port_; ++attempt) {
        port_ = listeningPort(log_);
        if (!port_) {
            const timespec pause {0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
    }
}

LoopbackSocat::~LoopbackSocat()
{
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        // A connection's child busy in its own loop may not have heard the stop: once socat has
        // ended, and before it is reaped (so the group's number cannot be anyone else's), the group
        // is killed.
        siginfo_t info {};
        ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT);
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (!log_.empty())
        std::remove(log_.c_str());
    if (!script_.empty())
        std::remove(script_.c_str());
}

FullBacklogListener::FullBacklogListener()
{
    descriptor_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(descriptor_, 0) != 0
        || getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // Backlog 0 holds one connection; two more make sure the queue stays full.
    for (int at = 0; at < 3; ++at) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
    }
    pollfd first {fillers_.front(), POLLOUT, 0};
    poll(&first, 1, 1000);
    port_ = ntohs(address.sin_port);
}

FullBacklogListener::~FullBacklogListener()
{
    for (int filler : fillers_)
        ::close(filler);
    if (descriptor_ != -1)
        ::close(descriptor_);
}

} // namespace platform::host::testing
