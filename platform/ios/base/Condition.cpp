#include "platform/ios/base/Condition.h"

#include "platform/host/darwin/Threads.h"
#include "player/PlatformCriticalSection.h"

#include <cerrno>
#include <ctime>

namespace platform {

Condition::Condition()
{
    darwin::pthreadCondInit(&condition_);
}

Condition::~Condition()
{
    pthread_cond_destroy(&condition_);
}

bool Condition::wait(Condition& condition, player::PlatformCriticalSection& section, int32_t ms)
{
    if (ms == -1) {
        pthread_cond_wait(&condition.condition_, section.nativeMutex());
        return true;
    }
    timespec relative{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    return darwin::pthreadCondTimedwaitRelative(&condition.condition_, section.nativeMutex(), &relative) != ETIMEDOUT;
}

void Condition::notifyAll(Condition& condition)
{
    pthread_cond_broadcast(&condition.condition_);
}

} // namespace platform
