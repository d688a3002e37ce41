#include "api/natives/display/BitmapDataServicesOf.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "vm/objects/VMObject.h"

namespace api {

const render::BitmapDataServices& bitmapDataServicesOf(vm::VMObject* object)
{
    return static_cast<player::PlayerQvmCore*>(object->core())->player().bitmapDataServices();
}

} // namespace api
