#include "platform/ios/base/RunLoopDriver.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"
#include "platform/ios/base/PlayerTimerTarget.h"

namespace platform {

RunLoopDriver::RunLoopDriver()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
    pthread_cond_init(&runEnded_, nullptr);
}

RunLoopDriver::~RunLoopDriver()
{
    stop();
    pthread_mutex_lock(&mutex_);
    // The loop's thread still uses this object until its run returns.
    while (running_)
        pthread_cond_wait(&runEnded_, &mutex_);
    target_ = nullptr;
    pthread_mutex_unlock(&mutex_);
    pthread_cond_destroy(&runEnded_);
    pthread_mutex_destroy(&mutex_);
}

bool RunLoopDriver::run()
{
    ns::RunLoop& loop = ns::RunLoop::current();
    pthread_mutex_lock(&mutex_);
    runLoop_ = &loop;
    running_ = true;
    pthread_mutex_unlock(&mutex_);

    // A stop requested before the loop started ends it as soon as it enters.
    uint64_t observer = loop.addEntryObserver(
        [this] {
            pthread_mutex_lock(&mutex_);
            bool stopNow = stopRequested_;
            pthread_mutex_unlock(&mutex_);
            if (stopNow)
                stop();
        },
        {ns::RunLoop::kCommonModes}, false);
    timer_ = ns::Timer::create(kPlayIntervalSeconds, true, [this](ns::Timer&) { playStep(); });
    timer_->setFireDate(0);
    loop.addTimer(timer_, ns::RunLoop::kCommonModes);

    loop.run();

    loop.removeEntryObserver(observer);
    timer_->invalidate();
    pthread_mutex_lock(&mutex_);
    runLoop_ = nullptr;
    running_ = false;
    pthread_cond_broadcast(&runEnded_);
    pthread_mutex_unlock(&mutex_);
    return true;
}

void RunLoopDriver::stop()
{
    pthread_mutex_lock(&mutex_);
    stopRequested_ = true;
    if (runLoop_)
        runLoop_->stop();
    pthread_mutex_unlock(&mutex_);
}

void RunLoopDriver::setTarget(PlayerTimerTarget* player)
{
    pthread_mutex_lock(&mutex_);
    target_ = player;
    pthread_mutex_unlock(&mutex_);
}

void RunLoopDriver::playStep()
{
    pthread_mutex_lock(&mutex_);
    PlayerTimerTarget* target = target_;
    pthread_mutex_unlock(&mutex_);
    if (target && target->timerDrivenPlayEnabled())
        target->doPlay();
}

} // namespace platform
