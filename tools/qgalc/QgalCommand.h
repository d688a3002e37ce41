#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qgalc {

// qgalc check|glsl|estimate --profile P --es 2|3 [--vendor V --renderer R] vs.bin fs.bin
// Runs the command on the arguments after the program name, writes what it prints to `out` and
// returns the exit status: 0 done, 1 the programs fail a check, 2 bad arguments or unreadable files.
// An error prints as "Error #id: " and the message that `message` makes of the id and %1-%4.
using MessageText = std::function<std::string(int32_t id, const std::vector<std::string>& arguments)>;
int runCommand(const std::vector<std::string>& arguments, const MessageText& message, std::string& out);

} // namespace qgalc
