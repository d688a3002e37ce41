#include "platform/ios/shell/CocoaNetMonitor.h"

#include "platform/host/cfnet/NetworkReachability.h"
#include "platform/host/foundation/RunLoop.h"

#include <netinet/in.h>

namespace platform {

CocoaNetMonitor::CocoaNetMonitor(player::CorePlayer& player) : NetMonitor(player) {}

CocoaNetMonitor::~CocoaNetMonitor() = default;

bool CocoaNetMonitor::start()
{
    sockaddr_in anyAddress {};
    anyAddress.sin_family = AF_INET;
    reachability_ = cfnet::NetworkReachability::createWithAddress(reinterpret_cast<const sockaddr*>(&anyAddress));
    if (!reachability_ || !reachability_->setCallback([this](uint32_t flags) { networkChanged(flags); })) {
        reachability_.reset();
        return false;
    }
    return reachability_->schedule(ns::RunLoop::current(), ns::RunLoop::kDefaultMode);
}

} // namespace platform
