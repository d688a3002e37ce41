#include "net/p2p/StreamMessages.h"

#include "net/ReservedHandlers.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpWire.h"

#include "vm/core/AtomList.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <strings.h>
#include <initializer_list>

namespace net::p2p {

std::vector<uint8_t> dataFlowMessage(vm::Toplevel* toplevel, const vm::Atom* arguments, int32_t count, uint32_t timestamp)
{
    std::vector<uint8_t> values;
    for (int32_t i = 0; i < count; ++i)
        rtmp::RtmpCommandCodec::encode(toplevel, 0, arguments[i], values);
    return frameFlowMessage(rtmp::kAmf0Data, timestamp, values.data(), values.size());
}

void callDataHandler(vm::Toplevel* toplevel, StreamListener& listener, uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp)
{
    if (type != rtmp::kAmf0Data && type != rtmp::kAmf3Data)
        return;
    const size_t skip = type == rtmp::kAmf3Data && !payload.empty() ? 1 : 0;
    vm::AtomList values(toplevel->core()->collector());
    rtmp::RtmpCommandCodec::decode(toplevel, payload.data() + skip, payload.size() - skip, values);
    // A stream's own methods are never called by name, and the publisher's sample access is no
    // handler's.
    if (values.length() < 1 || !rtmp::isString(values.get(0)))
        return;
    const std::string name = rtmp::textOf(values.get(0));
    if (isReservedHandler(name) || strcasecmp(name.c_str(), kSampleAccessHandler) == 0)
        return;
    std::vector<vm::Atom> arguments;
    for (uint32_t i = 1; i < values.length(); ++i)
        arguments.push_back(values.get(i));
    listener.streamCall(name, arguments.data(), int32_t(arguments.size()));
    listener.dataEvent(name, arguments.data(), int32_t(arguments.size()), timestamp / 1000.0);
}

bool readCommand(vm::Toplevel* toplevel, const std::vector<uint8_t>& payload, vm::AtomList& values)
{
    return rtmp::RtmpCommandCodec::decode(toplevel, payload.data(), payload.size(), values) && values.length() >= 1 &&
           rtmp::isString(values.get(0));
}

std::string streamName(const std::string& name)
{
    return name.empty() || name[0] == '/' ? name : "/" + name;
}

PeerPlay readPeerPlay(vm::Toplevel* toplevel, const vm::AtomList& values)
{
    if (values.length() < 1 || rtmp::textOf(values.get(0)) != "play")
        return {};
    const uint32_t count = values.length();
    const auto holds = [&](uint32_t index, std::initializer_list<double> allowed) {
        if (count <= index)
            return true;
        const vm::Atom value = values.get(index);
        return rtmp::isNumber(value) && std::find(allowed.begin(), allowed.end(), toplevel->core()->atomToNumber(value)) != allowed.end();
    };
    if (count < 4 || count > 7 || !holds(4, {-1, -2}) || !holds(5, {-1}))
        return {PeerPlay::kBadValue, {}};
    const vm::Atom name = values.get(3);
    if (name == vm::kFalseAtom)
        return {PeerPlay::kStop, {}};
    if (!rtmp::isString(name))
        return {};
    return {PeerPlay::kName, streamName(rtmp::textOf(name))};
}

std::vector<uint8_t> statusFlowMessage(const std::string& code, const std::string& level, const std::string& description)
{
    using rtmp::RtmpCommandCodec;
    std::vector<uint8_t> values;
    RtmpCommandCodec::writeString(values, "onStatus");
    RtmpCommandCodec::writeNumber(values, 0);
    RtmpCommandCodec::writeNull(values);
    RtmpCommandCodec::beginObject(values);
    for (const auto& [name, text] : {std::pair<const char*, const std::string&>("level", level), {"code", code}, {"description", description}}) {
        RtmpCommandCodec::writeName(values, name);
        RtmpCommandCodec::writeString(values, text);
    }
    RtmpCommandCodec::endObject(values);
    return frameFlowMessage(rtmp::kAmf0Command, 0, values.data(), values.size());
}

} // namespace net::p2p
