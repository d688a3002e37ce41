#pragma once

#include <cstdint>
#include <memory>

namespace platform {

namespace ns {
class Timer;
}

class CTPlayer;

// The frame glue: one player step per frame tick and the network service between frames.
class CTPlayerTimerGlue
{
public:
    explicit CTPlayerTimerGlue(CTPlayer& player) : player_(player) {}
    ~CTPlayerTimerGlue();

    bool startNetworkTimer();
    bool startPlayTimer(int32_t milliseconds);
    void stopNetworkTimer();
    void stopPlayTimer();
    void killTimers();
    void doPlay();
    void doNetwork();
    // Services the player's network and media streams; the delegate's player timer does too.
    void serviceStreams() { ++networkServices_; }

    int32_t doPlayInvocations() const { return doPlayInvocations_; }
    double doPlayIntervalSum() const { return doPlayIntervalSum_; }
    int32_t networkServices() const { return networkServices_; }
    bool networkTimerRunning() const { return doNetworkTimer_ != nullptr; }

private:
    CTPlayer& player_;
    std::shared_ptr<ns::Timer> doPlayTimer_;
    std::shared_ptr<ns::Timer> doNetworkTimer_;
    int32_t lastDoPlayTimerStamp_ = 0;
    int32_t doPlayInvocations_ = 0;
    double doPlayIntervalSum_ = 0;
    int32_t networkServices_ = 0;
    bool didKillTimers_ = false;
};

} // namespace platform
