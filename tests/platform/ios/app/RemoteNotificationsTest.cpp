#include "platform/ios/app/RemoteNotifications.h"
#include "platform/host/uikit/Application.h"
#include "tests/platform/ios/shell/ShellTest.h"

namespace platform {
namespace {

class RemoteNotificationsTest : public testing::ShellTest
{
};

TEST_F(RemoteNotificationsTest, UnknownStyleWordsAreDroppedInOrder)
{
    EXPECT_EQ(RemoteNotifications::knownStyles({"sound", "vibrate", "alert"}),
              (std::vector<std::string> {"sound", "alert"}));
    const std::vector<std::string> none;
    const std::vector<std::string> badge {"badge"};
    EXPECT_EQ(RemoteNotifications::styleBits(nullptr), 7);
    EXPECT_EQ(RemoteNotifications::styleBits(&none), 7);
    EXPECT_EQ(RemoteNotifications::styleBits(&badge), 1);
}

TEST_F(RemoteNotificationsTest, SubscribingRegistersTheStylesAsTheSystemVersionAsks)
{
    ui::Application& application = ui::Application::shared();
    const std::vector<std::string> styles {"alert", "sound"};
    useProfile("iphone5-ios7");
    RemoteNotifications::subscribe(&styles);
    EXPECT_EQ(application.log(), std::vector<std::string> {"registerForRemoteNotificationTypes 6"});
    useProfile("iphone6plus-ios8");
    RemoteNotifications::subscribe(&styles);
    RemoteNotifications::unsubscribe();
    EXPECT_EQ(application.log(), (std::vector<std::string> {"registerUserNotificationSettings 6",
                                                            "registerForRemoteNotifications",
                                                            "registerUserNotificationSettings 0",
                                                            "registerForRemoteNotifications"}));
}

} // namespace
} // namespace platform
