#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace net::testing {

// Runs a python3 program (no single quotes in it) with arguments and answers what it printed:
// the independent reading the codecs and host-name conversions are held against.
inline std::string pythonOutput(const std::string& program, const std::vector<std::string>& arguments = {})
{
    std::string command = "python3 -c '" + program + "'";
    for (const std::string& argument : arguments)
        command += " " + argument;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, read);
    pclose(pipe);
    return out;
}

inline std::string hexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

} // namespace net::testing
