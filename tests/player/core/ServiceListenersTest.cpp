#include "player/core/ServiceListeners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

class Listener final : public ServiceListener
{
public:
    Listener(std::string name, std::vector<std::string>& heard, bool works) : name_(std::move(name)), heard_(heard), works_(works) {}
    bool tick() override
    {
        heard_.push_back(name_ + " tick");
        if (onTick)
            onTick();
        return works_;
    }
    void viewDetached() override { heard_.push_back(name_ + " detached"); }
    void viewAttached() override { heard_.push_back(name_ + " attached"); }

    std::function<void()> onTick;

private:
    std::string name_;
    std::vector<std::string>& heard_;
    bool works_;
};

TEST(ServiceListeners, EveryListenerIsCalledInOrderAndMayLeaveDuringItsCall)
{
    std::vector<std::string> heard;
    ServiceListeners listeners;
    Listener idle("a", heard, false), busy("b", heard, true), last("c", heard, false);
    listeners.add(&idle);
    listeners.add(&busy);
    listeners.add(&last);
    EXPECT_TRUE(listeners.tickAll());
    listeners.viewDetached();
    listeners.viewAttached();
    EXPECT_EQ(heard, (std::vector<std::string> {"a tick", "b tick", "c tick", "a detached", "b detached", "c detached",
                                                "a attached", "b attached", "c attached"}));

    // A listener that takes itself and the next one out is not called again, nor is the next.
    heard.clear();
    idle.onTick = [&] {
        listeners.remove(&idle);
        listeners.remove(&busy);
    };
    EXPECT_FALSE(listeners.tickAll());
    EXPECT_FALSE(listeners.tickAll());
    EXPECT_EQ(heard, (std::vector<std::string> {"a tick", "c tick", "c tick"}));
}

TEST(ServiceListeners, RemovalFromAnotherThreadWaitsForTheRunningCall)
{
    std::vector<std::string> heard;
    ServiceListeners listeners;
    Listener slow("slow", heard, true);
    std::atomic<bool> entered {false}, release {false}, removed {false};
    slow.onTick = [&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
    };
    listeners.add(&slow);
    std::thread ticking([&] { listeners.tickAll(); });
    while (!entered)
        std::this_thread::yield();
    std::thread removing([&] {
        listeners.remove(&slow);
        removed = true;
    });
    // However long it is given, the removal cannot end while the call runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed);
    release = true;
    removing.join();
    ticking.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(listeners.tickAll());
}

} // namespace
} // namespace player
