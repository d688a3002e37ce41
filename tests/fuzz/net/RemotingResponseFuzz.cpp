// A remoting gateway's answers as a connection reads them: the first byte chooses the connection's
// object encoding (0 or 3), the rest is the answer. Whatever arrives, every header and body handed
// on lies inside the answer, and at most one problem is reported before reading stops.

#include "PlayerApiSession.h"

#include "net/RemotingPacket.h"
#include "net/rtmp/RtmpCommandCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const net::RemotingPacket packet(data[0] & 1 ? 3 : 0);
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        size_t handed = 0;
        int reports = 0;
        packet.readAnswer(
            data + 1, size - 1,
            [&](const std::string& target, const uint8_t* bytes, size_t available, size_t& used, bool, bool) {
                vm::Atom value = vm::kUndefinedAtom;
                if (!net::rtmp::RtmpCommandCodec::decodeOne(session.toplevel, bytes, available, packet.version(), value, used))
                    return net::RemotingPacket::Answer::kUnreadable;
                handed += target.size();
                return net::RemotingPacket::Answer::kUnhandled;
            },
            [&](const std::string&, const std::string&, const std::string&) { ++reports; });
        if (handed > size || reports > 1)
            __builtin_trap();
    });
    return 0;
}
