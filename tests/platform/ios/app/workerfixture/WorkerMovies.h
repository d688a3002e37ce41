#pragma once

#include <cstdint>
#include <vector>

namespace platform::testing {

// A movie of one frame whose document is a class of the worker tests' script block; with a
// password, it carries the enable-debugger tag, in a frame of its own before the script's when
// the debugger is to answer before the script runs.
std::vector<uint8_t> scriptedMovie(const char* documentClass, const char* debuggerPassword = nullptr, bool debuggerFrame = false);
// What the main movie's document starts its worker from.
std::vector<uint8_t>& workerMovieBytes();
// Whether the main movie's document gives its worker the application's privileges.
bool& workerGetsAppPrivileges();

} // namespace platform::testing
