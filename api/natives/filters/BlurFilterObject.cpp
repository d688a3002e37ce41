#include "api/natives/filters/BlurFilterObject.h"

#include "api/natives/filters/FilterValues.h"

#include "render/soft/filters/FilterClamps.h"
#include "render/soft/filters/PlayerBlurFilter.h"

namespace api {

BlurFilterObject::BlurFilterObject(vm::VTable* vtable, vm::VMObject* delegate)
    : BitmapFilterObject(vtable, delegate, std::make_unique<render::PlayerBlurFilter>())
{
}

render::PlayerBlurFilter& BlurFilterObject::blur() const
{
    return static_cast<render::PlayerBlurFilter&>(*filter_);
}

double BlurFilterObject::blurX()
{
    return blur().blurX;
}

void BlurFilterObject::setBlurX(double value)
{
    blur().blurX = render::FilterClamps::blur(value);
}

double BlurFilterObject::blurY()
{
    return blur().blurY;
}

void BlurFilterObject::setBlurY(double value)
{
    blur().blurY = render::FilterClamps::blur(value);
}

int32_t BlurFilterObject::quality()
{
    return blur().quality;
}

void BlurFilterObject::setQuality(int32_t value)
{
    blur().quality = render::FilterClamps::quality(value);
}

} // namespace api
