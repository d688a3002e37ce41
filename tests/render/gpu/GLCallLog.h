#pragma once

#include "platform/host/eagl/GLFunctions.h"

#include <string>
#include <vector>

namespace render::testing {

// Mesa's table with a few calls recorded as text ("Scissor 1 2 3 4") before they run; installed
// for the log's lifetime.
class GLCallLog
{
public:
    GLCallLog();
    ~GLCallLog();
    GLCallLog(const GLCallLog&) = delete;
    GLCallLog& operator=(const GLCallLog&) = delete;

    static std::vector<std::string>& calls();
    // Calls whose text starts with the prefix.
    static int count(const std::string& prefix);

private:
    platform::eagl::GLFunctions table_;
};

} // namespace render::testing
