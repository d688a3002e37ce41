// What a server says on an RTMFP connection's own flow, into the commands the connection reads on
// the player's thread with script values: the first byte picks the message type (an AMF0 or AMF3
// command, an AMF0 or AMF3 shared-object message, or any type) and whether a numbered call waits
// for its answer; the rest is the payload. The connect answer, call answers, statuses, the
// server's calls of the client and shared-object messages all run; a connection the input closed
// is made again for the next one.

#include "PlayerApiSession.h"

#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "tests/net/p2p/RtmfpMember.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class Listener final : public net::p2p::testing::SilentConnectionListener {
public:
    net::ConnectionScript connectionScript() override
    {
        net::ConnectionScript script;
        script.toplevel = fuzz::PlayerApiSession::start().toplevel;
        return script;
    }
    bool serverCall(const std::string& name, const vm::Atom*, int32_t count, vm::Atom& result) override
    {
        result = vm::kUndefinedAtom;
        return name.size() + size_t(count) > 3;
    }
};

constexpr uint8_t kTypes[] = {20, 17, 19, 16};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static Listener listener;
    static std::unique_ptr<net::p2p::RtmfpConnection> connection;
    if (!connection || !connection->isConnected()) {
        connection = std::make_unique<net::p2p::RtmfpConnection>(listener);
        const std::string url = "rtmfp:";
        connection->connect(&url, nullptr, 0);
    }
    const uint8_t choice = data[0];
    const uint8_t type = choice & 4 ? choice >> 3 : kTypes[choice & 3];
    fuzz::PlayerApiSession::runInput([&](bench::Session&) {
        if (choice & 0x80)
            connection->registerCall(vm::kNullObjectAtom);
        const std::vector<uint8_t> message = net::p2p::frameFlowMessage(type, 0, data + 1, size - 1);
        connection->callOnNetworkThread([&] { connection->receiveFlowMessage(nullptr, message.data(), message.size()); });
        connection->service();
    });
    return 0;
}
