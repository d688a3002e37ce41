#pragma once

#include "api/natives/events/EventDispatcherObject.h"

namespace vm {
class TypedVectorObject;
}

namespace api {

// The native half of a script NetMonitor. It sits in the player's weak list of monitors from its
// construction until it is collected, so the list never holds it alive and never needs it to
// unregister, even while the player is being torn down.
class NetMonitorObject : public EventDispatcherObject {
public:
    NetMonitorObject(vm::VTable* vtable, vm::VMObject* delegate);

    void ctor();
    // The script objects of the player's net streams whose content the running code may access,
    // oldest first; null when no Vector of NetStream can be made.
    vm::TypedVectorObject* listStreams();
};

} // namespace api
