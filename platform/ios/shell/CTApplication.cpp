#include "platform/ios/shell/CTApplication.h"

namespace platform {

CTApplication& CTApplication::shared()
{
    static CTApplication application;
    return application;
}

bool CTApplication::sendAction(const std::string&, void*, void*)
{
    return false;
}

} // namespace platform
