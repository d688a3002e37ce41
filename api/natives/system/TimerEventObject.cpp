#include "api/natives/system/TimerEventObject.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

namespace api {

void TimerEventObject::updateAfterEvent()
{
    static_cast<player::PlayerQvmCore*>(core())->player().updateAfterEventRequested = true;
}

} // namespace api
