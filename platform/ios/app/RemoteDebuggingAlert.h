#pragma once

#include "platform/host/uikit/AlertView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace ns {
class Timer;
}

// The wait for a remote script debugger that connects to the device: a listening socket on the
// loopback interface and an alert counting down the seconds left, while the main run loop keeps
// turning. The listener exists in debug builds only; other builds never listen.
class RemoteDebuggingAlert final : public ui::AlertViewDelegate
{
public:
    static constexpr int32_t kDefaultPort = 7936;
    static constexpr int32_t kWaitSeconds = 60;

    RemoteDebuggingAlert() = default;
    ~RemoteDebuggingAlert() override;
    RemoteDebuggingAlert(const RemoteDebuggingAlert&) = delete;
    RemoteDebuggingAlert& operator=(const RemoteDebuggingAlert&) = delete;

    // The host is kept for the record; port 0 means the default port.
    RemoteDebuggingAlert& setHostAndPort(std::string host, int32_t port);
    int32_t port() const { return port_; }
    // The connected socket, or -1 when listening failed, the time ran out or the user cancelled.
    int acceptConnectionOrTimeOut();

    void clickedButtonAtIndex(ui::AlertView& alert, int32_t index) override;

    static std::string waitingText(int32_t seconds);

private:
    void createSocket();
    void showProgressAlert();
    // The timer's tick: one second less, and a look for the debugger's connection.
    void moveProgressBar();
    void endWait();
    void closeListener();

    std::string host_;
    int32_t port_ = kDefaultPort;
    int32_t timeOut_ = kWaitSeconds;
    std::shared_ptr<ns::Timer> timer_;
    int acceptSocket_ = -1;
    int socket_ = -1;
    bool buttonClicked_ = false;
    std::unique_ptr<ui::AlertView> alertView_;
};

} // namespace platform
