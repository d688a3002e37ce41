#include "platform/ios/shell/RuntimeServices.h"

namespace platform {

void RecordingRuntimeServices::dispatchInvoke(const std::vector<std::optional<std::string>>& arguments, const std::string& reason)
{
    std::string line = "invoke " + (reason.empty() ? std::string("-") : reason);
    for (const std::optional<std::string>& argument : arguments) {
        line += ' ';
        line += argument ? argument->c_str() : "null";
    }
    calls.push_back(line);
}

} // namespace platform
