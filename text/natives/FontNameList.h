#pragma once

#include <string>
#include <vector>

namespace text {

// A FontDescription's fontName read as a comma-separated list: leading spaces of an entry are
// skipped and the spaces before its comma dropped, the last entry keeps its trailing spaces. An
// empty entry ends the list, and the default font follows what came before it.
struct FontNameList
{
    std::vector<std::string> entries;

    static FontNameList parse(const std::string& utf8Names);
};

} // namespace text
