#include "net/p2p/RtmfpGroupMember.h"

#include "net/rtmfp/groups/RtmfpGroupManager.h"

namespace net::p2p {

RtmfpGroupMember::RtmfpGroupMember(RtmfpConnection& connection) : connection_(&connection), number_(connection.addTarget(*this)) {}

RtmfpGroupMember::~RtmfpGroupMember()
{
    if (!connection_)
        return;
    run([this] { RtmfpGroupMember::leave(); });
    connection_->forgetTarget(number_);
}

bool RtmfpGroupMember::run(const std::function<void()>& work) const
{
    return connection_ && connection_->callOnNetworkThread(work);
}

bool RtmfpGroupMember::join(const std::string& specifier)
{
    specifier_.set(specifier);
    RtmfpGroupManager* manager = connection_->groupManager();
    if (!specifier_.isGroup() || !manager)
        return false;
    handle_ = manager->joinGroup(specifier, this, this);
    return handle_ != nullptr;
}

void RtmfpGroupMember::leave()
{
    if (!handle_)
        return;
    handle_->close();
    handle_->release();
    handle_ = nullptr;
}

} // namespace net::p2p
