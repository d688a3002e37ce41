#include "api/natives/filters/DisplacementMapFilterObject.h"

#include "api/natives/display/BitmapDataObject.h"

#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/FilterClamps.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <algorithm>
#include <cmath>

namespace api {

namespace {

// Single precision within -65535..65535; NaN gives 0.
float scaleOf(double value)
{
    return std::isnan(value) ? 0.0f : float(std::clamp(value, -65535.0, 65535.0));
}

} // namespace

DisplacementMapFilterObject::DisplacementMapFilterObject(vm::VTable* vtable, vm::VMObject* delegate)
    : BitmapFilterObject(vtable, delegate, std::make_unique<render::PlayerDisplacementMapFilter>())
{
}

render::PlayerDisplacementMapFilter& DisplacementMapFilterObject::displacement() const
{
    return static_cast<render::PlayerDisplacementMapFilter&>(*filter_);
}

vm::VMObject* DisplacementMapFilterObject::mapBitmap()
{
    render::PlayerBitmapData* map = displacement().mapBitmap();
    if (!map)
        return nullptr;
    map->addUser(nullptr);
    return BitmapDataObject::wrap(this, map);
}

void DisplacementMapFilterObject::setMapBitmap(vm::VMObject* value)
{
    playerToplevel()->checkNullArgument(value, "mapBitmap");
    render::PlayerBitmapData& map = static_cast<BitmapDataObject*>(value)->validBitmap(false);
    displacement().setMapBitmap(&map);
}

vm::VMObject* DisplacementMapFilterObject::mapPoint()
{
    return playerToplevel()->newPoint(displacement().mapPointX, displacement().mapPointY);
}

void DisplacementMapFilterObject::setMapPoint(vm::VMObject* value)
{
    player::PlayerToplevel* top = playerToplevel();
    top->checkNullArgument(value, "mapPoint");
    const int32_t x = core()->atomToInt32(top->getPublicProperty(value->toAtom(), core()->internConstantString("x")));
    const int32_t y = core()->atomToInt32(top->getPublicProperty(value->toAtom(), core()->internConstantString("y")));
    displacement().mapPointX = x;
    displacement().mapPointY = y;
}

uint32_t DisplacementMapFilterObject::componentX()
{
    return uint32_t(displacement().componentX);
}

void DisplacementMapFilterObject::setComponentX(uint32_t value)
{
    displacement().componentX = int32_t(value);
    displacement().componentsChanged();
}

uint32_t DisplacementMapFilterObject::componentY()
{
    return uint32_t(displacement().componentY);
}

void DisplacementMapFilterObject::setComponentY(uint32_t value)
{
    displacement().componentY = int32_t(value);
    displacement().componentsChanged();
}

double DisplacementMapFilterObject::scaleX()
{
    return displacement().scaleX;
}

void DisplacementMapFilterObject::setScaleX(double value)
{
    displacement().scaleX = scaleOf(value);
}

double DisplacementMapFilterObject::scaleY()
{
    return displacement().scaleY;
}

void DisplacementMapFilterObject::setScaleY(double value)
{
    displacement().scaleY = scaleOf(value);
}

vm::String* DisplacementMapFilterObject::mode()
{
    const int32_t mode = displacement().mode;
    return core()->internConstantString(mode >= 1 && mode <= 3 ? render::PlayerDisplacementMapFilter::displacementModeName(mode) : "wrap");
}

void DisplacementMapFilterObject::setMode(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "mode");
    for (const char* name : {"wrap", "clamp", "ignore", "color"})
        if (value->equalsLatin1(name)) {
            displacement().mode = render::PlayerDisplacementMapFilter::parseDisplacementMode(name);
            return;
        }
    toplevel()->throwArgumentError(2008, core()->internConstantString("mode"));
}

uint32_t DisplacementMapFilterObject::color()
{
    return displacement().color & 0xFFFFFF;
}

void DisplacementMapFilterObject::setColor(uint32_t value)
{
    displacement().color = render::FilterClamps::withColor(displacement().color, value);
}

double DisplacementMapFilterObject::alpha()
{
    return alphaOf(displacement().color);
}

void DisplacementMapFilterObject::setAlpha(double value)
{
    displacement().color = render::FilterClamps::withAlpha(displacement().color, value);
}

} // namespace api
