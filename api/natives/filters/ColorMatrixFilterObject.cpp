#include "api/natives/filters/ColorMatrixFilterObject.h"

#include "api/natives/filters/FilterValues.h"

#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"

#include <iterator>

namespace api {

ColorMatrixFilterObject::ColorMatrixFilterObject(vm::VTable* vtable, vm::VMObject* delegate)
    : BitmapFilterObject(vtable, delegate, std::make_unique<render::PlayerColorMatrixFilter>())
{
}

render::PlayerColorMatrixFilter& ColorMatrixFilterObject::colorMatrix() const
{
    return static_cast<render::PlayerColorMatrixFilter&>(*filter_);
}

vm::ArrayObject* ColorMatrixFilterObject::matrix()
{
    vm::ArrayObject* out = FilterValues::newArray(playerToplevel());
    const float* entries = colorMatrix().matrix;
    for (uint32_t i = 0; i < 20; ++i)
        out->setUintProperty(i, core()->doubleToAtom(entries[i]));
    return out;
}

void ColorMatrixFilterObject::setMatrix(vm::VMObject* value)
{
    playerToplevel()->checkNullArgument(value, "matrix");
    if (busy_)
        return;
    busy_ = true;
    // The entries go in only once every element converted: a conversion that throws changes nothing.
    float entries[20];
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy_};
    playerToplevel()->arrayToFloats(value->toAtom(), entries, 20);
    render::PlayerColorMatrixFilter& filter = colorMatrix();
    std::copy(std::begin(entries), std::end(entries), filter.matrix);
    filter.prepareFixedPoint();
}

} // namespace api
