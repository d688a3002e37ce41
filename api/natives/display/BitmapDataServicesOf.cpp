#include "api/natives/display/BitmapDataServicesOf.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "vm/objects/VMObject.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace api {

const render::BitmapDataServices& bitmapDataServicesOf(vm::VMObject* object)
{
    static std::mutex guard;
    static std::unordered_map<const codecs::PlayerRules*, std::unique_ptr<render::BitmapDataServices>> byPlayer;
    const codecs::PlayerRules* rules = &static_cast<player::PlayerQvmCore*>(object->core())->player();
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<render::BitmapDataServices>& services = byPlayer[rules];
    if (!services) {
        services = std::make_unique<render::BitmapDataServices>();
        services->rules = rules;
    }
    return *services;
}

} // namespace api
