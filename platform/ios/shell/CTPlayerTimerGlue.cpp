#include "platform/ios/shell/CTPlayerTimerGlue.h"

#include "platform/host/foundation/Timer.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"

namespace platform {

CTPlayerTimerGlue::~CTPlayerTimerGlue()
{
    stopPlayTimer();
    stopNetworkTimer();
}

bool CTPlayerTimerGlue::startNetworkTimer()
{
    stopNetworkTimer();
    doNetworkTimer_ = ns::Timer::scheduled(0.01, true, [this](ns::Timer&) { doNetwork(); });
    return true;
}

bool CTPlayerTimerGlue::startPlayTimer(int32_t milliseconds)
{
    stopPlayTimer();
    doPlayTimer_ = ns::Timer::scheduled(milliseconds / 1000.0, true, [this](ns::Timer&) { doPlay(); });
    return true;
}

void CTPlayerTimerGlue::stopNetworkTimer()
{
    if (doNetworkTimer_)
        doNetworkTimer_->invalidate();
    doNetworkTimer_.reset();
}

void CTPlayerTimerGlue::stopPlayTimer()
{
    if (doPlayTimer_)
        doPlayTimer_->invalidate();
    doPlayTimer_.reset();
}

void CTPlayerTimerGlue::killTimers()
{
    didKillTimers_ = true;
    stopPlayTimer();
    stopNetworkTimer();
}

void CTPlayerTimerGlue::doPlay()
{
    if (didKillTimers_)
        return;
    CTPlayer::runEntry(&player_, [this] {
        int32_t now = player_.clockMs();
        player_.doPlay(1);
        if (!player_.didLoadSent && player_.stageView) {
            player_.didLoadSent = true;
            player_.stageView->didLoad();
        }
        serviceStreams();
        if (lastDoPlayTimerStamp_ != 0) {
            doPlayIntervalSum_ += now - lastDoPlayTimerStamp_;
            ++doPlayInvocations_;
        }
        lastDoPlayTimerStamp_ = now;
    });
}

void CTPlayerTimerGlue::doNetwork()
{
    if (!doNetworkTimer_ || didKillTimers_)
        return;
    CTPlayer::runEntry(&player_, [this] { serviceStreams(); });
}

} // namespace platform
