#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace platform::testing {

// Runs a python3 snippet with the target path as sys.argv[1]: fixtures come from plistlib and
// codecs, not from our own writer.
inline void runPython(const std::string& code, const std::string& path)
{
    std::string script = path + ".py";
    std::ofstream(script) << "import sys, plistlib, codecs\n" << code << "\n";
    std::string command = "python3 '" + script + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << code;
    std::remove(script.c_str());
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Info.plist of a Python dictionary literal, written by plistlib into the folder. Each literal
// runs python once per test run; later uses copy its bytes.
inline void writeInfoPlist(const std::string& folder, const std::string& dictionary)
{
    static std::map<std::string, std::string> written;
    std::string path = folder + "/Info.plist";
    auto found = written.find(dictionary);
    if (found != written.end())
        return writeText(path, found->second);
    runPython("plistlib.dump(" + dictionary + ", open(sys.argv[1], 'wb'), fmt=plistlib.FMT_XML)", path);
    std::ifstream in(path, std::ios::binary);
    written[dictionary] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace platform::testing
