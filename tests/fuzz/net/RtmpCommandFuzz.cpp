// Command messages from a server as the connection core reads them: the first byte chooses an
// AMF0 command (type 20) or an AMF3 one (type 17, its leading 0 byte kept in the input), the rest
// is the payload. What decodes is written back the way the connection answers with values, under
// the same object encoding.

#include "PlayerApiSession.h"

#include "net/rtmp/RtmpCommandCodec.h"

#include "vm/core/AtomList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool amf3 = data[0] & 1;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        const uint8_t* payload = data + 1;
        size_t count = size - 1;
        if (amf3) {
            if (count < 1 || payload[0] != 0)
                return;
            ++payload;
            --count;
        }
        vm::AtomList values(session.toplevel->core()->collector());
        net::rtmp::RtmpCommandCodec::decode(session.toplevel, payload, count, values);
        if (values.length() > uint32_t(net::rtmp::RtmpCommandCodec::kMaxValues))
            __builtin_trap();
        std::vector<uint8_t> written;
        for (uint32_t i = 0; i < values.length(); ++i)
            net::rtmp::RtmpCommandCodec::encode(session.toplevel, amf3 ? 3 : 0, values.get(i), written);
    });
    return 0;
}
