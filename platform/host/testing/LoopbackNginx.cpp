#include "platform/host/testing/LoopbackNginx.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::host::testing {

namespace {

constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
constexpr const char* kStreamModule = "/usr/lib/nginx/modules/ngx_stream_module.so";

} // namespace

bool acceptsOnLoopback(uint16_t port)
{
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

pid_t spawnQuietly(std::vector<std::string> words)
{
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, arguments[0], &files, nullptr, arguments.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

uint16_t freeLoopbackPort()
{
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(descriptor);
    return port;
}

LoopbackNginx::LoopbackNginx(const Options& options)
{
    char pattern[] = "/tmp/ravelmoor-nginx-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    folder_ = pattern;
    const uint16_t port = options.port ? options.port : freeLoopbackPort();
    const bool tls = !options.tlsCertificate.empty() && !options.tlsKey.empty();
    const uint16_t tlsPort = tls ? freeLoopbackPort() : 0;
    std::ofstream configuration(folder_ + "/nginx.conf");
    configuration << "daemon off;\nmaster_process off;\npid " << folder_ << "/nginx.pid;\n"
                  << "error_log " << folder_ << "/error.log info;\n"
                  << "load_module " << kRtmpModule << ";\n";
    if (tls)
        configuration << "load_module " << kStreamModule << ";\n";
    configuration << "events { worker_connections 64; }\n"
                  << "rtmp {\n  log_format names 'app=$app tcUrl=$tcurl swfUrl=$swfurl';\n"
                  << "  access_log " << folder_ << "/access.log names;\n"
                  << "  server {\n    listen 127.0.0.1:" << port << ";\n    " << options.applications << "\n  }\n}\n";
    if (tls)
        configuration << "stream {\n  server {\n    listen 127.0.0.1:" << tlsPort << " ssl;\n"
                      << "    ssl_certificate " << options.tlsCertificate << ";\n    ssl_certificate_key " << options.tlsKey << ";\n"
                      << "    proxy_pass 127.0.0.1:" << port << ";\n  }\n}\n";
    configuration.close();
    pid_ = spawnQuietly({"nginx", "-p", folder_, "-c", folder_ + "/nginx.conf", "-e", folder_ + "/error.log"});
    if (pid_ < 0)
        return;
    // Real time: nginx listens within milliseconds; 10 s is the give-up point.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (acceptsOnLoopback(port) && (!tls || acceptsOnLoopback(tlsPort))) {
            port_ = port;
            tlsPort_ = tlsPort;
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

LoopbackNginx::~LoopbackNginx()
{
    stop();
    if (!folder_.empty()) {
        for (const char* name : {"nginx.conf", "nginx.pid", "error.log", "access.log"})
            std::remove((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }
}

void LoopbackNginx::stop()
{
    if (pid_ <= 0)
        return;
    // A terminated nginx without workers still writes the access log of its open sessions.
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string LoopbackNginx::accessLog() const
{
    std::ifstream file(folder_ + "/access.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace platform::host::testing
