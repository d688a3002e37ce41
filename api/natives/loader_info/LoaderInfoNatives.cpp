#include "api/natives/loader_info/LoaderInfoNatives.h"

#include "api/natives/display/DisplayObject.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"

namespace api {

vm::VMObject* LoaderInfoNatives::ofDisplayObject(vm::VMObject* self)
{
    // An object on no list under a root, one made by script and not yet added, has none.
    display::SObject* root = static_cast<DisplayObject*>(self)->rootNode();
    if (!root)
        return nullptr;
    player::ScriptApiServices& services = static_cast<player::PlayerQvmCore*>(self->core())->api();
    display::ScriptPlayer* movie = services.movieOf(root);
    return movie ? services.loaderInfoOf(movie) : nullptr;
}

} // namespace api
