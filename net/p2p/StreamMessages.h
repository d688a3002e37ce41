#pragma once

#include "net/StreamEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vm {
class AtomList;
class Toplevel;
}

namespace net::p2p {

// The flow message of a stream's `send`: its AMF0 values (handler name first) as a data message
// stamped `timestamp` ms.
std::vector<uint8_t> dataFlowMessage(vm::Toplevel* toplevel, const vm::Atom* arguments, int32_t count, uint32_t timestamp);
// A data message (type 18, or 15 after its leading byte) calls the handler it names on the
// stream's client with the values after the name, then is the stream's "mediaTypeData" event at
// its time; other messages call nothing.
void callDataHandler(vm::Toplevel* toplevel, StreamListener& listener, uint8_t type, const std::vector<uint8_t>& payload, uint32_t timestamp);
// The values of an AMF0 command message's payload; false when they do not read.
bool readCommand(vm::Toplevel* toplevel, const std::vector<uint8_t>& payload, vm::AtomList& values);
// A name published or played, as direct streams compare them: "/" first.
std::string streamName(const std::string& name);

// What a peer's "play" asks of a direct publisher.
struct PeerPlay {
    enum Kind { kNothing, kBadValue, kStop, kName };
    Kind kind = kNothing;
    // kName: the stream name, "/" first.
    std::string name;
};
// A command's values ("play", id, null, name, start, length, reset): a direct stream is live, so
// a peer plays it from now (-1) or from the live start (-2) to its end (-1), or gives neither; a
// name of false stops the peer. kNothing for another command or another kind of name.
PeerPlay readPeerPlay(vm::Toplevel* toplevel, const vm::AtomList& values);
// The command message of a stream's status: "onStatus", 0, null, then the info object.
std::vector<uint8_t> statusFlowMessage(const std::string& code, const std::string& level, const std::string& description);

} // namespace net::p2p
