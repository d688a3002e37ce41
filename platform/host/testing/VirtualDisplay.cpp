#include "platform/host/testing/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace platform::host::testing {

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

VirtualDisplay::VirtualDisplay(const std::string& screen, const std::string& logPath)
{
    // The server writes the display number it took to the pipe.
    int numbers[2];
    if (pipe(numbers) != 0)
        return;
    server_ = fork();
    if (server_ == 0) {
        const int log = logPath.empty() ? open("/dev/null", O_WRONLY) : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        // The test's own descriptors (CTest's pipes among them) stay out of the server.
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != numbers[1])
                close(fd);
        }
        const std::string fd = std::to_string(numbers[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(numbers[1]);
    std::string number;
    pollfd ready {numbers[0], POLLIN, 0};
    char c = 0;
    while (server_ > 0 && poll(&ready, 1, 20000) == 1 && read(numbers[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(numbers[0]);
    if (!number.empty())
        name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

} // namespace platform::host::testing
