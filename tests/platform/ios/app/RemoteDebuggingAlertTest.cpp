#include "platform/ios/app/RemoteDebuggingAlert.h"

#include "platform/host/foundation/Timer.h"
#include "platform/host/uikit/AlertView.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// A loopback port nobody listens on, for the waits whose port is not the point.
int32_t freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

// Holds the debugger's default port against the same test of other runs on this machine: an
// abstract socket name, which one process at a time can bind and which goes with the process.
class DefaultPortLock
{
public:
    DefaultPortLock()
    {
        sockaddr_un name {};
        name.sun_family = AF_UNIX;
        const std::string text = "ravelmoor-debugger-port-" + std::to_string(RemoteDebuggingAlert::kDefaultPort);
        std::memcpy(name.sun_path + 1, text.data(), text.size());
        const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + text.size());
        for (int tries = 0; tries < 1200; ++tries) {
            socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::bind(socket_, reinterpret_cast<const sockaddr*>(&name), size) == 0)
                return;
            ::close(socket_);
            socket_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~DefaultPortLock()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    bool held() const { return socket_ >= 0; }

private:
    int socket_ = -1;
};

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
    const DefaultPortLock lock;
    ASSERT_TRUE(lock.held());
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
    alert.setHostAndPort("127.0.0.1", freePort());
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
    alert.setHostAndPort("127.0.0.1", freePort());
    after(RemoteDebuggingAlert::kWaitSeconds + 0.5, [] { ui::AlertView::clickTopButton(0); });
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    EXPECT_EQ(shownTitles(), (std::vector<std::string> {"Quorvel Tarnyx: Waiting for Connection", "Quorvel Tarnyx"}));
}

} // namespace
} // namespace platform
