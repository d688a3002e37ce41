#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace api::testing {

// The python3 RTMP peer of this folder, one client, its log of what it received in a file.
class CommandPeer {
public:
    explicit CommandPeer(const char* mode, int listenPort = 0)
    {
        char pattern[] = "/tmp/ravelmoor-rtmp-peer-XXXXXX";
        const int file = mkstemp(pattern);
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

} // namespace api::testing
