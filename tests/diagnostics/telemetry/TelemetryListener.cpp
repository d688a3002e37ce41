#include "tests/diagnostics/telemetry/TelemetryListener.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace diag::testing {

TelemetryListener::TelemetryListener()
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
        execlp("python3", "python3", RAVELMOOR_TELEMETRY_LISTENER, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toListener_ = in[1];
    fromListener_ = out[0];
    std::string line;
    if (readLine(&line, 10000) && line.rfind("PORT ", 0) == 0)
        port_ = uint16_t(std::atoi(line.c_str() + 5));
}

TelemetryListener::~TelemetryListener()
{
    if (toListener_ >= 0)
        close(toListener_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (fromListener_ >= 0)
        close(fromListener_);
}

void TelemetryListener::command(const std::string& json)
{
    const std::string line = json + "\n";
    ssize_t written = write(toListener_, line.data(), line.size());
    (void)written;
}

bool TelemetryListener::readLine(std::string* line, int timeoutMs)
{
    for (;;) {
        const size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            *line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return true;
        }
        pollfd descriptor {fromListener_, POLLIN, 0};
        if (poll(&descriptor, 1, timeoutMs) <= 0)
            return false;
        char buffer[65536];
        const ssize_t count = read(fromListener_, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        pending_.append(buffer, size_t(count));
    }
}

std::string TelemetryListener::waitFor(const std::function<bool(const std::string&)>& test, const std::function<void()>& idle,
                                       std::chrono::milliseconds limit)
{
    // Each round waits up to its poll's 2 ms when nothing comes: the rounds bound the wait without a
    // clock of the test's own.
    constexpr int kRoundMs = 2;
    for (int64_t round = 0; round * kRoundMs < int64_t(limit.count()); ++round) {
        if (idle)
            idle();
        std::string line;
        while (readLine(&line, kRoundMs)) {
            lines_.push_back(line);
            if (test(line))
                return line;
        }
    }
    return {};
}

std::string jsonField(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    if (line[at] == '"') {
        std::string text;
        for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            text += line[i];
        }
        return text;
    }
    size_t end = at;
    while (end < line.size() && line[end] != ',' && line[end] != '}' && line[end] != ']')
        ++end;
    return line.substr(at, end - at);
}

} // namespace diag::testing
