// The local-connection segment as another process may leave it: any bytes in the name table and
// the message slot, then a run of operations chosen by the input. Every operation stays inside
// the segment, and a name that was added is found again until it is removed.

#include "net/LocalConnectionRegistry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using R = net::LocalConnectionRegistry;

class FuzzedSegment final : public R
{
public:
    int32_t lock() override { return ++depth; }
    int32_t unlock() override { return --depth; }
    int32_t clock() override { return now; }
    int32_t depth = 0;
    int32_t now = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 512 bytes drive the operations; the rest overwrites the segment from the name
    // table back to the message slot's header.
    const size_t script = std::min<size_t>(size, 512);
    std::vector<uint8_t> memory(R::kSegmentSize, 0);
    FuzzedSegment segment;
    segment.attach(memory.data(), true);
    const size_t overlay = std::min(size - script, R::kSegmentSize - R::kStampOffset);
    // The table first, so short inputs still reach it; then the slot's header and bytes.
    const size_t tablePart = std::min(overlay, R::kSegmentSize - R::kNameTableOffset);
    std::memcpy(memory.data() + R::kNameTableOffset, data + script, tablePart);
    std::memcpy(memory.data() + R::kStampOffset, data + script + tablePart, overlay - tablePart);
    for (size_t at = 0; at + 2 <= script; at += 2) {
        const uint8_t operation = data[at] % 8, argument = data[at + 1];
        const int32_t sandbox = argument % 6;
        const std::string name = "n" + std::to_string(argument % 7);
        switch (operation) {
        case 0:
            if (segment.addName(name, sandbox, '3') && segment.getVersion(name, sandbox) == 0)
                std::abort();
            break;
        case 1:
            segment.removeName(name, sandbox);
            break;
        case 2:
            segment.getVersion(name, sandbox);
            break;
        case 3:
            segment.listNames(argument & 1 ? "n" : "", argument & 2 ? "1" : "");
            break;
        case 4: {
            std::string target;
            if (segment.readMessageName(target) && target.size() >= R::kMaxNameLength)
                std::abort();
            break;
        }
        case 5: {
            std::vector<uint8_t> message = {0x02, 0x00, 0x02, 'n', uint8_t('0' + argument % 7)};
            segment.writeMessage(message.data(), message.size(), argument % 12, argument % 4, sandbox);
            break;
        }
        case 6:
            segment.now += argument * 4;
            segment.expireMessage();
            break;
        default:
            if (segment.peekMessage().size() > R::kMaxMessageLength)
                std::abort();
            segment.clearMessage();
            break;
        }
        if (segment.depth != 0)
            std::abort();
    }
    return 0;
}
