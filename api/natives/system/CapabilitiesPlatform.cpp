#include "api/natives/system/CapabilitiesPlatform.h"

#include "api/natives/system/CapabilitiesClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/VMCore.h"

namespace api {

bool CapabilitiesPlatform::hasPrinting()
{
    return owner_->readBoolean("hasPrinting");
}

vm::String* CapabilitiesPlatform::touchscreenType()
{
    vm::VMCore* core = owner_->core();
    switch (static_cast<player::PlayerQvmCore*>(core)->player().touchscreenKind()) {
    case 1:
        return core->internConstantString("finger");
    case 2:
        return core->internConstantString("stylus");
    default:
        return core->internConstantString("none");
    }
}

} // namespace api
