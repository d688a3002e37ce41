#pragma once

// The tests' debugger client (debugger_client.py) as a child process: commands in, report lines
// out. Its path is RAVELMOOR_DEBUGGER_CLIENT, which the test targets define.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace diag::testing {

class DebuggerClient
{
public:
    DebuggerClient()
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execlp("python3", "python3", RAVELMOOR_DEBUGGER_CLIENT, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~DebuggerClient()
    {
        close(to_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(from_);
    }
    DebuggerClient(const DebuggerClient&) = delete;
    DebuggerClient& operator=(const DebuggerClient&) = delete;

    void command(const std::string& line)
    {
        const std::string text = line + "\n";
        ssize_t written = write(to_, text.data(), text.size());
        (void)written;
    }
    // The next report line; empty after 20 s without one.
    std::string next()
    {
        for (;;) {
            const size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            pollfd wait {from_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, 20000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {};
            char buffer[65536];
            const ssize_t count = read(from_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return {};
            pending_.append(buffer, size_t(count));
        }
    }
    // Reports up to and including the first that starts with prefix; the last is empty when the
    // client fell silent first.
    std::vector<std::string> until(const std::string& prefix)
    {
        std::vector<std::string> seen;
        do
            seen.push_back(next());
        while (!seen.back().empty() && seen.back().rfind(prefix, 0) != 0);
        return seen;
    }
    // The received messages up to and including the first of this type.
    std::vector<std::string> until(int32_t type) { return until("recv " + std::to_string(type) + " "); }
    int32_t listen()
    {
        command("listen");
        const std::string line = next();
        return line.rfind("PORT ", 0) == 0 ? std::atoi(line.c_str() + 5) : -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string pending_;
};

} // namespace diag::testing
