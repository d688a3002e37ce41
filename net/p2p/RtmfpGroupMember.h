#pragma once

#include "net/p2p/GroupSpecifier.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace net::p2p {

// A script object's join of a group on an RTMFP connection (a NetGroup, or a NetStream named by a
// specifier): its group handle, which lives on the network thread, and its number in the
// connection's status queue.
class RtmfpGroupMember : public RtmfpGroupHandleListener, protected RtmfpStatusTarget {
public:
    // On the network thread: joins the group; false when the specifier names none.
    bool join(const std::string& specifier);
    uint64_t number() const { return number_; }
    // The joined group's handle, for the network thread (null once left).
    RtmfpGroupHandle* handle() const { return handle_; }

protected:
    explicit RtmfpGroupMember(RtmfpConnection& connection);
    // The handle goes (a deriving class leaves first what it keeps of the group).
    ~RtmfpGroupMember() override;

    // Runs `work` on the network thread; false when it did not run.
    bool run(const std::function<void()>& work) const;
    // --- RtmfpStatusTarget ---
    void leave() override;
    void connectionClosed() override { handle_ = nullptr; }
    void forgetConnection() override { connection_ = nullptr; }

    RtmfpConnection* connection_;
    const uint64_t number_;
    GroupSpecifierHolder specifier_;
    // Network thread.
    RtmfpGroupHandle* handle_ = nullptr;
};

} // namespace net::p2p
