#pragma once

#include <string>

namespace vm {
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
};

} // namespace api
