#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::host::testing {

// A socat peer on loopback for one test. The first address names the listening side with port
// 0 (for instance "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork"); the port the kernel chose is
// read from socat's log. Stopped, and its log removed, on destruction.
class LoopbackSocat
{
public:
    // A peer that connects out instead (listens false) is not waited for.
    explicit LoopbackSocat(std::vector<std::string> addresses, bool listens = true);
    // Runs the shell script for each connection, its standard input and output the connection.
    static std::unique_ptr<LoopbackSocat> serving(const std::string& shellScript);
    ~LoopbackSocat();
    LoopbackSocat(const LoopbackSocat&) = delete;
    LoopbackSocat& operator=(const LoopbackSocat&) = delete;

    bool running() const { return port_ != 0; }
    uint16_t port() const { return port_; }

    // A peer that echoes every byte back on each connection.
    static std::vector<std::string> echo();

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string log_;
    std::string script_;
};

// A listener on 127.0.0.1 whose backlog is full: further connects hang unanswered until closed.
class FullBacklogListener
{
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    uint16_t port() const { return port_; }

private:
    int descriptor_ = -1;
    std::vector<int> fillers_;
    uint16_t port_ = 0;
};

} // namespace platform::host::testing
