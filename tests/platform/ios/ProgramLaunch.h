#pragma once

// The built program as the shell starts it: its exit code, and what it writes to each stream.
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace programtest {

struct Outcome
{
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

// A folder of its own under TMPDIR, emptied and removed at the end.
struct ScratchFolder
{
    ScratchFolder() { EXPECT_FALSE(path.empty()); }
    const tests::TemporaryFolder folder {"ravelmoor-run"};
    const std::string& path = folder.path();
};

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program with the environment assignments and arguments given (shell syntax, values
// quoted) and the heap limit keys removed otherwise; standard output and standard error go to
// files, so that output a process loses when it ends abnormally is not there either.
inline Outcome launch(const std::string& assignments, const std::string& arguments = "")
{
    const tests::TemporaryFolder directory("ravelmoor-launch");
    EXPECT_FALSE(directory.path().empty());
    std::string out = directory.path() + "/out";
    std::string err = directory.path() + "/err";
    std::string command = "env -u OVGC_HEAP_LIMIT -u OVGC_HEAP_SOFT_LIMIT " + assignments + " '" RAVELMOOR_PROGRAM
                          "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    Outcome run;
    // The shell reports a signal that ended the program as 128 + the signal number.
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        run.signalled = run.exitCode > 128;
    } else {
        run.signalled = true;
    }
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

// Runs the program with an input script of these lines, in a file that lasts for the run.
inline Outcome launchWithInput(const std::string& assignments, const std::string& arguments, const std::string& lines)
{
    const tests::TemporaryFolder directory("ravelmoor-input");
    EXPECT_FALSE(directory.path().empty());
    const std::string script = directory.path() + "/script.input";
    std::ofstream(script) << lines;
    Outcome run = launch(assignments, arguments + " --input '" + script + "'");
    return run;
}

} // namespace programtest
