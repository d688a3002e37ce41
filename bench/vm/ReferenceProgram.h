#pragma once

#include <string>
#include <vector>

namespace benchvm {

// Reference programs (node, python3) are looked up on PATH when the benchmark runs, never at build
// time: the full path, or empty when there is none.
std::string findOnPath(const char* program);

// Runs program with the arguments, stderr discarded; its standard output, or empty when it could
// not start or did not exit with 0.
std::string runProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace benchvm
