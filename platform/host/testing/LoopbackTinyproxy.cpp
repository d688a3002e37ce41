#include "platform/host/testing/LoopbackTinyproxy.h"

#include "platform/host/testing/LoopbackNginx.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::host::testing {

LoopbackTinyproxy::LoopbackTinyproxy(const std::string& user, const std::string& password)
{
    char pattern[] = "/tmp/ravelmoor-tinyproxy-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    folder_ = pattern;
    const uint16_t port = freeLoopbackPort();
    std::ofstream configuration(folder_ + "/tinyproxy.conf");
    configuration << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nAllow 127.0.0.1\n"
                  << "LogFile \"" << folder_ << "/tinyproxy.log\"\nLogLevel Info\n";
    if (!user.empty())
        configuration << "BasicAuth " << user << " " << password << "\n";
    configuration.close();
    pid_ = spawnQuietly({"tinyproxy", "-d", "-c", folder_ + "/tinyproxy.conf"});
    if (pid_ < 0)
        return;
    // Real time: the proxy listens within milliseconds; 10 s is the give-up point.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (acceptsOnLoopback(port)) {
            port_ = port;
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        const timespec pause {0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

LoopbackTinyproxy::~LoopbackTinyproxy()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) {
        for (const char* name : {"tinyproxy.conf", "tinyproxy.log"})
            std::remove((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }
}

std::string LoopbackTinyproxy::log() const
{
    std::ifstream file(folder_ + "/tinyproxy.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace platform::host::testing
