#include "platform/ios/app/PlayerStage3DSlot.h"

#include "api/natives/display3d/Context3DObject.h"
#include "api/natives/display3d/Stage3DObject.h"
#include "api/natives/stage/StageObject.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "render/gpu/GLES2DisplayContext.h"

#include <cmath>

namespace platform {

api::Stage3DObject* PlayerStage3DSlot::layer() const
{
    player::PlayerQvmCore* core = player_.qvmCore();
    auto* stage = static_cast<api::StageObject*>(core ? core->stage() : nullptr);
    return stage ? stage->stage3D(0) : nullptr;
}

bool PlayerStage3DSlot::hasContext3D() const
{
    api::Stage3DObject* stage3D = layer();
    return stage3D && stage3D->hasContext3D();
}

void PlayerStage3DSlot::disposeContext3D(bool recreate)
{
    if (api::Stage3DObject* stage3D = layer(); stage3D && stage3D->hasContext3D())
        stage3D->context3D()->dispose(recreate);
}

void PlayerStage3DSlot::update(ViewDisplayContext& context)
{
    render::GLES2DisplayContext* screen = context.glScreen();
    render::GLStage3DPlane* plane = screen ? screen->stage3DPlaneAt(0) : nullptr;
    api::Stage3DObject* stage3D = layer();
    bool showing = false;
    if (plane && !plane->disposed()) {
        render::SurfaceRect rect;
        if (stage3D && stage3D->hasContext3D()) {
            const double* edges = stage3D->layerRect();
            rect = {int32_t(std::lround(edges[0])), int32_t(std::lround(edges[2])), int32_t(std::lround(edges[1])),
                    int32_t(std::lround(edges[3]))};
        }
        plane->setRect(rect);
        showing = !rect.empty();
    }
    if (player_.softwareStage)
        player_.softwareStage->setStage3DUnder(showing);
}

void PlayerStage3DSlot::pollContextRequest(bool hardware)
{
    if (api::Stage3DObject* stage3D = layer())
        stage3D->pollContextRequest(hardware);
}

} // namespace platform
