#pragma once

#include "tests/support/TemporaryFolder.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace api::testing {

// Runs step until done answers true, at most attempts times 10 ms apart: a test's connection core
// and a peer process talk meanwhile.
inline bool pollUntil(const std::function<void()>& step, const std::function<bool()>& done, int32_t attempts = 1000)
{
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        step();
        if (done())
            return true;
        usleep(10000);
    }
    return false;
}

inline bool holds(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

// The python3 RTMP peer of this folder, one client, its log of what it received in a file.
class CommandPeer {
public:
    explicit CommandPeer(const char* mode, int listenPort = 0)
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-rtmp-peer");
        const int file = mkstemp(pattern.data());
        if (file == -1)
            return;
        ::close(file);
        log_ = pattern;
        pipe_ = popen(("python3 " RAVELMOOR_RTMP_COMMAND_PEER " " + std::string(mode) + " " + log_ + " " + std::to_string(listenPort)).c_str(),
                      "r");
        char line[32] = {};
        if (pipe_ && std::fgets(line, sizeof line, pipe_))
            port = std::atoi(line);
    }
    ~CommandPeer()
    {
        finish();
        std::remove(log_.c_str());
    }
    // Waits for the peer to end (it ends when the client goes) and answers its log.
    std::string finish()
    {
        if (pipe_)
            pclose(pipe_);
        pipe_ = nullptr;
        return log();
    }
    // The log so far.
    std::string log() const
    {
        std::ifstream file(log_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    int port = 0;

private:
    FILE* pipe_ = nullptr;
    std::string log_;
};

// A loopback port held bound without listening: connects to it are refused, and no server another
// test starts meanwhile can be given it (a port merely found free can be, and lose its client).
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ != -1 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (socket_ != -1)
            ::close(socket_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t port = 0;

private:
    int socket_;
};

} // namespace api::testing
