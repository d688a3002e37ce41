#include "platform/host/quartz/DisplayLink.h"

#include "platform/host/foundation/Timer.h"
#include "platform/host/quartz/MediaTime.h"

namespace platform::ca {

DisplayLink::DisplayLink(Callback callback) : callback_(std::move(callback)) {}

DisplayLink::~DisplayLink()
{
    invalidate();
}

void DisplayLink::schedule()
{
    if (timer_)
        timer_->invalidate();
    timer_ = ns::Timer::onGrid(kRefreshNanoseconds * uint64_t(frameInterval_), [this](ns::Timer&) {
        if (paused_)
            return;
        timestamp_ = currentMediaTime();
        callback_(*this);
    });
    for (const std::string& mode : modes_)
        loop_->addTimer(timer_, mode);
}

void DisplayLink::addToRunLoop(ns::RunLoop& loop, const std::string& mode)
{
    loop_ = &loop;
    modes_.push_back(mode);
    if (timer_)
        loop.addTimer(timer_, mode);
    else
        schedule();
}

void DisplayLink::invalidate()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    modes_.clear();
    loop_ = nullptr;
}

void DisplayLink::setFrameInterval(int32_t interval)
{
    if (interval < 1)
        return;
    frameInterval_ = interval;
    if (timer_)
        schedule();
}

} // namespace platform::ca
