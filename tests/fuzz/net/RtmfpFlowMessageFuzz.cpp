// Flow messages and group event data from any bytes into a serverless RTMFP connection: the first
// byte picks a flow message (short ones, keepalive and flow sync user controls, any type) or one of
// the group's events (posting, routed message, fetched object); the statuses they queue are
// delivered to a listener that reads every field.

#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/p2p/RtmfpNetGroup.h"
#include "tests/net/p2p/RtmfpMember.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class Listener final : public net::p2p::testing::SilentConnectionListener, public net::GroupListener {
public:
    using SilentConnectionListener::status;
    void status(const std::string& code, const std::string&, const std::string&, const std::vector<net::StatusField>& fields) override
    {
        for (const net::StatusField& field : fields)
            seen += code.size() + field.text.size() + field.bytes.size();
    }
    void groupClosed() override {}
    size_t seen = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener* listener = new Listener();
    static net::p2p::RtmfpConnection* connection = [] {
        auto* made = new net::p2p::RtmfpConnection(*listener);
        const std::string url = "rtmfp:";
        made->connect(&url, nullptr, 0);
        return made;
    }();
    static std::unique_ptr<net::GroupPeer> group = connection->joinGroup("G:010001030102", *listener);
    if (!size || !group)
        return 0;
    auto* joined = static_cast<net::p2p::RtmfpNetGroup*>(group.get());
    const uint8_t choice = data[0];
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    connection->callOnNetworkThread([&] {
        switch (choice % 5) {
        case 0:
            connection->receiveFlowMessage(nullptr, bytes, length);
            break;
        case 1: {
            // A user control event of the connection's own: keepalive or flow sync.
            std::vector<uint8_t> payload {0, uint8_t(choice & 0x80 ? 0x29 : 0x22)};
            payload.insert(payload.end(), bytes, bytes + length);
            const std::vector<uint8_t> message = net::p2p::frameFlowMessage(4, 0, payload.data(), payload.size());
            connection->receiveFlowMessage(nullptr, message.data(), message.size());
            break;
        }
        case 2:
            joined->onPosting(joined->handle(), nullptr, bytes, length);
            break;
        case 3:
            joined->onRoutedMessage(joined->handle(), nullptr, std::string(reinterpret_cast<const char*>(bytes), length / 2), choice & 1,
                                    bytes + length / 2, length - length / 2);
            break;
        default:
            joined->onFetchResult(joined->handle(), nullptr, length, bytes, length);
            break;
        }
    });
    connection->service();
    return 0;
}
