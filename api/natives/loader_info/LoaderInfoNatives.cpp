#include "api/natives/loader_info/LoaderInfoNatives.h"

#include "api/natives/display/DisplayObject.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"

namespace api {

vm::VMObject* LoaderInfoNatives::ofDisplayObject(vm::VMObject* self)
{
    auto* object = static_cast<DisplayObject*>(self);
    if (!object->node())
        return nullptr;
    player::ScriptApiServices& services = static_cast<player::PlayerQvmCore*>(self->core())->api();
    display::ScriptPlayer* movie = services.movieOf(object->node());
    return movie ? services.loaderInfoOf(movie) : nullptr;
}

} // namespace api
