#pragma once

#include "platform/host/core/HostConfig.h"
#include "platform/ios/runner/MovieRunner.h"

#include <string>
#include <vector>

namespace platform {

// The program's command line: `ravelmoor [OPTION...]` launches the game from its bundle, `ravelmoor
// run [OPTION...]` plays what the options say. Every option is one row of one table, which gives
// its parsing and its line of help alike; the host's options are handed to the host configuration,
// which reads their values.
class RunOptions
{
public:
    enum class Command { launch, run };

    host::HostConfig config;
    MovieRunner::Options runner;
    // Where informational log lines go besides standard error's errors; --verbose shows them on
    // standard error.
    std::string logPath;
    bool verbose = false;
    bool helpWanted = false;
    bool versionWanted = false;
    // --frames was given: a windowed run otherwise lasts until its window closes.
    bool framesGiven = false;
    // The reason parse gave is an unknown option, after which the usage helps.
    bool unknownOption = false;

    // Starts from the program's defaults; false with a one-line reason on an unknown option, a
    // missing or malformed value, or an option the command does not take.
    bool parse(Command command, const std::vector<std::string>& args, std::string& error);

    // One line: how the command is called.
    static std::string usage(Command command);
    // The usage and every option the command takes, one line each.
    static std::string help(Command command);
};

} // namespace platform
