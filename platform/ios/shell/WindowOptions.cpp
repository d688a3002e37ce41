#include "platform/ios/shell/WindowOptions.h"

#include <iterator>

namespace platform {

namespace {

constexpr const char* kTypeNames[] = {"normal", "lightweight", "utility", "modal"};
constexpr const char* kChromeNames[] = {"standard", "alternate", "utility", "none"};
constexpr const char* kRenderModeNames[] = {"auto", "cpu", "gpu", "direct"};

template <typename Value>
int32_t setByName(const char* const (&names)[4], const std::string& name, Value& value)
{
    for (size_t i = 0; i < std::size(names); ++i) {
        if (name == names[i]) {
            value = Value(i);
            return 0;
        }
    }
    return WindowOptions::kInvalidParameterError;
}

} // namespace

const char* WindowOptions::typeName() const
{
    if (type == 3)
        return kTypeNames[1];
    return type >= 0 && type < 3 ? kTypeNames[type] : nullptr;
}

const char* WindowOptions::systemChromeName() const
{
    return systemChrome >= 1 && systemChrome <= 3 ? kChromeNames[systemChrome] : kChromeNames[0];
}

const char* WindowOptions::renderModeName() const
{
    return renderMode <= 3 ? kRenderModeNames[renderMode] : nullptr;
}

int32_t WindowOptions::setType(const std::string& name)
{
    return setByName(kTypeNames, name, type);
}

int32_t WindowOptions::setSystemChrome(const std::string& name)
{
    return setByName(kChromeNames, name, systemChrome);
}

int32_t WindowOptions::setRenderMode(const std::string& name)
{
    return setByName(kRenderModeNames, name, renderMode);
}

} // namespace platform
