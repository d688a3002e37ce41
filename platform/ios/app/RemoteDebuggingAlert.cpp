#include "platform/ios/app/RemoteDebuggingAlert.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {

#ifdef NDEBUG
constexpr bool kListenerBuilt = false;
#else
constexpr bool kListenerBuilt = true;
#endif

// A one-button alert that keeps the run loop turning until its button is pressed.
class ContinueAlert final : public ui::AlertViewDelegate
{
public:
    void clickedButtonAtIndex(ui::AlertView&, int32_t) override { clicked_ = true; }

    void showAndWait(std::string title, std::string message)
    {
        ui::AlertView alert(std::move(title), std::move(message), this, {"Continue"});
        alert.show();
        while (!clicked_)
            ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 1);
    }

private:
    bool clicked_ = false;
};

void showListenErrorAlert(int32_t port)
{
    ContinueAlert().showAndWait("Quorvel Tarnyx: Listening for Port.",
                                "The Tarnyx application was unable to listen on the port " + std::to_string(port) +
                                    ". Please use another port.");
}

void showNotConnectedAlert()
{
    ContinueAlert().showAndWait("Quorvel Tarnyx", "Unable to connect to the debugger.");
}

} // namespace

RemoteDebuggingAlert::~RemoteDebuggingAlert()
{
    if (timer_)
        timer_->invalidate();
    closeListener();
}

RemoteDebuggingAlert& RemoteDebuggingAlert::setHostAndPort(std::string host, int32_t port)
{
    host_ = std::move(host);
    port_ = port == 0 ? kDefaultPort : port;
    timeOut_ = kWaitSeconds;
    buttonClicked_ = false;
    return *this;
}

std::string RemoteDebuggingAlert::waitingText(int32_t seconds)
{
    return "The Tarnyx application is waiting for the debugger to make a connection. This may take upto " +
           std::to_string(seconds) + " seconds.";
}

int RemoteDebuggingAlert::acceptConnectionOrTimeOut()
{
    createSocket();
    if (socket_ < 0) {
        showListenErrorAlert(port_);
        return -1;
    }
    showProgressAlert();
    if (timeOut_ == 0 && acceptSocket_ < 0)
        showNotConnectedAlert();
    return std::exchange(acceptSocket_, -1);
}

void RemoteDebuggingAlert::createSocket()
{
    if (!kListenerBuilt)
        return;
    // The debugger runs on the developer's machine and reaches the device through a forwarded
    // port: the listener takes connections from this machine only, whatever host was named.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket_ < 0)
        return;
    int reuse = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::fcntl(socket_, F_SETFL, O_NONBLOCK) != 0 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 1) != 0)
        closeListener();
}

void RemoteDebuggingAlert::showProgressAlert()
{
    alertView_ = std::make_unique<ui::AlertView>("Quorvel Tarnyx: Waiting for Connection", waitingText(timeOut_), this,
                                                 std::vector<std::string> {"Cancel"});
    alertView_->show();
    timer_ = ns::Timer::scheduled(1, true, [this](ns::Timer&) { moveProgressBar(); });
    while (timer_->isValid() && !buttonClicked_)
        ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 1);
    timer_->invalidate();
}

void RemoteDebuggingAlert::moveProgressBar()
{
    if (--timeOut_ == 0) {
        endWait();
        closeListener();
        return;
    }
    alertView_->setMessage(waitingText(timeOut_));
    if (socket_ < 0) {
        endWait();
        return;
    }
    int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
        acceptSocket_ = connection;
        endWait();
        closeListener();
    }
}

void RemoteDebuggingAlert::endWait()
{
    if (alertView_)
        alertView_->dismiss();
    timer_->invalidate();
}

void RemoteDebuggingAlert::clickedButtonAtIndex(ui::AlertView&, int32_t)
{
    buttonClicked_ = true;
    if (timer_)
        timer_->invalidate();
}

void RemoteDebuggingAlert::closeListener()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

} // namespace platform
