#include "platform/ios/shell/DisplayListeners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {
namespace {

struct NoticeLog final : DisplayListener
{
    NoticeLog(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void displayReady() override
    {
        log.push_back(name + " ready");
        if (onNotice)
            onNotice();
    }
    void displayGoing() override { log.push_back(name + " going"); }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onNotice;
};

// A listener may change the list from inside its notice: the notice neither stalls nor tells one
// removed before its turn, and a listener added meanwhile hears the next notice.
TEST(DisplayListenersTest, AListenerMayChangeTheListFromInsideItsNotice)
{
    std::vector<std::string> log;
    NoticeLog first("first", log), second("second", log), third("third", log), late("late", log);
    DisplayListeners listeners;
    listeners.add(first);
    listeners.add(second);
    listeners.add(third);
    first.onNotice = [&] {
        listeners.remove(first);
        listeners.remove(third);
        listeners.add(late);
    };
    listeners.notifyReady();
    EXPECT_EQ(log, (std::vector<std::string> {"first ready", "second ready"}));
    log.clear();
    listeners.notifyGoing();
    EXPECT_EQ(log, (std::vector<std::string> {"second going", "late going"}));
}

} // namespace
} // namespace platform
