#include "platform/ios/process/SpawnTaskHandler.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

SpawnTaskHandler::SpawnTaskHandler(std::vector<std::string> executables, std::vector<std::string> environment)
    : executables_(std::move(executables))
    , environment_(std::move(environment))
{
}

std::vector<std::string> SpawnTaskHandler::fixedEnvironment(const std::string& home, const std::string& tmpDirectory)
{
    return {"PATH=/usr/bin:/bin", "HOME=" + home, "LANG=C.UTF-8", "TMPDIR=" + tmpDirectory};
}

bool SpawnTaskHandler::accepts(const char* launchPath) const
{
    if (!launchPath || launchPath[0] != '/')
        return false;
    if (std::find(executables_.begin(), executables_.end(), launchPath) == executables_.end())
        return false;
    struct stat status;
    return stat(launchPath, &status) == 0 && S_ISREG(status.st_mode) && access(launchPath, X_OK) == 0;
}

int32_t SpawnTaskHandler::run(TaskRun& run, const char* workingDirectory, const int descriptors[3], int,
                              char* const* arguments) const
{
    std::vector<char*> environment;
    for (const std::string& entry : environment_)
        environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int target = 0; target < 3; ++target)
        posix_spawn_file_actions_adddup2(&actions, descriptors[target], target);
    if (workingDirectory && workingDirectory[0])
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The runtime ignores SIGPIPE and may block signals on this thread; the child starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int error = posix_spawn(&child, arguments[0], &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        run.failed(error);
        return kNoExitCode;
    }
    run.started(child);

    siginfo_t ended;
    while (waitid(P_PID, child, &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    run.childEnded();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNoExitCode;
}

} // namespace platform
