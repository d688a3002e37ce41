#pragma once

// The built program as the shell starts it: its exit code, and what it writes to each stream.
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

// A folder of its own under /tmp, emptied and removed at the end.
struct ScratchFolder
{
    ScratchFolder()
    {
        char name[] = "/tmp/ravelmoor-run-XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path;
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
    char directory[] = "/tmp/ravelmoor-launch-XXXXXX";
    EXPECT_NE(mkdtemp(directory), nullptr);
    std::string out = std::string(directory) + "/out";
    std::string err = std::string(directory) + "/err";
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
    unlink(out.c_str());
    unlink(err.c_str());
    rmdir(directory);
    return run;
}

// Runs the program with an input script of these lines, in a file that lasts for the run.
inline Outcome launchWithInput(const std::string& assignments, const std::string& arguments, const std::string& lines)
{
    char directory[] = "/tmp/ravelmoor-input-XXXXXX";
    EXPECT_NE(mkdtemp(directory), nullptr);
    const std::string script = std::string(directory) + "/script.input";
    std::ofstream(script) << lines;
    Outcome run = launch(assignments, arguments + " --input '" + script + "'");
    unlink(script.c_str());
    rmdir(directory);
    return run;
}

} // namespace programtest
