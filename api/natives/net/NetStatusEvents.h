#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vm {
class Toplevel;
class VMObject;
}

namespace api {

class EventDispatcherObject;

// The "netStatus" events of the connection, stream and group classes: an info object with the
// code, the level and, when given, a description, dispatched through the target's own
// dispatchEvent. A listener's failure stays with it.
class NetStatusEvents {
public:
    static vm::VMObject* info(vm::VMObject* anyObject, const std::string& code, const std::string& level,
                              const std::string& description);
    static void dispatch(EventDispatcherObject* target, vm::VMObject* info);
    // A value as streams and groups carry it: AMF0, or AMF3 behind the 0x11 switch marker under
    // object encoding 3. A value that cannot be read is null.
    static vm::Atom decodeValue(vm::Toplevel* toplevel, uint32_t objectEncoding, const std::vector<uint8_t>& bytes);
};

} // namespace api
