#pragma once

#include <cstdint>
#include <vector>

namespace platform::testing {

// A movie of one frame whose document is a class of the worker tests' script block.
std::vector<uint8_t> scriptedMovie(const char* documentClass);
// What the main movie's document starts its worker from.
std::vector<uint8_t>& workerMovieBytes();
// Whether the main movie's document gives its worker the application's privileges.
bool& workerGetsAppPrivileges();

} // namespace platform::testing
