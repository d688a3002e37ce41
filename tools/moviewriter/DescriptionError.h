#pragma once

#include <stdexcept>
#include <string>

namespace tools {

// A fault in a movie description; the driver prefixes it with "file:line: ".
class DescriptionError : public std::runtime_error {
public:
    explicit DescriptionError(const std::string& reason) : std::runtime_error(reason) {}
};

} // namespace tools
