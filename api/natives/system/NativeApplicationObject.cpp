#include "api/natives/system/NativeApplicationObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

namespace api {

bool NativeApplicationObject::editCommand(int32_t code)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    return toplevel->isPrimordialPlayer() && services && services->performEditCommand(code);
}

} // namespace api
