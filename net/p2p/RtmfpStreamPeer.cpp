#include "net/p2p/RtmfpStreamPeer.h"

#include "net/rtmp/RtmpCommandCodec.h"

#include <algorithm>

namespace net::p2p {

vm::Atom RtmfpStreamPeer::command(int32_t method, const vm::Atom* arguments, int32_t count)
{
    if (!hasConnection())
        return vm::kUndefinedAtom;
    switch (method) {
    case kClose:
        close();
        return vm::kUndefinedAtom;
    case kSend:
        send(arguments, count);
        return vm::kUndefinedAtom;
    // Stream commands as NetStream calls them: the stream, the command's name, a null command
    // object, then its arguments.
    case kCall:
        if (count >= 2)
            streamCommand(rtmp::textOf(arguments[1]), arguments + std::min(count, 3), std::max(count - 3, 0));
        return vm::kUndefinedAtom;
    default:
        return otherCommand(method, arguments, count);
    }
}

} // namespace net::p2p
