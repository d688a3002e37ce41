#include "api/natives/system/SkellanProfilerScript.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/objects/VMObject.h"

namespace api {

void SkellanProfilerScript::showRedrawRegions(vm::VMObject* global, bool on, uint32_t color)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(global->toplevel());
    if (player::PlayerSystemServices* services = toplevel->systemServices())
        services->showRedrawRegions(on, color | 0xFF000000u);
}

void SkellanProfilerScript::profile(vm::VMObject*, bool) {}

} // namespace api
