#pragma once

#include "tools/blockgen/DeclFile.h"

#include <string>

namespace tools {

// Reads one declaration file (syntax: README.md) into its definitions; faults throw DeclError.
class DeclParser {
public:
    static DeclFile parse(const std::string& path, const std::string& text);
};

} // namespace tools
