#pragma once

#include "platform/ios/process/TaskHandler.h"

#include <string>
#include <vector>

namespace platform {

// Starts the executables the host lists, by absolute path with an argument vector and no shell.
// The child gets the three pipe ends as 0-2 and nothing else: no other descriptor, a fixed
// environment, default signal dispositions, and a process group of its own.
class SpawnTaskHandler final : public TaskHandler {
public:
    SpawnTaskHandler(std::vector<std::string> executables, std::vector<std::string> environment);

    // PATH, HOME, LANG and TMPDIR, the only environment a child sees.
    static std::vector<std::string> fixedEnvironment(const std::string& home, const std::string& tmpDirectory);

    bool accepts(const char* launchPath) const override;
    int32_t run(TaskRun& run, const char* workingDirectory, const int descriptors[3], int argumentCount,
                char* const* arguments) const override;

private:
    std::vector<std::string> executables_;
    std::vector<std::string> environment_;
};

} // namespace platform
