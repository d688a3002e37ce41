#pragma once

#include "tests/support/TemporaryFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A temporary directory for tool runs, removed with everything in it.
struct ScratchDirectory {
    tests::TemporaryFolder folder {"moviewriter"};
    const std::string& dir = folder.path();
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
    bool exists(const std::string& name) const
    {
        struct stat info;
        return stat((dir + "/" + name).c_str(), &info) == 0;
    }
    // Exit code and stderr of a command; its stdout goes to `output` when one is given.
    int run(const std::string& command, std::string& errors, std::string* output = nullptr) const
    {
        const int status = std::system((command + " 2>" + dir + "/stderr >" + dir + "/stdout").c_str());
        errors = read("stderr");
        if (output)
            *output = read("stdout");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
