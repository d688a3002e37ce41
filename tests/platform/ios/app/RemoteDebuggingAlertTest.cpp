#include "platform/ios/app/RemoteDebuggingAlert.h"

#include "platform/host/foundation/Timer.h"
#include "platform/host/uikit/AlertView.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

class RemoteDebuggingAlertTest : public testing::ShellTest
{
protected:
    void TearDown() override
    {
        for (const auto& timer : timers)
            timer->invalidate();
        if (client >= 0)
            ::close(client);
        ui::AlertView::clearShown();
        testing::ShellTest::TearDown();
    }

    // Runs the work once, after the given seconds of the wait.
    void after(double seconds, std::function<void()> work)
    {
        timers.push_back(ns::Timer::scheduled(seconds, false, [work](ns::Timer&) { work(); }));
    }

    std::vector<std::string> shownTitles()
    {
        std::vector<std::string> titles;
        for (const auto& shown : ui::AlertView::shownAlerts())
            titles.push_back(shown.title);
        return titles;
    }

    std::vector<std::shared_ptr<ns::Timer>> timers;
    int client = -1;
};

TEST_F(RemoteDebuggingAlertTest, ADebuggerConnectingToTheDefaultPortIsTakenAtTheNextTick)
{
    RemoteDebuggingAlert alert;
    EXPECT_EQ(alert.setHostAndPort("10.0.0.2", 0).port(), RemoteDebuggingAlert::kDefaultPort);
    after(0.5, [this] {
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(RemoteDebuggingAlert::kDefaultPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    });
    const int connection = alert.acceptConnectionOrTimeOut();
    EXPECT_GE(connection, 0);
    if (connection >= 0)
        ::close(connection);
    EXPECT_EQ(shownTitles(), std::vector<std::string> {"Quorvel Tarnyx: Waiting for Connection"});
    EXPECT_EQ(ui::AlertView::shownAlerts()[0].message, RemoteDebuggingAlert::waitingText(60));
    EXPECT_EQ(ui::AlertView::visibleCount(), 0u);
}

TEST_F(RemoteDebuggingAlertTest, CancelEndsTheWaitWithoutAFurtherAlert)
{
    RemoteDebuggingAlert alert;
    alert.setHostAndPort("127.0.0.1", 7937);
    std::string countdown;
    after(2.5, [&countdown] {
        countdown = ui::AlertView::topMessage();
        ui::AlertView::clickTopButton(0);
    });
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    EXPECT_EQ(countdown, RemoteDebuggingAlert::waitingText(58));
    EXPECT_EQ(shownTitles().size(), 1u);
}

TEST_F(RemoteDebuggingAlertTest, NobodyConnectingEndsWithTheNotConnectedAlert)
{
    RemoteDebuggingAlert alert;
    alert.setHostAndPort("127.0.0.1", 7937);
    after(RemoteDebuggingAlert::kWaitSeconds + 0.5, [] { ui::AlertView::clickTopButton(0); });
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    EXPECT_EQ(shownTitles(), (std::vector<std::string> {"Quorvel Tarnyx: Waiting for Connection", "Quorvel Tarnyx"}));
}

} // namespace
} // namespace platform
