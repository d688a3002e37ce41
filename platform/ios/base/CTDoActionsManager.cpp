#include "platform/ios/base/CTDoActionsManager.h"

namespace platform {

pthread_t CTDoActionsManager::currentThreadId()
{
    return pthread_self();
}

void CTDoActionsManager::startThread()
{
    thread().start(&DoActionsManager::threadProcedure, this, TSafeThread::kNormal, nullptr, 0, nullptr);
}

} // namespace platform
