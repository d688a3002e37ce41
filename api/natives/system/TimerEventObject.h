#pragma once

#include "api/natives/system/EventObject.h"

namespace api {

// A TimerEvent: an Event whose one native asks the player for a render after the event.
class TimerEventObject : public EventObject {
public:
    using EventObject::EventObject;

    // The player's dispatch routines clear the request after each dispatch and nothing reads it,
    // so it asks for no extra rendering.
    void updateAfterEvent();
};

} // namespace api
