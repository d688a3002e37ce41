#include "platform/ios/shell/RuntimeServices.h"

namespace platform {

void RecordingRuntimeServices::dispatchInvoke(const std::vector<std::optional<std::string>>& arguments, const std::string& reason)
{
    std::string line = "invoke " + (reason.empty() ? std::string("-") : reason);
    for (const std::optional<std::string>& argument : arguments)
        line += " " + argument.value_or("null");
    calls.push_back(line);
}

} // namespace platform
