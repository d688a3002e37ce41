#pragma once

#include <stdexcept>
#include <string>

namespace tools {

// A fault in a declaration file, reported as "file:line: message" so editors can jump to it.
class DeclError : public std::runtime_error {
public:
    DeclError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}
};

} // namespace tools
