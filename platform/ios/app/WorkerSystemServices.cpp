#include "platform/ios/app/WorkerSystemServices.h"

#include "platform/ios/app/DeviceSystemServices.h"

#include <utility>

namespace platform {

WorkerSystemServices::WorkerSystemServices(const std::string& contentUrl, int32_t contentVersion, int32_t sandboxType,
                                           std::string applicationPath)
    : context_(contexts_.contextInSandbox(contentUrl, contentVersion, sandboxType)), applicationPath_(std::move(applicationPath))
{
}

int32_t WorkerSystemServices::workerSandbox(int32_t inherited, int32_t requested)
{
    return requested > 0 && requested < inherited ? requested : inherited;
}

std::string WorkerSystemServices::contextUrl(player::SecurityContext* context)
{
    return (context ? context : context_)->url();
}

int32_t WorkerSystemServices::sandboxType(player::SecurityContext* context)
{
    return DeviceSystemServices::scriptSandboxType((context ? context : context_)->sandboxType());
}

bool WorkerSystemServices::isPrivilegedContext(player::SecurityContext* context)
{
    const int32_t sandbox = sandboxType(context);
    return sandbox == kApplication || sandbox == kRuntime;
}

bool WorkerSystemServices::canAccess(player::SecurityContext* accessor, player::SecurityContext* target)
{
    return contexts_.canAccess(accessor, target);
}

} // namespace platform
